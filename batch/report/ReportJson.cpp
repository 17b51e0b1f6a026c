// report.json: the facts of every page, for programs.
#include <cstdio>
#include <sstream>

#include "batch/log/ShownText.h"
#include "batch/report/ReportParts.h"
#include "batch/report/ReportRead.h"
#include "batch/report/ReviewReport.h"

namespace marvane {

namespace {

// Names are written as Utf8Text gives them, so that the file is valid UTF-8 whatever bytes a
// name holds.
std::string JsonString(const std::string& text) {
    // JSON asks for only three kinds of escape in a string: the quote, the backslash and the bytes
    // below 0x20. Everything else is copied, so bytes from 0x80 up pass through as the UTF-8 they
    // already are.
    std::string out = "\"";
    for (const char c : Utf8Text(text)) {
        // Where char is signed, bytes from 0x80 up are negative and would pass the test for less
        // than 0x20; the cast keeps them out of the escapes.
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (byte < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
            out += escaped;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

std::string JsonRect(const CropRect& rect) {
    std::ostringstream out;
    out << '[' << rect.left << ", " << rect.top << ", " << rect.right << ", " << rect.bottom << ']';
    return out.str();
}

std::string JsonSides(unsigned sideBits) {
    std::string json = "[";
    // The names are put between quotes without JsonString, so they must hold nothing that JSON
    // needs escaped. Two names a and b give ["a", "b"], and no names give [].
    const std::vector<std::string> sides = GuardedSideNames(sideBits);
    for (size_t s = 0; s < sides.size(); ++s) json += (s ? ", \"" : "\"") + sides[s] + "\"";
    return json + "]";
}

// Each side's cut and why: {"left": {"cut": "border"}, ...}, with "unsure" and a reason where
// the model could not tell border from content. A page passed through unmeasured is its own
// edge on every side.
std::string JsonSideCuts(const CropDecision& decision) {
    std::string json = "{";
    for (const Side side : kSides) {
        const SideCut& cut = decision.Cut(side);
        // The comma rule counts on kSides beginning with Side::Left. With another side first, the
        // object would open with a comma.
        json += side == Side::Left ? "\"" : ", \"";
        json += std::string(SideName(side)) + "\": {\"cut\": \"";
        json += decision.measured ? CutKindName(cut.kind) : CutKindName(CutKind::Edge);
        json += "\"";
        if (decision.measured && cut.unsure) {
            json += ", \"unsure\": true, \"reason\": " + JsonString(cut.reason);
        }
        json += "}";
    }
    return json + "}";
}

}  // namespace

// Some fields are in every object, with null or an empty list where nothing was found, while
// "grid", "reencoded", "corrected" and "resolution" appear only when they apply. ReadEntry depends
// on this: it refuses an object without "measured" or "paper", and takes the mere presence of
// "grid" as a fact.
std::string PageObject(const PageRecord& page) {
    std::string json = "{\"input\": " + JsonString(page.input);
    json += ", \"output\": " + JsonString(page.output);
    json += ", \"page\": " + std::to_string(page.page);
    json += ", \"width\": " + std::to_string(page.width);
    json += ", \"height\": " + std::to_string(page.height);
    json += ", \"measured\": ";
    json += page.decision.measured ? JsonRect(*page.decision.measured) : "null";
    json += ", \"written\": " + JsonRect(page.decision.written);
    json += ", \"guarded\": " + JsonSides(page.decision.guardedSides);
    const BorderFound& border = page.decision.border;
    json += ", \"paper\": ";
    json += border.found ? JsonRect(border.paper) : "null";
    // Zero bits are passed when no border was found, so that nothing left in border.sides is
    // reported beside a null paper.
    json += ", \"border\": " + JsonSides(border.found ? border.sides.Bits() : 0u);
    json += ", \"check\": [";
    // The reasons are worked out here from the page's facts. ReadEntry runs CheckPage again and
    // compares its reasons with this list to get the weight back.
    const PageDoubt doubt = CheckPage(page);
    for (size_t r = 0; r < doubt.reasons.size(); ++r)
        json += (r ? ", " : "") + JsonString(doubt.reasons[r]);
    json += "]";
    // Written even when no side is set: the empty list still tells ReadEntry that jpegBlocks was
    // true, which changes the written height it works out.
    if (page.jpegBlocks) json += ", \"grid\": " + JsonSides(page.gridSides);
    if (!page.jpegReencoded.empty()) json += ", \"reencoded\": " + JsonString(page.jpegReencoded);
    if (page.decision.corrected) json += ", \"corrected\": true";
    json += ", \"sides\": " + JsonSideCuts(page.decision);
    if (page.decision.resolutionFromPage) {
        json += ", \"resolution\": " + std::to_string(page.decision.resolution);
    }
    return json + "}";
}

std::string ReportJson(const std::vector<PageRecord>& pages,
                       const std::vector<RunProblem>& problems) {
    std::vector<std::string> objects;
    objects.reserve(pages.size());
    for (const PageRecord& page : pages) objects.push_back(PageObject(page));
    return report::ReportText(objects, problems);
}

// Page objects go in as they stand, unchecked, so each string must already be one valid JSON
// object. Commas are put before every item but the first, and an empty list closes on its own line
// as [].
std::string report::ReportText(const std::vector<std::string>& pageObjects,
                               const std::vector<RunProblem>& problems) {
    std::string json = "{\"pages\": [";
    for (size_t i = 0; i < pageObjects.size(); ++i) {
        json += i == 0 ? "\n  " : ",\n  ";
        json += pageObjects[i];
    }
    json += pageObjects.empty() ? "],\n" : "\n],\n";
    json += "\"problems\": [";
    for (size_t i = 0; i < problems.size(); ++i) {
        const RunProblem& problem = problems[i];
        json += i == 0 ? "\n  " : ",\n  ";
        json += "{\"file\": " + JsonString(problem.file);
        json += ", \"page\": ";
        // A negative page stands for the file as a whole and becomes null, which ReadProblem turns
        // back into -1.
        json += problem.page < 0 ? "null" : std::to_string(problem.page);
        json += ", \"reason\": " + JsonString(problem.reason);
        json += ", \"detail\": " + JsonString(problem.detail);
        json += problem.fileStopped ? ", \"stopped\": true}" : ", \"stopped\": false}";
    }
    return json + (problems.empty() ? "]}\n" : "\n]}\n");
}

}  // namespace marvane
