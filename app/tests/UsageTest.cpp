// marvane's own options, answered before any window opens.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/Usage.h"
#include "marvane/Version.h"

namespace marvane {
namespace {

std::optional<std::string> Ask(std::vector<const char*> args) {
    // The program name takes the place of argv[0], so Ask({}) passes a count of 1 and
    // Ask({"--version"}) a count of 2.
    args.insert(args.begin(), "marvane");
    return InfoRequested(static_cast<int>(args.size()), args.data());
}

TEST(Usage, VersionAndHelpAnywhereAmongQtsOptions) {
    EXPECT_EQ(Ask({"--version"}), "marvane " MARVANE_VERSION "\n");
    EXPECT_EQ(Ask({"-platform", "offscreen", "--version"}), "marvane " MARVANE_VERSION "\n");
    for (const char* help : {"--help", "-h"}) {
        const std::optional<std::string> text = Ask({"-style", "fusion", help});
        // ASSERT ends the test here when there is no answer, since the next line reads through the
        // optional.
        ASSERT_TRUE(text) << help;
        // rfind with position 0 can match only at the very start, so this checks the prefix and
        // leaves the rest of the text free.
        EXPECT_EQ(text->rfind("Usage: marvane ", 0), 0u);
    }
}

TEST(Usage, AnythingElseOpensTheDialog) {
    EXPECT_FALSE(Ask({}));
    EXPECT_FALSE(Ask({"-platform", "offscreen"}));
    // Near misses, one letter too many, one dash too few and no dash, share a call: taking any of
    // them for an option fails the test.
    EXPECT_FALSE(Ask({"--versions", "-help", "help"}));
}

TEST(Usage, HelpNamesEveryFieldOptionAndFile) {
    const std::string help = *Ask({"--help"});
    for (const char* needle :
         {"--version", "Input file specification", "Output directory", "Log file",
          "Process files in sub-folders", "Create sub-folders for output files",
          "Overwrite existing output files", "Skipping file that exists: OUTPUT",
          "Unable to open file: INPUT", "Unable to create file: OUTPUT", "Starting file: INPUT",
          "Processed N images in INPUT", "~/.config/Marvane/Marvane.conf",
          "/etc/xdg/Marvane/Marvane.conf", "~/Marvane.txt", "marvane-cli"}) {
        // EXPECT lets the loop go on, so one run names every missing needle.
        EXPECT_NE(help.find(needle), std::string::npos) << needle;
    }
}

}  // namespace
}  // namespace marvane
