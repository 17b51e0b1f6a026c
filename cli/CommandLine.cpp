#include "cli/CommandLine.h"

#include <CLI/CLI.hpp>
#include <filesystem>
#include <sstream>
#include <system_error>

#include "marvane/Version.h"

namespace marvane::cli {

namespace {

constexpr const char* kDescription =
    "Removes the dark border that scanners and photocopiers leave around the pages of TIFF\n"
    "files. Every page of every matching file is cropped to the rectangle inside its border\n"
    "lines and written, with its tags, to an output file of the same name.\n";

constexpr const char* kFooter = R"(
INPUT_SPEC
  A folder followed by a wildcard pattern, for example 'scans/*.tif'. Quote it, so that
  the shell passes the pattern on instead of expanding it. '*' matches any run of
  characters and '?' one character, ignoring case, against the whole file name. Without a
  folder ('*.tif') the current folder is searched. With --recurse every sub-folder is
  searched too, with the same pattern, whatever the sub-folder's name. Files are taken in
  name order, ignoring case, each sub-folder's files where the sub-folder stands.

OUTPUT FILES
  Each output file keeps its input's name and goes into OUTPUT_DIR (created as needed):
    scans/a.tif         -> OUTPUT_DIR/a.tif
    scans/2005/b.tif    -> OUTPUT_DIR/b.tif        without --mirror
                        -> OUTPUT_DIR/2005/b.tif   with --mirror
  Without --mirror, files of the same name in different sub-folders share one output.
  An output that exists is skipped, and counts as done, unless --overwrite is given; then
  it is replaced. A read-only output is never replaced. Outputs are written under a hidden
  temporary name and renamed when complete, so an interrupted run leaves no half-written
  output, and an input is never damaged, even when it is its own output.

LOG FILE
  With --log, an old log at FILE is removed and the run writes one line per event:
    Skipping file that exists: OUTPUT
    Unable to open file: INPUT
    Unable to create file: OUTPUT
    Starting file: INPUT
    Processed N images in INPUT
  N counts the pages (directories) of the input, including pages that could not be read.

CONTENT GUARD
  Where the measured cut of a side would remove page content (ink on the paper, standing
  free of the dark border) rather than border, that side is moved out so that the content
  stays; the other sides are cut exactly as measured, and a page with a full dark border
  comes out as measured. Each such page gets one warning line on standard error:
    marvane-cli: warning: scans/a.tif page 3: top and bottom kept, the measured cut would
    remove page content
  and the run ends with their count. --no-guard cuts every side exactly as measured.

REVIEW REPORT
  With --report DIR, DIR/index.html shows every page of the run as a thumbnail with its
  measured crop (red, dashed) and written crop (blue): guarded pages first, then every page
  in list order; the thumbnails are PNG files in DIR/thumbs. It opens from the disk in any
  browser. DIR/report.json holds the same for programs, one object per page in list order:
    {"pages": [{"input": "scans/a.tif", "output": "out/a.tif", "page": 0, "width": W,
      "height": H, "measured": [L, T, R, B], "written": [L, T, R, B], "guarded": ["top"]}]}
  page counts from 0; width and height are the input page's; a rectangle is in the input
  page's pixels, right and bottom exclusive (the output page is R - L columns wide and holds
  rows T to B - 1, plus the white last row of a measured page); measured is null for a page
  too small to measure, whose written rectangle is then the whole page; guarded lists the
  sides the guard kept (left, top, right, bottom). Unreadable pages and skipped files are
  not in the report. --dry-run with --report previews a run: every page is measured and
  reported, warnings are printed, and nothing else is written.

EXIT STATUS
  0    every listed file was done (processed or skipped); also when nothing matched
  1    the run stopped at a file that could not be opened or whose output could not be
       created; the files after it were not processed; or the report could not be written
  2    usage error, or the log file or the report's folder could not be created
  130  interrupted with Ctrl-C: the run stopped after the file it was working on)";

}  // namespace

ParseResult ParseCommandLine(int argc, const char* const argv[], CliOptions& options) {
    options = CliOptions{};
    RunOptions& batch = options.batch;
    batch.jobs = 0;

    CLI::App app(kDescription, "marvane-cli");
    app.footer(kFooter);
    app.add_option("INPUT_SPEC", batch.inputSpec,
                   "The input files: a folder and a wildcard pattern, quoted: 'scans/*.tif'")
        ->required();
    app.add_option("OUTPUT_DIR", batch.outputFolder, "The folder for the output files")->required();
    app.add_option("-l,--log", batch.logFilePath, "Write a log of the run to FILE")
        ->option_text("FILE");
    app.add_flag("-o,--overwrite", batch.overwrite, "Replace output files that exist");
    app.add_flag("-r,--recurse", batch.recurse, "Process files in sub-folders");
    app.add_flag("-m,--mirror", batch.createSubFolders,
                 "Create sub-folders for output files, as the inputs lie below INPUT_SPEC's "
                 "folder");
    app.add_option("-j,--jobs", batch.jobs, "Worker threads; 0 (the default) means all cores")
        ->option_text("N")
        ->check(CLI::Range(0, 4096));
    app.add_flag("-q,--quiet", options.quiet, "Show no progress");
    bool noGuard = false;
    app.add_flag("--no-guard", noGuard,
                 "Cut every side exactly as measured, even where the cut removes page content "
                 "(see CONTENT GUARD)");
    app.add_option("--report", options.reportFolder,
                   "Write a review report of every page's crop into DIR: index.html for a "
                   "browser, report.json for programs (see REVIEW REPORT)")
        ->option_text("DIR");
    app.add_flag("-n,--dry-run", batch.dryRun,
                 "Measure every page and print the warnings (and write the report, with "
                 "--report) without writing any output file or log");
    app.set_version_flag("--version", "marvane-cli " MARVANE_VERSION,
                         "Print the program's version and exit");

    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp&) {
        return {ParseStatus::Help, app.help()};
    } catch (const CLI::CallForVersion& version) {
        return {ParseStatus::Help, std::string(version.what()) + "\n"};
    } catch (const CLI::ExtrasError& error) {
        return {ParseStatus::UsageError,
                std::string(error.what()) +
                    "\nQuote INPUT_SPEC, as in 'scans/*.tif', so that the shell does not expand "
                    "its pattern into many arguments.\n"};
    } catch (const CLI::ParseError& error) {
        return {ParseStatus::UsageError,
                std::string(error.what()) + "\nRun with --help for more information.\n"};
    }

    batch.guard = !noGuard;
    if (batch.outputFolder.empty()) {
        return {ParseStatus::UsageError, "OUTPUT_DIR is empty.\n"};
    }
    std::error_code ignored;
    if (std::filesystem::is_directory(batch.inputSpec, ignored)) {
        return {ParseStatus::UsageError,
                "INPUT_SPEC names a folder, '" + batch.inputSpec +
                    "'; add a pattern for its files, as in 'scans/*.tif'.\n"};
    }
    if (batch.outputFolder.back() != '/') batch.outputFolder += '/';
    return {ParseStatus::Run, {}};
}

}  // namespace marvane::cli
