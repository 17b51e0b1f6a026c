/*
 * Answers a request for help or the version from the raw argument array, without needing any Qt
 * object. The help is put together from two fixed texts with the description of the log lines
 * between them, taken from the code that knows those lines. The caller prints the returned text
 * and ends, or goes on to the dialog when nothing is returned.
 */
#include "app/Usage.h"

#include <string_view>

#include "batch/text/LogLines.h"
#include "marvane/Version.h"

namespace marvane {
namespace {

// Ends with the sentence that introduces the log lines, so loglines::HelpText() has to follow
// directly. As a raw string it is printed exactly as laid out here, line breaks and indents
// included.
constexpr const char* kHelpBeforeLog = R"(Usage: marvane [--help] [--version] [QT-OPTION]...
Opens the dialog that removes the dark border scanners and photocopiers leave around the
pages of TIFF files. Every page of every matching file is cropped to the rectangle inside
its border lines and written, with its tags, to an output file of the same name.

Options:
  -h, --help     Print this help and exit
      --version  Print the program's version and exit
Qt's standard options work too, for example -platform offscreen or -style fusion.

THE DIALOG
  Input file specification              A folder followed by a wildcard pattern, for example
                                        /scans/*.tif. '*' matches any run of characters and
                                        '?' one character, ignoring case, against the whole
                                        file name. Browse picks the folder and adds the
                                        pattern *.tif. Files are taken in name order,
                                        ignoring case.
  Output directory                      The folder for the output files, created as needed.
                                        Each output keeps its input's name.
  Log file                              Where the run's log goes; empty for none. An old log
                                        is removed when a run starts.
  Process files in sub-folders          Search every sub-folder too, with the same pattern.
  Create sub-folders for output files   Put each output into sub-folders of the output
                                        directory as its input lies below the input folder.
                                        Without it, files of the same name in different
                                        sub-folders share one output.
  Overwrite existing output files       Replace outputs that exist; without it they are
                                        skipped and count as done. A read-only output is
                                        never replaced.
  Start begins a run, which works on every core while the fields and the progress bar
  follow it. Exit ends the program; during a run, it first lets the file in hand finish.
  A right click on Start or Exit shows its help balloon; F1, the context menu or the
  window menu opens the about box.

OUTPUT FILES AND LOG
  Outputs are written under a hidden temporary name and renamed when complete, so an
  interrupted run leaves no half-written output, and an input is never damaged, even
  when it is its own output. The log gets one line per event:
)";

// The line break straight after the opening bracket belongs to the text and separates this part
// from the log lines before it.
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

// Looks at the arguments from left to right and the first match decides: "--version --help" gives
// the version only.
std::optional<std::string> InfoRequested(int argc, const char* const argv[]) {
    // Starts at 1 because argv[0] is the program's name.
    for (int i = 1; i < argc; ++i) {
        // The view makes == compare characters; two plain char pointers would compare addresses.
        const std::string_view arg = argv[i];
        // The whole argument has to match, so "--helpful" is not taken for a request.
        if (arg == "--help" || arg == "-h")
            return kHelpBeforeLog + loglines::HelpText() + kHelpAfterLog;
        // The literals are joined at compile time, so MARVANE_VERSION has to expand to a string
        // literal.
        if (arg == "--version") return std::string("marvane " MARVANE_VERSION "\n");
    }
    return std::nullopt;
}

}  // namespace marvane
