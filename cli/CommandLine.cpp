/*
 * Turns the argument vector into a filled CliOptions, or into a text that the caller prints with
 * an exit status. ParseCommandLine declares the options with CLI11, which writes parsed values
 * straight into the fields and local variables bound to them. It then goes over the result in a
 * fixed order: empty values, leftover arguments, the two merge modes, which return early, and last
 * the shard, memory and path checks of a normal run. ShardNumber, ParseShard and ParseMemorySize
 * read values that are kept as text until after the parse, so that their mistakes get wording of
 * their own. Paths are brought to one form along the way, and later checks rely on that form.
 */
#include "cli/CommandLine.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "batch/log/LogLines.h"
#include "batch/platform/Platform.h"
#include "marvane/Version.h"

namespace marvane::cli {

namespace {

constexpr const char* kDescription =
    "Removes the dark border that scanners and photocopiers leave around the pages of TIFF\n"
    "files. Every page of every matching file is cropped to the rectangle inside its border\n"
    "lines and written, with its tags, to an output file of the same name.\n";

// The help's closing text is in two pieces because the list of log lines comes from
// loglines::HelpText() at run time and is set between them. This piece ends just after the
// sentence that introduces that list.
constexpr const char* kFooterBeforeLog = R"(
INPUT_SPEC
  A folder followed by a wildcard pattern, for example 'scans/*.tif'. Quote it, so that
  the shell passes the pattern on instead of expanding it. '*' matches any run of
  characters and '?' one character, against the whole file name, without regard to case
  on every system; a pattern ending in '.tif' matches names ending in '.tiff' too, so
  '*.tif' takes a.tif, b.tiff, C.TIF and d.TIFF. A folder alone ('scans/') means its
  '*.tif' files, as in the dialog. Without a folder ('*.tif') the current folder is
  searched. With --recurse every sub-folder is
  searched too, with the same pattern, whatever the sub-folder's name, except OUTPUT_DIR
  when it lies inside: it is left out (and the run says so), so that a run never takes
  the outputs of an earlier one for inputs. Files are taken in
  name order as Windows shows it (letters compared upper-cased, so 'scan_1.tif' comes after
  'scanA.tif'), each sub-folder's files where the sub-folder stands.

OUTPUT FILES
  Each output file keeps its input's name and goes into OUTPUT_DIR (created as needed):
    scans/a.tif         -> OUTPUT_DIR/a.tif
    scans/2005/b.tif    -> OUTPUT_DIR/b.tif        without --mirror
                        -> OUTPUT_DIR/2005/b.tif   with --mirror
  Without --mirror, files of the same name in different sub-folders share one output.
  An output that exists is skipped, and counts as done, unless --overwrite is given; then
  it is replaced, keeping its permissions; an output that is a symbolic link is written
  to the link's target. An output this user may not write, or a read-only one, is never
  replaced; neither is another listed input (recursing into the input folder without
  --mirror): that is an output that cannot be created. Without --overwrite, a file that
  appears at an output's place during the run is kept. Outputs are written under a hidden
  temporary name and renamed when complete, so an interrupted run leaves no half-written
  output. A later run removes the temporary files that killed runs of the same machine
  left beside its outputs.

INPUTS
  An input is never destroyed by a failure or an interruption. It is replaced on purpose
  only when OUTPUT_DIR is INPUT_SPEC's folder and --overwrite is given (a sub-folder as
  OUTPUT_DIR is left out of the listing with --recurse, so it holds no input): then each input is replaced by its cleaned pages, and
  the run refuses to start unless --in-place says that this is meant. An input some of
  whose pages cannot be read is never replaced by its own output.

LOG FILE
  With --log, an old log at FILE is removed and the run writes one line per event:
)";

// Goes on with the LOG FILE section, so it opens with that section's indent and no blank line.
// Being a raw literal, it prints \xHH and \x5c as they stand here. The text must not contain a
// closing parenthesis directly followed by a double quote, which would end the literal.
constexpr const char* kFooterAfterLog =
    R"(  In the log and on the terminal, each byte of a name that is a control character (a line
  break, a terminal escape) or not part of valid UTF-8 is written as \xHH, and a
  backslash before x as \x5c: every log line is one event of the run.
  FILE must be a regular file or nothing yet: a folder, a symbolic link, a device, one of
  the input files, the output folder, an output file of the run or a path in the --report
  folder (whose files the report writes) is refused (status 2),
  and only a regular file is ever removed. A line that cannot be written (a full disk) is
  reported once, at the end, and gives status 1.

SUMMARY
  At the end one line tells the files listed, processed, done before (their output was
  there already, so they were skipped) and failed, the pages written, those with problems
  and those the content guard kept whole, the time and where the log is; with --dry-run
  it tells what a run would do. A run that did not do every file says where it stopped
  and why; with --keep-going it ends with the list of the files it went past. When every
  output exists already and --overwrite is not given, the run says there was nothing to
  do. When the folder exists but no file in it matches, the run says so and exits with 0.
  Running the same command again (without --overwrite) after an interruption goes on
  where it stopped: the files whose outputs exist are skipped and counted as done before.

TERMINAL
  On a terminal a bar shows the files done, the file in hand and, once the pace is
  steady, the time left; elsewhere one line is printed as each file begins. Problems
  always reach standard error: a damaged page gives one line (file, page, reason and the
  first words of libtiff), and --verbose adds all of libtiff's words. The pages the
  content guard kept a side of are counted at the end; --verbose names each. --quiet
  prints problems and the summary only.

SHARDS
  One run can be split over N processes or machines that see the same input and output
  folders: start the same command N times, with --shard 1/N to --shard N/N (for example
  as the N tasks of a Slurm job array). Each lists the files as one run does and
  processes its own share of the list: a contiguous part, balanced by file size, that
  keeps files with the same output together. Together they write what one run writes.
  With --log FILE, shard K writes its lines to FILE.K-of-N and, as it ends, a record of
  how it ended to FILE.K-of-N.done. When every shard has ended,
    marvane-cli --merge-logs FILE N
  joins their logs into FILE in list order, and runs nothing else. When every shard
  finished, FILE is the log one run writes. A shard that stopped or was interrupted is
  named, and its lines are kept at their place. A shard that has not ended (still
  running, killed), or whose log is missing or changed, is named and FILE is not written:
  the merge never gives a short log. FILE is replaced only by a whole merged log, and only
  when it is nothing yet or a log of this program: anything else at FILE (a scan, a folder)
  is refused (status 2) and left as it was. The shard logs are kept, so that the merge can be
  run again after the shards that did not finish are rerun; outputs that exist are
  skipped, so rerunning every shard completes the job too.

  With --report DIR, shard K writes its review into DIR/K-of-N/, and
    marvane-cli --merge-reports DIR N
  joins them into DIR/index.html and DIR/report.json, the review one run writes; a shard
  that has not ended or did not finish is named at the review's top (status 1).

CORRECTIONS
  --corrections FILE, with the INPUT_SPEC, OUTPUT_DIR and options of the run it corrects,
  writes again only the files that hold a corrected page: each corrected page holds exactly
  its rectangle (a JPEG page cropped on its blocks still moves out to their grid), every
  other page of those files is written as a run writes it, and every other file is left
  alone. FILE is JSON, as the review's page saves it:
    {"corrections": [{"input": "scans/a.tif", "page": 3, "written": [L, T, R, B]}]}
  input and page as in report.json, written in the input page's pixels. A correction of a
  file the run does not list or of a page it lacks, a rectangle that is empty or outside
  the page, or a FILE that is not such JSON is refused before anything is written (status
  2). With --report the corrected pages' records are updated in place.

BORDER AND CONTENT GUARD
  By default every page is cut where its border really ends. The border model finds the
  paper (the large light region holding the text; its tone and the background's are
  estimated on each page, so a grey or coloured scanner bed is border too) and takes
  whatever lies between it and the page's edge for border: scanner bed, microfilm frame,
  shadows, page stacks, the gutter with a sliver of the facing page, banners. Each side is
  cut at the inner edge of its border, or kept at the page's edge when it has none; where
  the measured cut already lies there the measured cut stands, so a page with a full dark
  frame comes out as measured. No cut removes page content (ink standing free on the
  paper): where the measured cut of a side would, that side is moved out past the content,
  and the run ends with their count; with --verbose each such page gets a warning line on
  standard error:
    marvane-cli: warning: scans/a.tif page 3: top and bottom kept, the measured cut would
    remove page content
  The page's resolution, where its file states one,
  sets the size of what the model looks at.
  --exact (or --no-guard, the same option) gives the measuring rules' crops alone, byte for
  byte: every side cut exactly as measured, for pages with a dark frame on every side.

REVIEW REPORT
  With --report DIR, DIR/index.html lists the pages to check first, with their reasons, then
  every other page, each as a thumbnail with its written crop (blue), measured crop (red,
  dashed) and the paper as found (green, dotted; the border lies outside it), the area cut
  away shaded. A page opens large in a viewer (arrow keys: the page before and after; C: the
  next page to check; Escape: the list), where a side of its crop can be dragged, or the
  whole page, the measured crop or the paper picked; the corrections are kept by the browser
  and saved as a corrections file. It opens from the disk in any browser. DIR/report.json
  holds the same for programs, one object per page in list order:
    {"pages": [{"input": "scans/a.tif", "output": "out/a.tif", "page": 0, "width": W,
      "height": H, "measured": [L, T, R, B], "written": [L, T, R, B], "guarded": ["top"],
      "paper": [L, T, R, B], "border": ["left", "top"], "check": ["why to look"]}]}
  page counts from 0; width and height are the input page's; a rectangle is in the input
  page's pixels, right and bottom exclusive (the output page is R - L columns wide and holds
  rows T to B - 1, plus the white last row of a measured page); measured is null for a page
  too small to measure, whose written rectangle is then the whole page; guarded lists the
  sides the guard kept (left, top, right, bottom); paper is the paper as found (green in the
  thumbnails), null when none was found or with --exact, border the sides on which border
  was found, and check the reasons to look at the page (empty: nothing in doubt); corrected,
  when there, is true for a page written to a correction. Unreadable pages are not in the
  report. A run keeps the records of the report already in DIR for every file it does not do
  again (skipped, not reached), with their reasons to check them and their pictures, and one
  that does nothing leaves that report as it was. --dry-run with --report previews a run:
  every page is measured and reported, warnings are printed, and nothing else is written.

EXIT STATUS
  0    every listed file was done (processed or skipped); also when nothing matched;
       with --merge-logs: every shard finished and FILE holds their joined log; with
       --merge-reports: every shard finished and DIR holds their joined review
  1    a file could not be opened or its output could not be created (also an input
       none of whose pages could be written: it gets no output): the run stopped
       there and the files after it were not processed, or with --keep-going the run
       went on and such files were passed over; or the run stopped by an unexpected
       error (out of memory); or the log or the report could not be written whole; or a
       folder or file could not be listed (a path too long, no permission, an I/O error;
       each is named); with --merge-logs or --merge-reports:
       some shard did not finish (named on standard error)
  2    usage error: an unknown option, an option given an empty value (never taken for
       the option left out), INPUT_SPEC's folder missing, OUTPUT_DIR a file,
       inputs that would be replaced without --in-place, a log file that cannot be
       created or is refused, a report folder that cannot be created, or corrections
       that cannot be applied (see CORRECTIONS)
  3    finished, but some pages had problems: damaged pages (copied through as they
       are stored, or left out), pages too large for --max-memory, pages that could not
       be read or written; the terminal names each file, page and reason
  130  interrupted with Ctrl-C (or SIGTERM, which a scheduler sends at a time limit): the
       run stopped after the file it was working on)";

// Shards are numbered processes; more than this is surely a mistake.
constexpr int kMostShards = 1000000;

// A count of shards as given in an argument: digits only, 1..kMostShards; 0 when it is not.
int ShardNumber(std::string_view text) {
    // Stays 0 when from_chars finds no digits or a number too large for int, since it leaves the
    // value alone on failure.
    int value = 0;
    const auto [end, failed] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars stops at the first character that is not a digit, so comparing end with the end
    // of the text is what refuses "8x" or "8/3". It skips no leading blanks, so " 8" is refused
    // too. Empty text already fails with an error code, and the || chain therefore stops before
    // front() is called on it. Leading zeros pass: "08" gives 8.
    if (failed != std::errc() || end != text.data() + text.size() || text.empty() ||
        text.front() == '-' || text.front() == '+' || value < 1 || value > kMostShards) {
        // 0 can stand for "not a count" because valid counts begin at 1; callers compare with 0
        // and word the message themselves.
        return 0;
    }
    return value;
}

// --shard K/N into options; an explanation when it is not a shard.
std::string ParseShard(const std::string& text, RunOptions& batch) {
    // Splits at the first slash only. A second one stays in the right-hand part and is refused by
    // ShardNumber: "2/8/3" gives "2" and "8/3", and the latter yields 0. Without a slash both
    // numbers are 0, which leads to the same message.
    const size_t slash = text.find('/');
    const int shard = slash == std::string::npos ? 0 : ShardNumber(text.substr(0, slash));
    const int shards = slash == std::string::npos ? 0 : ShardNumber(text.substr(slash + 1));
    // Each number may be valid alone and the pair still wrong: 9/8 passes ShardNumber twice and
    // fails only at shard > shards.
    if (shard == 0 || shards == 0 || shard > shards) {
        return "--shard takes K/N, two whole numbers with 1 <= K <= N (for example 2/8), not '" +
               text + "'.\n";
    }
    // Reached only when both numbers are good, so a refused text leaves the options untouched.
    batch.shard = shard;
    batch.shards = shards;
    // An empty string means success; the caller treats any other text as the usage error to show.
    return {};
}

// Added to errors that an unquoted pattern typically causes: too many arguments, or a second
// argument that is a file or is named like a TIFF.
constexpr const char* kQuoteHint =
    "Quote INPUT_SPEC, as in 'scans/*.tif', so that the shell does not expand its pattern "
    "into many arguments.\n";
constexpr const char* kHelpHint = "Run with --help for more information.\n";

// Judges by the name alone and never looks at the disk, so it also recognises a file that does not
// exist. It knows only '/' as a separator and therefore has to be called after backslashes have
// been replaced on Windows.
bool LooksLikeTiffFile(const std::string& path) {
    const size_t dot = path.find_last_of('.');
    // A slash after the last dot means that the dot belongs to a folder: in "scans.tif/out" the
    // last part has no extension, so the answer is false.
    if (dot == std::string::npos || path.find('/', dot) != std::string::npos) return false;
    std::string extension = path.substr(dot + 1);
    // tolower is undefined for negative values other than EOF, and a plain char above 127 may be
    // negative, hence the cast to unsigned char first. ParseMemorySize casts for toupper for the
    // same reason.
    for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return extension == "tif" || extension == "tiff";
}

}  // namespace

// Reads the digits first, then takes all that follows as the unit, so a blank between them ("512
// M") makes the unit invalid. bytes is assigned only on success; a caller's default survives a
// refused text.
bool ParseMemorySize(const std::string& text, uint64_t& bytes) {
    size_t at = 0;
    uint64_t number = 0;
    for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at) {
        const uint64_t digit = static_cast<uint64_t>(text[at] - '0');
        // Tests before multiplying, because unsigned overflow would wrap silently. The largest
        // 64-bit value is 18446744073709551615: with number at 1844674407370955161, a digit 5
        // still passes, while for a digit 6 the limit becomes 1844674407370955160 and the text is
        // refused.
        if (number > (UINT64_MAX - digit) / 10) return false;
        number = number * 10 + digit;
    }
    // No leading digit at all: empty text, a bare unit such as "M", or a sign as in "-5".
    if (at == 0) return false;
    std::string unit = text.substr(at);
    // Upper-casing the unit once lets the comparisons below know a single spelling: "g", "GiB" and
    // "gib" become "G", "GIB" and "GIB".
    for (char& c : unit) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    static const char* const kUnits = "KMGT";
    unsigned shift = 0;
    // No unit and a lone "B" both mean plain bytes and keep the shift at 0.
    if (!unit.empty() && unit != "B") {
        const char* found = std::strchr(kUnits, unit[0]);
        // After the unit letter only nothing, "B" or "IB" may follow, so "MB" and "MIB" pass and
        // "MX" or "MBB" do not.
        if (!found || (unit.size() > 1 && unit.substr(1) != "B" && unit.substr(1) != "IB")) {
            return false;
        }
        // The letter's place in kUnits gives the power of 1024, so the order of the letters there
        // matters. 'G' is at index 2, which gives a shift of 30: "4G" becomes 4 << 30 =
        // 4294967296.
        shift = 10 * static_cast<unsigned>(found - kUnits + 1);
    }
    // Checks that no set bit is lost by the shift. For T the shift is 40 and the limit is 2^24 -
    // 1, so 16777215T is accepted and 16777216T refused. 0 is refused whatever its unit.
    if (number == 0 || number > UINT64_MAX >> shift) return false;
    bytes = number << shift;
    return true;
}

// The filled options mean something only when the status is Run. On Help or UsageError some fields
// may already hold parsed values, and the caller should use just the text.
ParseResult ParseCommandLine(int argc, const char* const argv[], CliOptions& options) {
    // Starts from the defaults, so nothing of an earlier call with the same object remains. This
    // has to come before the options are bound, because CLI11 leaves a bound variable alone when
    // its option is not given.
    options = CliOptions{};
    RunOptions& batch = options.batch;
    // The default for --jobs as its help text states it: 0 stands for all cores.
    batch.jobs = 0;

    CLI::App app(kDescription, "marvane-cli");
    // Paths such as /data/out are arguments on every system, never Windows-style options.
    app.allow_windows_style_options(false);
    app.footer(kFooterBeforeLog + loglines::HelpText() + kFooterAfterLog);
    // The pointer is kept because a merge lifts the requirement later, and the checks after the
    // parse ask whether the argument was given. The App owns the option, so the pointer is good
    // for as long as app lives.
    CLI::Option* input =
        app.add_option("INPUT_SPEC", batch.inputSpec,
                       "The input files: a folder and a wildcard pattern, quoted: 'scans/*.tif'")
            ->required();
    CLI::Option* output =
        app.add_option("OUTPUT_DIR", batch.outputFolder, "The folder for the output files")
            ->required();
    // option_text is more than help layout here: emptyValue repeats it to say what the option
    // takes.
    CLI::Option* log =
        app.add_option("-l,--log", batch.logFilePath, "Write a log of the run to FILE")
            ->option_text("FILE");
    app.add_flag("-o,--overwrite", batch.overwrite, "Replace output files that exist");
    app.add_flag("-r,--recurse", batch.recurse, "Process files in sub-folders");
    app.add_flag("-m,--mirror", batch.createSubFolders,
                 "Create sub-folders for output files, as the inputs lie below INPUT_SPEC's "
                 "folder");
    CLI::Option* jobs =
        app.add_option("-j,--jobs", batch.jobs, "Worker threads; 0 (the default) means all cores")
            ->option_text("N")
            ->check(CLI::Range(0, 4096));
    app.add_flag("-q,--quiet", options.quiet, "Show no progress: only problems and the summary");
    app.add_flag("-v,--verbose", options.verbose,
                 "Name every page the content guard kept a side of, and give all of libtiff's "
                 "words for a damaged page (by default one line a page)");
    app.add_flag("-k,--keep-going", batch.keepGoing,
                 "Go on past a file that cannot be opened or whose output cannot be created "
                 "(it is logged as always); the exit status is then 1. Without it the run "
                 "stops at such a file");
    app.add_flag("--in-place", options.inPlace,
                 "With --overwrite and OUTPUT_DIR the folder of the inputs: replace each input "
                 "by its cleaned pages. Without it such a run is refused");
    // Arguments left over are sorted out below: an unknown option and a pattern the shell
    // expanded call for different advice.
    app.allow_extras();
    // Bound as text, since K/N is not a number to CLI11; ParseShard takes it apart after the
    // parse. The variable must live until then, as must the other locals bound below.
    std::string shardText;
    CLI::Option* shard =
        app.add_option("--shard", shardText,
                       "Process share K of N of the listed files, one of N processes that "
                       "split a run (1 <= K <= N); with --log, log to FILE.K-of-N (see SHARDS)")
            ->option_text("K/N");
    // A pair makes CLI11 take two values after the option. N stays text so that ShardNumber can
    // apply the same limits as for --shard.
    std::pair<std::string, std::string> merge;  // FILE, N
    CLI::Option* merging =
        app.add_option("--merge-logs", merge,
                       "Join the logs FILE.1-of-N to FILE.N-of-N of a run split into N shards "
                       "into FILE, and exit; takes no INPUT_SPEC or OUTPUT_DIR (see SHARDS)")
            ->option_text("FILE N")
            ->excludes(shard)
            // Checked before the required arguments are: a merge runs nothing.
            ->each([input, output](const std::string&) {
                // The callback runs for each of the two values; clearing the requirement twice
                // does no harm. Without it a merge, which has no INPUT_SPEC or OUTPUT_DIR, would
                // fail as lacking them.
                input->required(false);
                output->required(false);
            });
    app.add_option("--corrections", options.correctionsPath,
                   "Write again only the files whose pages FILE corrects, each corrected page "
                   "cropped to exactly its rectangle (see CORRECTIONS)")
        ->option_text("FILE")
        ->excludes(shard);
    std::pair<std::string, std::string> mergeReports;  // DIR, N
    // Excluding both --shard and --merge-logs leaves at most one of the three in a command; CLI11
    // reports a mixture as a parse error.
    CLI::Option* mergingReports =
        app.add_option("--merge-reports", mergeReports,
                       "Join the reviews DIR/1-of-N to DIR/N-of-N of a run split into N shards "
                       "into DIR, and exit; takes no INPUT_SPEC or OUTPUT_DIR (see SHARDS)")
            ->option_text("DIR N")
            ->excludes(shard)
            ->excludes(merging)
            ->each([input, output](const std::string&) {
                input->required(false);
                output->required(false);
            });
    // Read by ParseMemorySize after the parse. While it is empty, batch.maxMemory keeps its
    // default.
    std::string maxMemory;
    CLI::Option* memory =
        app.add_option(
               "--max-memory", maxMemory,
               "Memory the pages being worked on may take at once, e.g. 512M or 4G (K, M, G, "
               "T: powers of 1024); pages wait for their share before they are read, and a "
               "page that needs more than all of it is left out as a page with problems. "
               "Default: half of the machine's physical memory")
            ->option_text("SIZE");
    app.add_flag("--exact,--no-guard", batch.exact,
                 "The measuring rules' crops alone: every side cut exactly as measured, without "
                 "the border model, even where the cut removes page content or leaves border "
                 "(see BORDER AND CONTENT GUARD; --no-guard is the same option)");
    CLI::Option* report =
        app.add_option("--report", options.reportFolder,
                       "Write a review report of every page's crop into DIR: index.html for a "
                       "browser, report.json for programs (see REVIEW REPORT)")
            ->option_text("DIR");
    app.add_flag("-n,--dry-run", batch.dryRun,
                 "Measure every page and print the warnings (and write the report, with "
                 "--report) without writing any output file or log");
    // MARVANE_VERSION is joined to the literal before it at compile time, so it has to be a string
    // literal itself. The flag makes the parse throw CallForVersion, which is caught below.
    app.set_version_flag("--version", "marvane-cli " MARVANE_VERSION,
                         "Print the program's version and exit");

    // An empty value (an unset variable in a script) is never taken for the option left out,
    // nor the next argument for its value.
    const std::vector<const CLI::Option*> takingValues = {log,    jobs,   shard, merging,
                                                          memory, report, input, output};
    // Builds the one wording used by the scan before the parse and by the check after it. A
    // positional is named alone ("OUTPUT_DIR is empty."), an option with what it expects: "--log
    // was given an empty value; it takes FILE."
    const auto emptyValue = [](const CLI::Option* option) {
        const std::string name = option->get_name();
        return ParseResult{
            ParseStatus::UsageError,
            (option->get_positional() ? name + " is empty.\n"
                                      : name + " was given an empty value; it takes " +
                                            option->get_option_text() + ".\n") +
                kHelpHint};
    };
    // Looks at the raw arguments before CLI11 does, while an empty string can still be tied to the
    // option in front of it. Only options are handled here; empty positionals are found after the
    // parse.
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Everything after a bare "--" is positional, even when it looks like an option.
        if (arg == "--") break;
        // The form "--log=" with nothing behind the equals sign. Stripping that sign gives the
        // name to look up, "--log". More than three characters are asked for so that "--=" is not
        // cut down to a bare "--".
        const bool joined = arg.size() > 3 && arg.rfind("--", 0) == 0 && arg.back() == '=';
        const std::string name = joined ? arg.substr(0, arg.size() - 1) : arg;
        for (const CLI::Option* option : takingValues) {
            if (option->get_positional() || !option->check_name(name)) continue;
            // --merge-logs is followed by FILE and N, and either may be empty: with "--merge-logs
            // run.log ''" the second step of the loop below finds it.
            const int values = option == merging ? 2 : 1;
            bool empty = joined;
            // Stops at the end of argv. A value that is missing altogether is not an empty one,
            // and is left for CLI11 to report.
            for (int v = 1; !joined && v <= values && i + v < argc; ++v) {
                empty = empty || argv[i + v][0] == '\0';
            }
            if (empty) return emptyValue(option);
        }
    }

    try {
        // The handlers must stay in this order: CallForHelp and CallForVersion derive from
        // ParseError, so with the general one first, --help and --version would end as usage
        // errors.
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp&) {
        return {ParseStatus::Help, app.help()};
    } catch (const CLI::CallForVersion& version) {
        return {ParseStatus::Help, std::string(version.what()) + "\n"};
    } catch (const CLI::ParseError& error) {
        return {ParseStatus::UsageError, std::string(error.what()) + "\n" + kHelpHint};
    }
    // Goes over the same options once more, now by the values CLI11 assigned, which is where an
    // empty INPUT_SPEC or OUTPUT_DIR shows up. An option that was not given has no results and
    // passes.
    for (const CLI::Option* option : takingValues) {
        const std::vector<std::string>& values = option->results();
        if (std::any_of(values.begin(), values.end(),
                        [](const std::string& value) { return value.empty(); })) {
            return emptyValue(option);
        }
    }
    // What CLI11 could not place, kept instead of refused because of allow_extras above.
    const std::vector<std::string> extras = app.remaining();
    for (const std::string& extra : extras) {
        // All leftovers are searched for an option before their number is blamed, so a mistyped
        // option is named even when stray files stand before it. A lone "-" counts as an ordinary
        // argument.
        if (extra.size() > 1 && extra[0] == '-') {
            // Only the name is shown: "--foo=bar" is reported as "--foo". Without an equals sign
            // find returns npos and substr keeps the whole text.
            return {ParseStatus::UsageError,
                    "unknown option " + extra.substr(0, extra.find('=')) + "\n" + kHelpHint};
        }
    }
    if (!extras.empty()) {
        return {ParseStatus::UsageError,
                "more than two arguments were given.\n" + std::string(kQuoteHint)};
    }

#ifdef _WIN32
    // Windows names take either separator; the program's own paths use '/'.
    for (std::string* path :
         {&batch.inputSpec, &batch.outputFolder, &batch.logFilePath, &options.reportFolder,
          &merge.first, &options.correctionsPath, &mergeReports.first}) {
        // Has to come before the path checks below, which look for '/' only: the extension test
        // and the tests for a trailing separator.
        std::replace(path->begin(), path->end(), '\\', '/');
    }
#endif
    // A merge returns from inside this block, so the checks of a normal run do not apply to it. In
    // particular batch.outputFolder stays empty and does not get its closing separator.
    if (merging->count() > 0) {
        if (input->count() + output->count() > 0) {
            return {ParseStatus::UsageError,
                    "--merge-logs joins logs and runs nothing: give it no INPUT_SPEC or "
                    "OUTPUT_DIR.\n"};
        }
        // 0 for anything that is not a valid count, which the next test turns into the usage
        // error. A value above 0 is also what marks this mode for the caller.
        options.mergeShards = ShardNumber(merge.second);
        if (merge.first.empty() || options.mergeShards == 0) {
            return {ParseStatus::UsageError,
                    "--merge-logs takes FILE N: the log path given to the shards and their "
                    "number, 1 or more (for example run.log 8).\n"};
        }
        options.mergeLogPath = merge.first;
        return {ParseStatus::Run, {}};
    }
    if (mergingReports->count() > 0) {
        // Follows the same pattern as --merge-logs, with the given positionals, the empty folder
        // and the bad count gathered under one message.
        options.mergeReportShards = ShardNumber(mergeReports.second);
        if (input->count() + output->count() > 0 || mergeReports.first.empty() ||
            options.mergeReportShards == 0) {
            return {ParseStatus::UsageError,
                    "--merge-reports takes DIR N, the report folder given to the shards and their "
                    "number (for example review 8), and no INPUT_SPEC or OUTPUT_DIR.\n"};
        }
        options.mergeReportFolder = mergeReports.first;
        return {ParseStatus::Run, {}};
    }
    // The two contradict each other: corrections exist to write pages, and a dry run writes no
    // output file.
    if (!options.correctionsPath.empty() && batch.dryRun) {
        return {ParseStatus::UsageError,
                "--corrections writes the corrected pages; it cannot be a dry run.\n"};
    }
    // Asks whether the option was given, not what the text holds; without --shard the shard fields
    // keep their defaults.
    if (shard->count() > 0) {
        std::string mistake = ParseShard(shardText, batch);
        if (!mistake.empty()) return {ParseStatus::UsageError, std::move(mistake)};
    }
    // The code below calls back() on this string, which is undefined when it is empty.
    if (batch.outputFolder.empty()) {
        return {ParseStatus::UsageError, "OUTPUT_DIR is empty.\n"};
    }
    // The parser writes batch.maxMemory only on success, so the field holds either its default or
    // a checked size.
    if (!maxMemory.empty() && !ParseMemorySize(maxMemory, batch.maxMemory)) {
        return {ParseStatus::UsageError,
                "--max-memory: '" + maxMemory + "' is not a size such as 512M or 4G.\n"};
    }
    // Passing an error_code selects the overloads that do not throw. The code itself is not read:
    // a status that could not be obtained counts as not existing.
    std::error_code ignored;
    const std::filesystem::file_status outputStatus =
        std::filesystem::status(platform::PathOf(batch.outputFolder), ignored);
    // An OUTPUT_DIR that does not exist is fine, as it is created when needed. status follows
    // symbolic links, so a link to a folder is accepted as one.
    if (std::filesystem::exists(outputStatus) && !std::filesystem::is_directory(outputStatus)) {
        return {ParseStatus::UsageError,
                "OUTPUT_DIR '" + batch.outputFolder + "' is a file, not a folder.\n" + kQuoteHint};
    }
    // Without a wildcard the input may be the first name of a pattern the shell expanded, which is
    // why the next test applies only then.
    const bool wildcard = batch.inputSpec.find_first_of("*?") != std::string::npos;
    // Catches what the disk check above cannot: with "a.tif b.tif", where b.tif does not exist,
    // the run would otherwise take b.tif for a folder to create. With a quoted pattern as input, a
    // folder name ending in .tif is allowed.
    if (!wildcard && LooksLikeTiffFile(batch.outputFolder)) {
        return {ParseStatus::UsageError,
                "OUTPUT_DIR '" + batch.outputFolder + "' looks like an input file.\n" + kQuoteHint};
    }
    if (!wildcard && std::filesystem::is_directory(platform::PathOf(batch.inputSpec), ignored)) {
        // A folder alone means its TIFF files, as in the dialog.
        if (batch.inputSpec.back() != '/') batch.inputSpec += '/';
        batch.inputSpec += "*.tif";
    }
    // Keeps the promise that outputFolder ends with a separator: "out" becomes "out/", and "out/"
    // stays. It comes last because the extension test needs the name as given; "b.tif/" would no
    // longer look like a file.
    if (batch.outputFolder.back() != '/') batch.outputFolder += '/';
    return {ParseStatus::Run, {}};
}

}  // namespace marvane::cli
