#include "cli/CommandLine.h"

#include <CLI/CLI.hpp>
#include <cctype>
#include <cstring>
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

EXIT STATUS
  0    every listed file was done (processed or skipped); also when nothing matched
  1    the run stopped at a file that could not be opened or whose output could not be
       created (also an input none of whose pages could be written: it gets no output);
       the files after it were not processed
  2    usage error, or the log file could not be created
  3    finished, but some pages had problems: damaged pages (copied through as they
       are stored, or left out), pages too large for --max-memory, pages that could not
       be read or written; the terminal names each file, page and reason
  130  interrupted with Ctrl-C: the run stopped after the file it was working on)";

}  // namespace

bool ParseMemorySize(const std::string& text, uint64_t& bytes) {
    size_t at = 0;
    uint64_t number = 0;
    for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at) {
        const uint64_t digit = static_cast<uint64_t>(text[at] - '0');
        if (number > (UINT64_MAX - digit) / 10) return false;
        number = number * 10 + digit;
    }
    if (at == 0) return false;
    std::string unit = text.substr(at);
    for (char& c : unit) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    static const char* const kUnits = "KMGT";
    unsigned shift = 0;
    if (!unit.empty() && unit != "B") {
        const char* found = std::strchr(kUnits, unit[0]);
        if (!found || (unit.size() > 1 && unit.substr(1) != "B" && unit.substr(1) != "IB")) {
            return false;
        }
        shift = 10 * static_cast<unsigned>(found - kUnits + 1);
    }
    if (number == 0 || number > UINT64_MAX >> shift) return false;
    bytes = number << shift;
    return true;
}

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
    std::string maxMemory;
    app.add_option("--max-memory", maxMemory,
                   "Memory the pages being worked on may take at once, e.g. 512M or 4G (K, M, G, "
                   "T: powers of 1024); pages wait for their share before they are read, and a "
                   "page that needs more than all of it is left out as a page with problems. "
                   "Default: half of the machine's physical memory")
        ->option_text("SIZE");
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

    if (batch.outputFolder.empty()) {
        return {ParseStatus::UsageError, "OUTPUT_DIR is empty.\n"};
    }
    if (!maxMemory.empty() && !ParseMemorySize(maxMemory, batch.maxMemory)) {
        return {ParseStatus::UsageError,
                "--max-memory: '" + maxMemory + "' is not a size such as 512M or 4G.\n"};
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
