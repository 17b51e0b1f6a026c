// index.html: the review report's page, for a person to check a run at a glance.
#include <cstdint>
#include <cstdio>
#include <map>
#include <set>
#include <sstream>

#include "batch/log/ShownText.h"
#include "batch/report/ReportParts.h"
#include "batch/report/ReportRead.h"
#include "batch/report/ReviewAssets.h"

namespace marvane::report {

namespace {

// Escapes what ShownText returns, not the raw text, so whatever that puts in is escaped as well.
// One pass over the characters keeps the & of a new entity from being escaped again. The result
// suits element text and double-quoted attributes; a single quote passes unchanged.
std::string Html(const std::string& text) {
    std::string out;
    for (const char c : ShownText(text)) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

// A JSON string for the page's data from valid UTF-8, with every character outside printable
// ASCII and every one that could end the script element or begin markup written as an escape,
// so that no name can reach the page as markup.
std::string DataText(const std::string& utf8) {
    std::string out = "\"";
    const auto escape = [&](uint32_t unit) {
        char escaped[16];
        std::snprintf(escaped, sizeof escaped, "\\u%04x", unsigned{unit & 0xFFFFu});
        out += escaped;
    };
    // Decodes by the lead byte alone and does not check the bytes after it, which is why the input
    // must already be valid UTF-8. The bound on i + k still keeps a cut-off last character from
    // reading past the end.
    for (size_t i = 0; i < utf8.size();) {
        const auto byte = static_cast<unsigned char>(utf8[i]);
        uint32_t code = byte;
        size_t length = 1;
        if (byte >= 0xF0) {
            code = byte & 0x07u;
            length = 4;
        } else if (byte >= 0xE0) {
            code = byte & 0x0Fu;
            length = 3;
        } else if (byte >= 0xC0) {
            code = byte & 0x1Fu;
            length = 2;
        }
        for (size_t k = 1; k < length && i + k < utf8.size(); ++k)
            code = (code << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3Fu);
        i += length;
        // Splits the code point into a surrogate pair: 0x1F600 less 0x10000 is 0xF600, whose upper
        // ten bits give d83d and lower ten give de00.
        if (code >= 0x10000) {
            escape(0xD800 + ((code - 0x10000) >> 10));
            escape(0xDC00 + ((code - 0x10000) & 0x3FF));
        } else if (code < 0x20 || code >= 0x7F || code == '<' || code == '>' || code == '&' ||
                   code == '"' || code == '\\' || code == '\'') {
            escape(code);
        } else {
            out += static_cast<char>(code);
        }
    }
    return out + "\"";
}

// A name as report.json writes it (valid UTF-8 whatever its bytes), for the page's data.
std::string DataString(const std::string& text) { return DataText(Utf8Text(text)); }

// The order is left, top, right, bottom, in pixels, without names; the script has to read the four
// by position.
std::string DataRect(const CropRect& rect) {
    return "[" + std::to_string(rect.left) + "," + std::to_string(rect.top) + "," +
           std::to_string(rect.right) + "," + std::to_string(rect.bottom) + "]";
}

// The pages' facts for the script: the files once each ([input, output, the digest that
// names its pages' pictures, and the input as shown when that differs]), then one array a page
// (see review.js).
std::string PageData(const std::vector<const ReportEntry*>& pages) {
    // Starts without the object's opening brace, because the id that goes in front is a digest of
    // this very string and can be made only once it is complete.
    std::string data = "\"files\":[";
    std::map<std::string, size_t> fileIndex;
    std::vector<size_t> fileOf(pages.size());
    for (size_t i = 0; i < pages.size(); ++i) {
        const PageRecord& page = pages[i]->page;
        // Numbers the files in the order they first appear. emplace leaves an existing entry alone
        // and returns it, so inputs A, B, A give fileOf 0, 1, 0. The output name written is that
        // of the file's first page.
        const auto [at, added] = fileIndex.emplace(page.input, fileIndex.size());
        fileOf[i] = at->second;
        if (!added) continue;
        data += at->second ? ",[" : "[";
        data += DataString(page.input) + "," + DataString(page.output) + ",\"" +
                PictureDigest(page.input) + "\"";
        // The fourth element is left out when the shown name is the same, so the script must go by
        // the array's length.
        if (ShownText(page.input) != Utf8Text(page.input))
            data += "," + DataText(ShownText(page.input));
        data += "]";
    }
    data += "],\"pages\":[";
    for (size_t i = 0; i < pages.size(); ++i) {
        const ReportEntry& entry = *pages[i];
        const PageRecord& page = entry.page;
        const CropDecision& decision = page.decision;
        // A picture of an earlier version is a PNG file.
        const bool png = entry.thumbnail.size() > 4 &&
                         entry.thumbnail.compare(entry.thumbnail.size() - 4, 4, ".png") == 0;
        // Bits of one number: 1 for a thumbnail, 2 for a preview, 4 for a PNG thumbnail, 8 for a
        // corrected crop. A page with a PNG thumbnail and a preview, not corrected, gets 7.
        const int flags = (entry.thumbnail.empty() ? 0 : 1) + (entry.preview.empty() ? 0 : 2) +
                          (png ? 4 : 0) + (decision.corrected ? 8 : 0);
        data += i ? ",\n[" : "\n[";
        // A page's fields carry no names, so their order here is the format. Adding or moving one
        // means changing the script that reads them too.
        data += std::to_string(fileOf[i]) + "," + std::to_string(page.page) + "," +
                std::to_string(page.width) + "," + std::to_string(page.height) + ",";
        // A page copied through unmeasured has no measured crop; null keeps its place so that
        // later fields do not shift.
        data += decision.measured ? DataRect(*decision.measured) : "null";
        data += "," + DataRect(decision.written) + ",";
        data += decision.border.found ? DataRect(decision.border.paper) : "null";
        // The border's sides are written as 0 when no border was found, in step with the null
        // written for the paper.
        data += "," + std::to_string(decision.guardedSides) + "," +
                std::to_string(decision.border.found ? decision.border.sides.Bits() : 0u) + "," +
                std::to_string(flags) + "," + std::to_string(entry.weight) + ",[";
        for (size_t r = 0; r < entry.check.size(); ++r)
            data += (r ? "," : "") + DataText(Utf8Text(entry.check[r]));
        data += "]]";
    }
    // Closes the object whose opening brace is added on return. The digest thus covers the order
    // of the pages, their crops, weights and reasons, and a change in any of these gives another
    // id.
    data += "]}";
    // Corrections kept by a browser belong to this report, not to another of other pages or
    // crops written in its place: its mark is a digest of its facts, the same for the same
    // review however it was made (one run, a resumed run, merged shards).
    return "{\"id\":\"" + TextDigest(data) + "-" + std::to_string(pages.size()) + "\"," + data;
}

// A line of the legend: a short stretch of the line as the pictures draw it.
std::string LegendLine(const char* colour, const char* dashes, const char* text) {
    // Empty dashes mean a solid line, with no dash attribute at all. The arguments go in
    // unescaped, so they must be fixed text from this code, not names from a run.
    return std::string("<span><svg width=\"34\" height=\"10\"><path d=\"M1 5H33\" stroke=\"") +
           colour + "\" stroke-width=\"3\"" +
           (*dashes ? std::string(" stroke-dasharray=\"") + dashes + "\"" : std::string()) +
           "/></svg>" + text + "</span>";
}

// Written both above and below the list, so its parts have classes rather than ids, which must be
// unique in a document.
constexpr const char* kPager =
    "<div class=\"pager\"><button class=\"previous\">&larr; Previous screen</button>"
    "<span class=\"where\"></span><button class=\"next\">Next screen &rarr;</button></div>\n";

// Hidden until it is opened, with empty info and stage parts. The buttons only name what they do
// in data-action and data-pick; nothing here handles a click. In this raw string a closing
// parenthesis directly followed by a double quote would end the literal.
constexpr const char* kViewer = R"(<div id="viewer" hidden>
<div class="bar">
<button data-action="close" title="Escape">Back to the list</button>
<button data-action="previous" title="Left arrow">&larr; Previous page</button>
<button data-action="next" title="Right arrow">Next page &rarr;</button>
<button data-action="next-check" title="C">Next page to check</button>
<span class="sep"></span>
<button data-action="zoom-out" title="-">Zoom &minus;</button>
<button data-action="zoom-fit" title="0">Fit</button>
<button data-action="zoom-in" title="+">Zoom +</button>
<span class="sep"></span>
Crop: <button data-pick="whole">Whole page</button>
<button data-pick="measured">As measured</button>
<button data-pick="paper">Paper as found</button>
<button data-pick="written">As written (no correction)</button>
<span class="sep"></span>
<button class="download">Download corrections</button> <span class="correction-count"></span>
</div>
<div class="info"></div>
<div class="stage"></div>
</div>
)";

}  // namespace

// Writes the whole document as one string, with style, data and script inside it. Only counts,
// notices and problems become markup here; the pages themselves go in as data. The entries are
// used through their pointers without a check, so none may be null.
std::string ReportHtml(const std::vector<const ReportEntry*>& pages,
                       const std::vector<std::string>& endNotices,
                       const std::vector<RunProblem>& problems) {
    std::ostringstream html;
    std::set<std::string> files;
    size_t toCheck = 0;
    size_t guarded = 0;
    size_t copied = 0;
    // The counts are independent: one page can be to check, guarded and copied through at once, so
    // they need not add up to the total. Files are counted by distinct input name.
    for (const ReportEntry* entry : pages) {
        files.insert(entry->page.input);
        toCheck += entry->check.empty() ? 0 : 1;
        guarded += IsGuarded(entry->page) ? 1 : 0;
        copied += entry->page.decision.measured ? 0 : 1;
    }
    // Returns markup, so its result must not go through Html. Zero takes the plural: "0 pages".
    const auto plural = [](size_t n, const char* one, const char* many) {
        return "<b>" + std::to_string(n) + "</b> " + (n == 1 ? one : many);
    };

    html << "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
         << "<title>Border removal review: " << pages.size() << " pages, " << toCheck
         << " to check</title>\n<style>" << kReviewStyle
         << "</style>\n</head>\n<body>\n<header>\n<h1>Border removal review</h1>\n";
    html << "<p class=\"counts\">" << plural(pages.size(), "page", "pages") << " in "
         << plural(files.size(), "file", "files") << "; <span class=\"check-count\">"
         << plural(toCheck, "page", "pages") << " to check</span>, listed first; "
         << plural(guarded, "page", "pages") << " guarded (a side kept because the measured cut "
         << "would remove page content); " << plural(copied, "page", "pages")
         << " copied through whole</p>\n";
    // These colours and dashes repeat how the lines are drawn on the pictures; changing one side
    // alone would make the legend wrong.
    html << "<p class=\"legend\">" << LegendLine("#146eff", "", "written crop")
         << LegendLine("#e01e1e", "9 5", "measured crop")
         << LegendLine("#00a03c", "2 3", "paper as found (the border lies outside it)")
         << LegendLine("#ff8c00", "", "your correction")
         << "<span><svg width=\"34\" height=\"10\"><rect width=\"34\" height=\"10\" "
            "fill=\"rgba(0,0,0,0.45)\"/></svg>cut away</span></p>\n";
    for (const std::string& notice : endNotices) {
        html << "<p class=\"ended\">" << Html(notice) << "</p>\n";
    }
    // With no problems, the heading and the table are both left out.
    if (!problems.empty()) {
        html << "<h2>Problems (" << problems.size() << ")</h2>\n<table class=\"problems\">\n";
        for (const RunProblem& problem : problems) {
            // A negative page means the problem concerns the file as a whole: its cell stays empty
            // but is still written, so the columns line up. Pages count from 0, so page 0 is shown
            // as "page 1".
            html << "<tr><td>" << Html(problem.file) << "</td><td>"
                 << (problem.page < 0 ? std::string() : "page " + std::to_string(problem.page + 1))
                 << "</td><td>" << Html(problem.reason) << "</td><td class=\"detail\">"
                 << Html(problem.detail) << "</td></tr>\n";
        }
        html << "</table>\n";
    }
    // The numbers on the filter buttons are those counted above, fixed when the report is written.
    // The data-filter words and the option values are what a script can tell the choices by, so
    // they must stay in step with it.
    html << "</header>\n<div class=\"tools\">Show: "
         << "<button data-filter=\"check\">To check (" << toCheck << ")</button>"
         << "<button data-filter=\"all\">All (" << pages.size() << ")</button>"
         << "<button data-filter=\"guarded\">Guarded (" << guarded << ")</button>"
         << "<button data-filter=\"copied\">Copied through (" << copied << ")</button>"
         << " <label>Order: <select id=\"sort\"><option value=\"doubt\">pages to check first, "
            "by doubt</option><option value=\"file\">by file, as listed</option></select>"
            "</label> <button class=\"download\">Download corrections</button> "
            "<span class=\"correction-count\"></span></div>\n";
    // The list is written empty, with a pager on either side; no page of the report is in the
    // markup, so without the script none would show.
    html << "<main>\n"
         << kPager << "<div class=\"pages\" id=\"pages\"></div>\n"
         << kPager << "</main>\n"
         << kViewer;
    // The type keeps the browser from running the data as a script. Entities are not decoded
    // inside a script element, so the names in it use DataText's escapes instead of Html, and no
    // "</script" in a name can end it early. The script comes last, when the data and the elements
    // above are already in the document.
    html << "<script id=\"report-data\" type=\"application/json\">" << PageData(pages)
         << "</script>\n<script>" << kReviewScript << "</script>\n</body>\n</html>\n";
    return html.str();
}

}  // namespace marvane::report
