/*
 * Answers the two arguments that are settled without a window, help and version, with a finished
 * text. The help is joined from three pieces when it is asked for: two fixed texts, and between
 * them what loglines::HelpText() returns, so the log's line formats are described by the log code
 * and not repeated here. InfoRequested walks the arguments from left to right and returns at the
 * first one it knows; when it knows none, main goes on to build the application.
 */
#include "app/Usage.h"

#include <string_view>

#include "batch/log/LogLines.h"
#include "marvane/Version.h"

namespace marvane {
namespace {

// A raw literal: line breaks and leading blanks are printed exactly as they stand, so the columns
// are kept by hand. It ends with the sentence that announces the log's lines and a line break,
// because the text of HelpText() follows directly. A closing parenthesis next to a double quote
// would end the literal early.
constexpr const char* kHelpBeforeLog = R"(Usage: marvane [--help] [--version] [QT-OPTION]...
Opens the dialog that removes the dark border scanners and photocopiers leave around the
pages of TIFF files. Every page of every matching file is cropped to the rectangle inside
its border lines and written, with its tags, to an output file of the same name.

Options:
  -h, --help     Print this help and exit
      --version  Print the program's version and exit
Qt's standard options work too, for example -platform offscreen or -style fusion.

THE DIALOG
  Every field, button and option has a key: Alt with the letter underlined in its name.
  Input file specification              A folder followed by a wildcard pattern, for example
                                        /scans/*.tif; a folder alone means its *.tif files.
                                        '*' matches any run of characters and '?' one
                                        character, against the whole file name, without
                                        regard to case; a pattern ending in .tif matches
                                        .tiff too, so *.tif takes a.tif, b.tiff, C.TIF and
                                        d.TIFF. Browse opens in the folder typed, picks a
                                        folder and adds the pattern *.tif. Files are taken
                                        in name order, ignoring case.
  Output directory                      The folder for the output files, created as needed.
                                        Each output keeps its input's name. Browse opens in
                                        the folder typed.
  Log file                              Where the run's log goes; empty for none. An old log
                                        is removed when a run starts. Browse picks the file.
  Process files in sub-folders          Search every sub-folder too, with the same pattern;
                                        an output directory inside the input folder is left
                                        out (the summary says so), so that a run never takes
                                        the outputs of an earlier one for inputs.
  Create sub-folders for output files   Put each output into sub-folders of the output
                                        directory as its input lies below the input folder.
                                        Without it, files of the same name in different
                                        sub-folders share one output.
  Overwrite existing output files       Replace outputs that exist; without it they are
                                        skipped and counted as done before. A read-only
                                        output is never replaced.
  Go on past files that cannot be opened
                                        Pass over a file that cannot be opened, or whose
                                        output cannot be created, and go on; the run ends
                                        with their list. Without it the run stops at such a
                                        file. On in new settings.
  Start (Alt+S, Enter) begins a run, which works on every core while the fields, the
  progress bar and the time left (once the pace is steady) follow it. Stop (Alt+T) ends
  the run after the page in hand: that file gets no output, the window stays and the
  summary says where it stopped; Start again goes on there, the files done being left
  alone and counted as done before (also with Overwrite). Exit (Alt+X, Escape) ends the program; during a run it
  asks first, then lets the file in hand finish.
  After a run the summary under the buttons tells the files listed, processed, done
  before and failed, the pages written, with problems and kept whole by the content
  guard; a run with nothing to do says so. The problems list names each file and page
  with a problem, the reason and the library's own words. The review report (every page
  with its crop) is written beside the log file, as FILE.review, or without a log beside
  the output directory, as OUTPUT.review; Open report (Alt+N) shows it in the browser.
  A right click on Start, Stop or Exit shows its help balloon, which tells what it will do
  with the fields as they are; the options have tool tips. F1, the context menu or the
  window menu opens the about box. The window takes any size; what does not fit scrolls.

OUTPUT FILES AND LOG
  Outputs are written under a hidden temporary name and renamed when complete, so an
  interrupted run leaves no half-written output, and an input is never damaged, even
  when it is its own output. The log gets one line per event:
)";

// The line break right after the opening parenthesis is part of the text: it keeps the FILES
// heading from running on from the last log line that HelpText() supplies.
constexpr const char* kHelpAfterLog = R"(
FILES
  ~/.config/Marvane/Marvane.conf        The fields and options, saved when a run starts and
                                        when the program ends (the folder follows
                                        $XDG_CONFIG_HOME).
  /etc/xdg/Marvane/Marvane.conf         System-wide values for whatever a user has not saved
                                        (the folder follows $XDG_CONFIG_DIRS).
  ~/Marvane.txt                         The log file until another is chosen.

The command line, marvane-cli, does the same work without a window: see marvane-cli --help.
)";

}  // namespace

// The first known argument decides: "--version --help" prints the version, "--help --version" the
// help. Arguments are compared whole, so "--help=x" matches nothing and is passed over. The caller
// owns the returned string, and main writes it with fputs, which adds no line break; each text
// therefore brings its own last one.
std::optional<std::string> InfoRequested(int argc, const char* const argv[]) {
    // Starts at 1 because argv[0] is the program's name; with no further arguments the loop does
    // not run.
    for (int i = 1; i < argc; ++i) {
        // The view makes == below compare characters; comparing the bare pointers would compare
        // addresses.
        const std::string_view arg = argv[i];
        // Two char pointers cannot be added. The joining works because the string from HelpText()
        // stands between them; moving the two fixed texts next to each other would not compile.
        if (arg == "--help" || arg == "-h")
            return kHelpBeforeLog + loglines::HelpText() + kHelpAfterLog;
        // The adjacent literals are merged by the compiler, so MARVANE_VERSION has to be a macro
        // that expands to a string literal, not a variable.
        if (arg == "--version") return std::string("marvane " MARVANE_VERSION "\n");
    }
    // An unknown argument is no error here: it is neither reported nor removed, and argv reaches
    // QApplication unchanged.
    return std::nullopt;
}

}  // namespace marvane
