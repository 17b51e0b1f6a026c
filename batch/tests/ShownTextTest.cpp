// Names as the log, the terminal and the review report write them: hostile names can neither
// add a line to the log nor reach the terminal's escapes, and the report stays valid UTF-8.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "batch/log/LogFile.h"
#include "batch/log/ShownText.h"
#include "batch/report/ReportRead.h"
#include "batch/report/ReviewReport.h"
#include "batch/run/RunListener.h"
#include "batch/tests/TestFolder.h"

namespace marvane {
namespace {

using testing::ReadText;
using testing::TestFolder;

TEST(ShownText, EscapesControlsAndBytesThatAreNotUtf8AndNothingElse) {
    struct Case {
        const char* name;
        std::string text;
        std::string shown;  // ShownText
        std::string utf8;   // Utf8Text
    };
    const Case cases[] = {
        {"plain", "scans/2005/a b.tif", "scans/2005/a b.tif", "scans/2005/a b.tif"},
        {"valid UTF-8", "sc\xc3\xa9nes/\xe6\x97\xa5\xf0\x9f\x93\x84.tif",
         "sc\xc3\xa9nes/\xe6\x97\xa5\xf0\x9f\x93\x84.tif",
         "sc\xc3\xa9nes/\xe6\x97\xa5\xf0\x9f\x93\x84.tif"},
        {"line break", "x\nUnable to open file: important.tif",
         "x\\x0aUnable to open file: important.tif", "x\nUnable to open file: important.tif"},
        {"carriage return, tab", "a\rb\tc", "a\\x0db\\x09c", "a\rb\tc"},
        {"terminal escape", "\x1b[2J\x1b]0;t\x07.tif", "\\x1b[2J\\x1b]0;t\\x07.tif",
         "\x1b[2J\x1b]0;t\x07.tif"},
        {"DEL", "a\x7f", "a\\x7f", "a\x7f"},
        {"C1 control (CSI)",
         "a\xc2\x9b"
         "2J",
         "a\\xc2\\x9b2J",
         "a\xc2\x9b"
         "2J"},
        {"first character after C1", "\xc2\xa0", "\xc2\xa0", "\xc2\xa0"},
        // The bidirectional controls that reorder what follows them, first and last of each run.
        {"right-to-left override",
         "a\xe2\x80\xae"
         "fit.exe",
         "a\\xe2\\x80\\xae"
         "fit.exe",
         "a\xe2\x80\xae"
         "fit.exe"},
        {"left-to-right embedding", "\xe2\x80\xaa.tif", "\\xe2\\x80\\xaa.tif", "\xe2\x80\xaa.tif"},
        {"left-to-right isolate",
         "\xe2\x81\xa6"
         "a",
         "\\xe2\\x81\\xa6"
         "a",
         "\xe2\x81\xa6"
         "a"},
        {"pop directional isolate", "a\xe2\x81\xa9", "a\\xe2\\x81\\xa9", "a\xe2\x81\xa9"},
        {"neighbours of the bidirectional controls",
         "\xe2\x80\xa9\xe2\x80\xaf\xe2\x81\xa5\xe2\x81\xaa",
         "\xe2\x80\xa9\xe2\x80\xaf\xe2\x81\xa5\xe2\x81\xaa",
         "\xe2\x80\xa9\xe2\x80\xaf\xe2\x81\xa5\xe2\x81\xaa"},
        {"Latin-1 byte", "caf\xe9.tif", "caf\\xe9.tif", "caf\\xe9.tif"},
        {"lone CSI byte",
         "a\x9b"
         "2J",
         "a\\x9b2J", "a\\x9b2J"},
        {"cut short at the end", "a\xc3", "a\\xc3", "a\\xc3"},
        {"cut short before ASCII", "\xe6\x97.tif", "\\xe6\\x97.tif", "\\xe6\\x97.tif"},
        {"overlong slash", "\xc0\xaf", "\\xc0\\xaf", "\\xc0\\xaf"},
        {"overlong three bytes", "\xe0\x80\xaf", "\\xe0\\x80\\xaf", "\\xe0\\x80\\xaf"},
        {"surrogate", "\xed\xa0\x80", "\\xed\\xa0\\x80", "\\xed\\xa0\\x80"},
        {"above U+10FFFF", "\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80", "\\xf4\\x90\\x80\\x80"},
        {"NUL", std::string("a\0b", 3), "a\\x00b", std::string("a\0b", 3)},
        {"backslash before x", "a\\x0a.tif", "a\\x5cx0a.tif", "a\\x5cx0a.tif"},
        {"other backslashes", "C:\\scans\\a.tif\\", "C:\\scans\\a.tif\\", "C:\\scans\\a.tif\\"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ShownText(c.text), c.shown) << c.name;
        EXPECT_EQ(Utf8Text(c.text), c.utf8) << c.name;
    }
}

TEST(ShownLine, KeepsTheLinesOwnBreakOnly) {
    EXPECT_EQ(ShownLine("Starting file: a\nb\n"), "Starting file: a\\x0ab\n");
    EXPECT_EQ(ShownLine("no break"), "no break");
    EXPECT_EQ(ShownLine("\n\n"), "\\x0a\n");
}

// A name with a line break is one line of the log, in its own line form.
TEST(LogMessage, ANameNeverAddsALine) {
    TestFolder dir;
    const std::string log = dir / "run.log";
    ASSERT_TRUE(LogMessage(log, "Starting file: %s\n", "in/x\nUnable to open file: important.tif"));
    ASSERT_TRUE(LogMessage(log, "Processed %d images in %s\n", 1, "in/\x1b[31mred.tif"));
    EXPECT_EQ(ReadText(log),
              "Starting file: in/x\\x0aUnable to open file: important.tif\n"
              "Processed 1 images in in/\\x1b[31mred.tif\n");
}

// report.json is valid UTF-8 for a name that is not, and the page shows the name readably.
TEST(ReviewReport, NamesThatAreNotUtf8AreWrittenEscaped) {
    TestFolder dir;
    PageRecord page;
    page.input = "in/caf\xe9\n.tif";
    page.output = "out/caf\xe9\n.tif";
    page.width = page.writtenWidth = 50;
    page.height = page.writtenHeight = 40;
    page.decision.written = {0, 0, 50, 40};
    EXPECT_EQ(ReportJson({page}),
              "{\"pages\": [\n  {\"input\": \"in/caf\\\\xe9\\u000a.tif\", \"output\": "
              "\"out/caf\\\\xe9\\u000a.tif\", \"page\": 0, \"width\": 50, \"height\": 40, "
              "\"measured\": null, \"written\": [0, 0, 50, 40], \"guarded\": [], \"paper\": null, "
              "\"border\": [], \"check\": [\"not measured: copied through whole, with any border "
              "it has\"], \"sides\": {\"left\": {\"cut\": \"edge\"}, \"top\": {\"cut\": "
              "\"edge\"}, \"right\": {\"cut\": \"edge\"}, \"bottom\": {\"cut\": \"edge\"}}}\n],\n"
              "\"problems\": []}\n");

    // A problem of that file, with the library's words over two lines and quotes of its own.
    const RunProblem problem{page.input, 0, "Page 1 is damaged (\"x\"); it is left out",
                             "TIFFFillStrip: Read error\n" + page.input + ": cut short"};
    ReviewReport report(dir / "review");
    ASSERT_TRUE(report.Prepare());
    report.PageDone(page);
    report.SetRunEnd({}, {problem});
    std::string error;
    ASSERT_TRUE(report.Write(error)) << error;
    const std::string html = ReadText(dir / "review/index.html");
    // The page's data holds the name as shown, its backslashes escaped as every character that
    // could be read as markup is.
    EXPECT_NE(html.find("\"in/caf\\u005cxe9\\u005cx0a.tif\""), std::string::npos);
    // The name's one byte above 127 is written escaped: nothing else in the page is above 127.
    EXPECT_TRUE(std::none_of(html.begin(), html.end(), [](char c) { return c & 0x80; }));
    const std::string json = ReadText(dir / "review/report.json");
    EXPECT_EQ(json, ReportJson({page}, {problem}));
    EXPECT_TRUE(std::none_of(json.begin(), json.end(), [](char c) { return c & 0x80; }));
    // Read back, the problem is the one told, byte for byte.
    std::vector<ReportEntry> pages;
    std::vector<RunProblem> problems;
    ASSERT_TRUE(ReadReportJson(json, pages, error, &problems)) << error;
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_EQ(problems[0].file, problem.file);
    EXPECT_EQ(problems[0].page, problem.page);
    EXPECT_EQ(problems[0].reason, problem.reason);
    EXPECT_EQ(problems[0].detail, problem.detail);
}

}  // namespace
}  // namespace marvane
