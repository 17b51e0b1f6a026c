// marvane-samples: writes the bundled sample scans into a folder.
#include <CLI/CLI.hpp>
#include <exception>
#include <iostream>
#include <string>

#include "tools/SampleGen.h"

// Parses the command line, writes one of two sets of files into the given folder, and reports on
// stdout what was written. The flag picks the set, and a run never writes both. A failed write
// gives a message on stderr and exit status 1, and no summary is printed.
int main(int argc, char** argv) {
    namespace samples = marvane::samples;
    CLI::App app(
        "Writes the bundled sample scans into FOLDER, creating it: 200 dpi TIFF pages with dark\n"
        "photocopy borders of every shape the border remover handles, in bilevel Group 4,\n"
        "8-bit RGB and 8-bit greyscale, single- and multi-page, with one sub-folder.\n"
        "The same files come out on every run; existing files of the same names are replaced.",
        "marvane-samples");
    std::string folder;
    app.add_option("FOLDER", folder, "Folder to write the sample files into")->required();
    bool captures = false;
    app.add_flag("--captures", captures,
                 "Write the generated captures instead: pages on surrounds of several tones, "
                 "with page stacks, gutters and the facing page, banners, edge lines and skew, "
                 "microfilm spreads, ruled registers and handwritten manuscripts on worn or tan "
                 "paper, at 100 to 600 dpi; each as NAME.tif (colour or greyscale) and NAME_g4.tif "
                 "(bilevel), with their content boxes in truth.txt");
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        // exit() prints the help or the error and returns the library's code. Help gives 0 and
        // stays 0; a missing FOLDER gives 106, which becomes 1, so callers see only 0 or 1.
        return app.exit(e) == 0 ? 0 : 1;
    }

    try {
        std::string error;
        if (captures) {
            if (!samples::WriteCaptureSet(folder, &error)) {
                std::cerr << "marvane-samples: " << error << "\n";
                return 1;
            }
            // Counted from the list of kinds, not from the folder. Each capture makes two files,
            // so 10 captures are reported as 20 files, with truth.txt named apart.
            const size_t count = samples::CaptureKinds().size();
            std::cout << "Wrote " << count << " captures (" << 2 * count
                      << " files) and truth.txt into " << folder << "\n";
            return 0;
        }
        if (!samples::WriteSampleSet(folder, &error)) {
            std::cerr << "marvane-samples: " << error << "\n";
            return 1;
        }
        // A file may hold several pages, so files of 1 and 3 pages are reported as 2 files and 4
        // pages.
        size_t pages = 0;
        const auto files = samples::SampleSet();
        for (const auto& file : files) pages += file.pages.size();
        std::cout << "Wrote " << files.size() << " sample files (" << pages << " pages) into "
                  << folder << "\n";
    } catch (const std::exception& e) {
        std::cerr << "marvane-samples: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
