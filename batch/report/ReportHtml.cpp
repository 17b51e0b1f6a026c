// index.html: the review report's page, for a person to check a run at a glance.
#include <set>
#include <sstream>

#include "batch/log/ShownText.h"
#include "batch/report/ReportParts.h"

namespace marvane::report {

namespace {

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

std::string RectText(const CropRect& rect) {
    std::ostringstream out;
    out << rect.left << ", " << rect.top << " &ndash; " << rect.right << ", " << rect.bottom;
    return out.str();
}

constexpr const char* kStyle = R"(
body { font-family: sans-serif; margin: 1.5em; color: #222; background: #f4f4f4; }
h1 { font-size: 1.4em; margin: 0 0 .3em; }
h2 { font-size: 1.15em; margin: 1.4em 0 .5em; border-bottom: 1px solid #ccc; }
.counts { font-size: 1.1em; margin: .3em 0; }
.counts b { font-size: 1.2em; }
.guarded-count { color: #b00; }
.legend span { display: inline-block; margin-right: 1.5em; }
.swatch { display: inline-block; width: 1.6em; height: .6em; vertical-align: middle;
          margin-right: .4em; }
.pages { display: flex; flex-wrap: wrap; gap: 12px; }
.page { background: #fff; border: 1px solid #ccc; padding: 6px; width: 206px;
        font-size: 11px; line-height: 1.35; overflow-wrap: anywhere; }
.page.guarded { border: 2px solid #d33; }
.page img { display: block; width: 200px; max-height: 800px; object-fit: contain;
            border: 1px solid #888; background: #eee; }
.page .name { font-weight: bold; margin-top: 4px; }
.page .kept { color: #b00; font-weight: bold; }
.none { color: #666; }
.ended { color: #b00; font-weight: bold; }
.problems td { padding: 2px 10px 2px 0; vertical-align: top; font-size: .95em; }
.problems .detail { color: #666; }
)";

// Sets data-thumbnails on the body once the page has loaded: "loaded" when every thumbnail
// shows a picture, otherwise how many do not, so that a browser run can check the report.
constexpr const char* kScript = R"(
window.addEventListener('load', function () {
  var missing = 0, images = document.images;
  for (var i = 0; i < images.length; ++i)
    if (!images[i].complete || images[i].naturalWidth === 0) ++missing;
  document.body.setAttribute('data-thumbnails', missing === 0 ? 'loaded' : 'missing ' + missing);
});
)";

}  // namespace

std::string ReportHtml(const std::vector<PageRecord>& pages,
                       const std::vector<std::string>& thumbnails, int guardedPages,
                       const std::vector<std::string>& endNotices,
                       const std::vector<RunProblem>& problems) {
    std::ostringstream html;
    std::set<std::string> files;
    for (const PageRecord& page : pages) files.insert(page.input);

    html << "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
         << "<title>Border removal review: " << pages.size() << " pages</title>\n<style>" << kStyle
         << "</style>\n</head>\n<body>\n<h1>Border removal review</h1>\n";
    html << "<p class=\"counts\"><b>" << pages.size() << "</b> page"
         << (pages.size() == 1 ? "" : "s") << " in <b>" << files.size() << "</b> file"
         << (files.size() == 1 ? "" : "s") << "; <b class=\"guarded-count\">" << guardedPages
         << "</b> guarded (a side kept "
         << "because the measured cut would remove page content)</p>\n";
    html << "<p class=\"legend\"><span><i class=\"swatch\" style=\"background:rgb("
         << int(kMeasuredColour[0]) << ',' << int(kMeasuredColour[1]) << ','
         << int(kMeasuredColour[2])
         << ")\"></i>measured crop (dashed)</span><span><i class=\"swatch\" style=\"background:rgb("
         << int(kWrittenColour[0]) << ',' << int(kWrittenColour[1]) << ',' << int(kWrittenColour[2])
         << ")\"></i>written crop</span><span><i class=\"swatch\" style=\"background:rgb("
         << int(kPaperColour[0]) << ',' << int(kPaperColour[1]) << ',' << int(kPaperColour[2])
         << ")\"></i>paper as found (the border lies outside it)</span></p>\n";
    for (const std::string& notice : endNotices) {
        html << "<p class=\"ended\">" << Html(notice) << "</p>\n";
    }
    if (!problems.empty()) {
        html << "<h2>Problems (" << problems.size() << ")</h2>\n<table class=\"problems\">\n";
        for (const RunProblem& problem : problems) {
            html << "<tr><td>" << Html(problem.file) << "</td><td>"
                 << (problem.page < 0 ? std::string() : "page " + std::to_string(problem.page + 1))
                 << "</td><td>" << Html(problem.reason) << "</td><td class=\"detail\">"
                 << Html(problem.detail) << "</td></tr>\n";
        }
        html << "</table>\n";
    }

    const auto card = [&](size_t i) {
        const PageRecord& page = pages[i];
        const bool guarded = IsGuarded(page);
        html << "<div class=\"page" << (guarded ? " guarded" : "") << "\">";
        if (!thumbnails[i].empty()) {
            html << "<img src=\"" << thumbnails[i] << "\" alt=\"page " << page.page + 1 << "\">";
        }
        html << "<div class=\"name\">" << Html(page.input) << " page " << page.page + 1
             << "</div><div>" << page.width << " &times; " << page.height << " &rarr; "
             << page.writtenWidth << " &times; " << page.writtenHeight << "</div>";
        if (page.decision.measured) {
            html << "<div>measured " << RectText(*page.decision.measured) << "</div>";
        } else {
            html << "<div class=\"none\">not measured (too small): copied whole</div>";
        }
        html << "<div>written " << RectText(page.decision.written) << "</div>";
        if (page.decision.corrected) html << "<div><b>written as corrected</b></div>";
        if (page.decision.border.found) {
            html << "<div>paper " << RectText(page.decision.border.paper) << "</div>";
        }
        if (guarded) {
            html << "<div class=\"kept\">"
                 << Html(JoinSides(GuardedSideNames(page.decision.guardedSides))) << " kept</div>";
        }
        if (page.jpegBlocks) {
            html << "<div>JPEG blocks copied";
            if (page.gridSides != 0) {
                html << "; " << Html(JoinSides(GuardedSideNames(page.gridSides)))
                     << " moved out to the block grid";
            }
            html << "</div>";
        }
        if (!page.jpegReencoded.empty()) {
            html << "<div class=\"kept\">JPEG decoded and encoded again: "
                 << Html(page.jpegReencoded) << "</div>";
        }
        html << "<div class=\"none\">&rarr; " << Html(page.output) << "</div></div>\n";
    };
    html << "<h2>Guarded pages (" << guardedPages << ")</h2>\n<div class=\"pages\">\n";
    if (guardedPages == 0) html << "<p class=\"none\">None: every crop is as measured.</p>\n";
    for (size_t i = 0; i < pages.size(); ++i) {
        if (IsGuarded(pages[i])) card(i);
    }
    html << "</div>\n<h2>All pages (" << pages.size() << ")</h2>\n<div class=\"pages\">\n";
    for (size_t i = 0; i < pages.size(); ++i) card(i);
    html << "</div>\n<script>" << kScript << "</script>\n</body>\n</html>\n";

    return html.str();
}

}  // namespace marvane::report
