/*
 * Turns the facts and thumbnail of each finished page into a review folder: report.json for
 * programs, and index.html with PNG pictures under thumbs/ for people. Prepare puts down an empty
 * report.json first; PagePrepared then draws and encodes a page's picture, PageDone stores that
 * picture and keeps the page's facts, and SetRunEnd adds what the end of the run has to say. Write
 * comes last, because it builds both documents from what the earlier calls gathered. The member
 * lists pages_ and thumbnails_ run in parallel, one entry per page in the order of the PageDone
 * calls. Files go through WriteWhole, which renames a complete temporary file into place.
 */
#include "batch/Report.h"

#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <utility>

#include "batch/FileList.h"
#include "batch/Platform.h"
#include "batch/ShownText.h"

namespace marvane {

namespace {

// The two tables go together by index: kSideNames[i] is the name of the bit kSideBits[i]. Their
// order is also the order in which sides appear in the JSON and in sentences.
constexpr const char* kSideNames[] = {"left", "top", "right", "bottom"};
constexpr unsigned kSideBits[] = {kGuardLeft, kGuardTop, kGuardRight, kGuardBottom};

// Colours of the rectangles drawn on a thumbnail; index.html's legend names them.
constexpr uint8_t kMeasuredColour[3] = {230, 30, 30};
constexpr uint8_t kWrittenColour[3] = {20, 110, 255};
constexpr uint8_t kPaperColour[3] = {0, 170, 60};

// Names are written as Utf8Text gives them, so that the file is valid UTF-8 whatever bytes a
// name holds.
std::string JsonString(const std::string& text) {
    std::string out = "\"";
    for (const char c : Utf8Text(text)) {
        // Plain char may be signed. Without the cast, the bytes of a multi-byte UTF-8 character
        // would be negative, pass the test for control characters below and be escaped one by one.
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

// The order left, top, right, bottom is part of the report's format; the array has no keys to tell
// the numbers apart.
std::string JsonRect(const CropRect& rect) {
    std::ostringstream out;
    out << '[' << rect.left << ", " << rect.top << ", " << rect.right << ", " << rect.bottom << ']';
    return out.str();
}

// Makes text fit for an element's content or a double-quoted attribute; an apostrophe passes
// unchanged, so single-quoted attributes are not covered. ShownText comes first, so that whatever
// it returns is escaped too.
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

// The result is already markup: passing it through Html would turn the dash's entity into visible
// text.
std::string RectText(const CropRect& rect) {
    std::ostringstream out;
    out << rect.left << ", " << rect.top << " &ndash; " << rect.right << ", " << rect.bottom;
    return out.str();
}

// Joins names as a sentence does: left, top and bottom give "left, top and bottom", two names get
// only the "and", one stands alone, and an empty list gives an empty string.
std::string JoinSides(const std::vector<std::string>& sides) {
    std::string text;
    for (size_t i = 0; i < sides.size(); ++i) {
        if (i > 0) text += i + 1 == sides.size() ? " and " : ", ";
        text += sides[i];
    }
    return text;
}

// A thumbnail ready to be written: RGB bytes, or, for a page without colour, one byte per pixel
// into a palette of greys and the three outlines' colours, which makes a third of the data to
// compress.
struct Picture {
    uint32_t width = 0;
    uint32_t height = 0;
    bool indexed = false;
    // Rows from the top without padding: width * height bytes when indexed, three times as many
    // otherwise.
    std::vector<uint8_t> bytes;
};

// Greys and outline colours share one byte, so the greys have to stop at 252. Changing this number
// means moving the three indices below and keeping the total within 256.
constexpr uint8_t kGreyLevels = 253;  // palette entries 0 .. 252; then the three colours
constexpr uint8_t kPaperIndex = 253;
constexpr uint8_t kMeasuredIndex = 254;
constexpr uint8_t kWrittenIndex = 255;

// Takes the thumbnail by value because a coloured one gives up its pixel buffer to the picture
// instead of being copied again.
Picture ToPicture(Thumbnail thumb) {
    Picture picture;
    picture.width = thumb.width;
    picture.height = thumb.height;
    const size_t pixels = size_t{thumb.width} * thumb.height;
    bool grey = true;
    // Stops at the first pixel whose three channels differ, so a coloured page is usually
    // recognised early, while a grey one is read to its end.
    for (size_t i = 0; i < pixels && grey; ++i) {
        const uint8_t* p = thumb.rgb.data() + i * 3;
        grey = p[0] == p[1] && p[1] == p[2];
    }
    picture.indexed = grey;
    if (!grey) {
        picture.bytes = std::move(thumb.rgb);
        return picture;
    }
    picture.bytes.resize(pixels);
    for (size_t i = 0; i < pixels; ++i) {
        // Scales 0..255 to 0..252 with rounding: 255 gives (255 * 252 + 127) / 255 = 252 and 128
        // gives 126. No grey can therefore land on an index that belongs to an outline.
        picture.bytes[i] = static_cast<uint8_t>((thumb.rgb[i * 3] * (kGreyLevels - 1) + 127) / 255);
    }
    return picture;
}

// Draws rect's outline, in page coordinates, on the picture; every other few pixels only when
// dashed, so that a line drawn before shows through.
void DrawRect(Picture& picture, uint32_t pageWidth, uint32_t pageHeight, const CropRect& rect,
              const uint8_t colour[3], uint8_t index, bool dashed) {
    // A page size of zero would leave the scales below without a meaning, and a picture of no
    // width has no last column to clamp to.
    if (picture.width == 0 || pageWidth == 0 || pageHeight == 0) return;
    const double sx = double(picture.width) / pageWidth;
    const double sy = double(picture.height) / pageHeight;
    // Pins a position to 0 .. size - 1, so a rectangle that reaches past the page is drawn along
    // the picture's edge and does not index outside its bytes. The size must not be zero, since
    // size - 1 is unsigned.
    const auto clampTo = [](double v, uint32_t size) {
        return static_cast<uint32_t>(std::min<double>(std::max(0.0, v), size - 1));
    };
    const uint32_t x0 = clampTo(std::floor(rect.left * sx), picture.width);
    // The right and bottom edges are taken as exclusive, hence the - 1. With a page 2000 wide and
    // a picture 200 wide, left 105 and right 1895 become 10.5 and 189.5, and the columns drawn run
    // from 10 to 189.
    const uint32_t x1 = clampTo(std::ceil(rect.right * sx) - 1, picture.width);
    const uint32_t y0 = clampTo(std::floor(rect.top * sy), picture.height);
    const uint32_t y1 = clampTo(std::ceil(rect.bottom * sy) - 1, picture.height);
    const auto put = [&](uint32_t x, uint32_t y) {
        // Gives dashes of three pixels along rows and columns alike: where x + y is 0 to 2 the
        // pixel is drawn, where it is 3 to 5 it is left as it was, and so on.
        if (dashed && ((x + y) / 3) % 2 == 1) return;
        const size_t at = size_t{y} * picture.width + x;
        if (picture.indexed) {
            // Only one of index and colour is used, depending on the kind of picture, so a caller
            // must pass a pair that stands for the same colour in the palette of EncodePng.
            picture.bytes[at] = index;
            return;
        }
        for (int c = 0; c < 3; ++c) picture.bytes[at * 3 + c] = colour[c];
    };
    // Two pixels wide, inward, so that an edge at the page's border stays visible.
    for (uint32_t w = 0; w < 2; ++w) {
        for (uint32_t x = x0; x <= x1; ++x) {
            put(x, std::min(y0 + w, y1));
            // The coordinates are unsigned: at y1 = 0 the second line would wrap round to a huge
            // row without the test. The maximum keeps a rectangle one pixel high from growing past
            // its top.
            put(x, y1 >= w ? std::max(y1 - w, y0) : y0);
        }
        for (uint32_t y = y0; y <= y1; ++y) {
            put(std::min(x0 + w, x1), y);
            put(x1 >= w ? std::max(x1 - w, x0) : x0, y);
        }
    }
}

// The picture as a PNG file's bytes; empty when it cannot be encoded.
std::vector<uint8_t> EncodePng(const Picture& picture) {
    // libpng's simplified interface expects the structure zeroed, with the version filled in,
    // before anything else is done with it.
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = picture.width;
    image.height = picture.height;
    // A thumbnail is small and made once per page of a run: speed counts more than size.
    image.flags = PNG_IMAGE_FLAG_FAST;
    uint8_t palette[256 * 3];
    if (picture.indexed) {
        image.format = PNG_FORMAT_RGB_COLORMAP;
        image.colormap_entries = 256;
        // The inverse of the scaling in ToPicture, rounded as well: index 126 gives (126 * 255 +
        // 126) / 252 = 128, and index 252 gives 255, so white paper stays white.
        for (unsigned i = 0; i < kGreyLevels; ++i) {
            const auto grey =
                static_cast<uint8_t>((i * 255 + (kGreyLevels - 1) / 2) / (kGreyLevels - 1));
            palette[i * 3] = palette[i * 3 + 1] = palette[i * 3 + 2] = grey;
        }
        // Each palette entry takes three bytes, so an index is multiplied by 3 to find its place.
        // These entries have to match the indices that DrawRect puts into the picture.
        std::copy_n(kPaperColour, 3, palette + kPaperIndex * 3);
        std::copy_n(kMeasuredColour, 3, palette + kMeasuredIndex * 3);
        std::copy_n(kWrittenColour, 3, palette + kWrittenIndex * 3);
    } else {
        image.format = PNG_FORMAT_RGB;
    }
    // An indexed row has one byte per pixel, an RGB row three; a positive stride tells libpng that
    // the first row is the top one.
    const auto stride = static_cast<png_int_32>(picture.width * (picture.indexed ? 1 : 3));
    // The macro gives an upper bound for the encoded size, so one call is enough. On entry size is
    // the room in the buffer, afterwards the bytes really used, to which the vector is cut.
    std::vector<uint8_t> png(PNG_IMAGE_PNG_SIZE_MAX(image));
    png_alloc_size_t size = png.size();
    const int encoded =
        png_image_write_to_memory(&image, png.data(), &size, 0, picture.bytes.data(), stride,
                                  picture.indexed ? palette : nullptr);
    png_image_free(&image);
    png.resize(encoded ? size : 0);
    return png;
}

// Writes the file whole or not at all, as outputs are written: into a temporary file beside it
// that is renamed into place once complete. On a full disk the file keeps what it held before.
bool WriteWhole(const std::string& path, const char* bytes, size_t size) {
    // A path without a slash works too: npos + 1 wraps to 0, so the folder part is empty and the
    // whole path is the name.
    const size_t cut = path.find_last_of('/');
    const std::string aside = path.substr(0, cut + 1) + TemporaryOutputName(path.substr(cut + 1));
    std::ofstream out(platform::PathOf(aside), std::ios::binary | std::ios::trunc);
    out.write(bytes, static_cast<std::streamsize>(size));
    // Closing comes before the test because buffered bytes may reach the disk only now, and a full
    // disk shows only then. A file that could not be opened also ends up in the failed state, so
    // this one test covers opening, writing and closing.
    out.close();
    std::error_code error;
    if (!out.fail()) {
        std::filesystem::rename(platform::PathOf(aside), platform::PathOf(path), error);
        if (!error) return true;
    }
    // Reached when the writing or the renaming failed. The error of the removal is ignored, as the
    // answer is false either way.
    std::filesystem::remove(platform::PathOf(aside), error);
    return false;
}

bool WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    return WriteWhole(path, reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

bool WriteText(const std::string& path, const std::string& text) {
    return WriteWhole(path, text.data(), text.size());
}

// The class names are the ones Write puts into its markup; a rule renamed here without its
// counterpart there simply stops applying.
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
.page img { display: block; width: 200px; border: 1px solid #888; background: #eee; }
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

// Takes any mask made of the four side bits, not only guarded sides: the border's sides and the
// sides moved to the JPEG grid are named through it as well. A mask of 0 gives an empty list.
std::vector<std::string> GuardedSideNames(unsigned guardedSides) {
    std::vector<std::string> names;
    for (size_t i = 0; i < 4; ++i) {
        if (guardedSides & kSideBits[i]) names.emplace_back(kSideNames[i]);
    }
    return names;
}

// Pages count from 0 in the record and from 1 for the reader: page 0 of a.tif with its left and
// top sides guarded gives "a.tif page 1: left and top kept, ...". Meant for a page with at least
// one guarded side, as the sentence has no subject otherwise.
std::string GuardWarning(const PageRecord& page) {
    return page.input + " page " + std::to_string(page.page + 1) + ": " +
           JoinSides(GuardedSideNames(page.decision.guardedSides)) +
           " kept, the measured cut would remove page content";
}

namespace {

std::string JsonSides(unsigned sideBits) {
    std::string json = "[";
    const std::vector<std::string> sides = GuardedSideNames(sideBits);
    // The names come from the fixed table above and need no escaping. Left and top give ["left",
    // "top"]; no sides give [].
    for (size_t s = 0; s < sides.size(); ++s) json += (s ? ", \"" : "\"") + sides[s] + "\"";
    return json + "]";
}

}  // namespace

// The "page" number counts from 0 here, unlike in index.html. "measured" and "paper" are present
// but null when there is nothing to tell, whereas "grid" and "reencoded" are left out altogether.
// An empty list of pages still gives a valid document, which Prepare relies on.
std::string ReportJson(const std::vector<PageRecord>& pages) {
    std::string json = "{\"pages\": [";
    for (size_t i = 0; i < pages.size(); ++i) {
        const PageRecord& page = pages[i];
        json += i == 0 ? "\n  " : ",\n  ";
        json += "{\"input\": " + JsonString(page.input);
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
        // The border's sides count only when a border was found; otherwise the list is empty, to
        // go with the null paper.
        json += ", \"border\": " + JsonSides(border.found ? border.sides : 0u);
        // An empty "grid" list therefore says that blocks were copied without moving a side, which
        // differs from the key being absent.
        if (page.jpegBlocks) json += ", \"grid\": " + JsonSides(page.gridSides);
        if (!page.jpegReencoded.empty())
            json += ", \"reencoded\": " + JsonString(page.jpegReencoded);
        json += "}";
    }
    json += pages.empty() ? "]}\n" : "\n]}\n";
    return json;
}

ReviewReport::ReviewReport(std::string folder) : folder_(std::move(folder)) {
    // The other methods append file names directly to the folder. An empty folder stays empty,
    // because a slash alone would turn the relative paths into paths at the file system's root.
    if (!folder_.empty() && folder_.back() != '/') folder_ += '/';
}

bool ReviewReport::Prepare() {
    CreateFolderPath(folder_, false);
    // Writing the empty report now shows at the start whether the folder can be written to, and it
    // replaces the report.json of an earlier run.
    return WriteText(folder_ + "report.json", ReportJson({}));
}

std::string ReviewReport::IndexPath() const { return folder_ + "index.html"; }

// Draws on a copy, so the page's own thumbnail stays without outlines. An empty result means
// either that the page has no thumbnail or that encoding failed; PageDone tells the two apart by
// the thumbnail's width.
std::vector<uint8_t> ReviewThumbnailPng(const PageRecord& page) {
    if (page.thumbnail.width == 0) return {};
    // The paper's outline as the border model found it, the written rectangle solid over it,
    // the measured one dashed over both: where they are the same the colours show along the one
    // line.
    Picture picture = ToPicture(page.thumbnail);
    if (page.decision.border.found) {
        DrawRect(picture, page.width, page.height, page.decision.border.paper, kPaperColour,
                 kPaperIndex, false);
    }
    DrawRect(picture, page.width, page.height, page.decision.written, kWrittenColour, kWrittenIndex,
             false);
    if (page.decision.measured) {
        DrawRect(picture, page.width, page.height, *page.decision.measured, kMeasuredColour,
                 kMeasuredIndex, true);
    }
    return EncodePng(picture);
}

// Works on the given page alone and touches no member, so pages can be prepared on several threads
// at once. PageDone changes members without a lock and has to be called for one page at a time.
void ReviewReport::PagePrepared(PageRecord& page) { page.thumbnailPng = ReviewThumbnailPng(page); }

void ReviewReport::PageDone(const PageRecord& page) {
    // Copied field by field to leave out the thumbnail's pixels and its PNG, which would otherwise
    // stay in memory for each page until the end of the run. A new field that Write or ReportJson
    // reads has to be copied here too.
    PageRecord facts;
    facts.input = page.input;
    facts.output = page.output;
    facts.page = page.page;
    facts.width = page.width;
    facts.height = page.height;
    facts.writtenWidth = page.writtenWidth;
    facts.writtenHeight = page.writtenHeight;
    facts.decision = page.decision;
    facts.jpegBlocks = page.jpegBlocks;
    facts.gridSides = page.gridSides;
    facts.jpegReencoded = page.jpegReencoded;
    if (facts.decision.guardedSides != 0) ++guarded_;
    // Uses the picture PagePrepared made; when there is none, it is drawn and encoded here.
    const std::vector<uint8_t> png =
        page.thumbnailPng.empty() ? ReviewThumbnailPng(page) : page.thumbnailPng;
    std::string name;
    if (!png.empty()) {
        if (pages_.empty()) CreateFolderPath(folder_ + "thumbs/", false);
        char file[32];
        // Numbered by the page's place in the whole run, not within its file, so pages of
        // different inputs do not collide: the first picture of a run that starts with one is
        // thumbs/p000001.png.
        std::snprintf(file, sizeof file, "thumbs/p%06zu.png", pages_.size() + 1);
        name = file;
        if (!WriteBytes(folder_ + name, png)) {
            // Only the first path that fails is kept; later ones are merely counted, and Write
            // adds their number to the message.
            if (thumbnailsFailed_++ == 0) thumbnailError_ = folder_ + name;
            std::error_code ignored;
            std::filesystem::remove(folder_ + name, ignored);  // an earlier run's picture
            name.clear();
        }
    } else if (page.thumbnail.width > 0 && thumbnailError_.empty()) {
        // The page had a thumbnail but no PNG came of it. A page that never had a thumbnail is no
        // failure and leaves no message.
        thumbnailError_ = "a thumbnail could not be encoded";
    }
    // Both lists grow on every call, with an empty name for a page without a picture; Write looks
    // up a page and its picture by the same index.
    pages_.push_back(std::move(facts));
    thumbnails_.push_back(std::move(name));
}

// Has to come before Write to have an effect. The notices and problems appear in index.html only;
// report.json holds nothing but pages.
void ReviewReport::SetRunEnd(std::vector<std::string> notices, std::vector<RunProblem> problems) {
    endNotices_ = std::move(notices);
    problems_ = std::move(problems);
}

bool ReviewReport::Write(std::string& error) {
    CreateFolderPath(folder_, false);
    std::set<std::string> files;
    // The set keeps each input name once, so its size is the number of files, however many pages
    // each one has.
    for (const PageRecord& page : pages_) files.insert(page.input);

    std::ostringstream html;
    html << "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
         << "<title>Border removal review: " << pages_.size() << " pages</title>\n<style>" << kStyle
         << "</style>\n</head>\n<body>\n<h1>Border removal review</h1>\n";
    html << "<p class=\"counts\"><b>" << pages_.size() << "</b> page"
         << (pages_.size() == 1 ? "" : "s") << " in <b>" << files.size() << "</b> file"
         << (files.size() == 1 ? "" : "s") << "; <b class=\"guarded-count\">" << guarded_
         << "</b> guarded (a side kept "
         << "because the measured cut would remove page content)</p>\n";
    // The colours come from the constants the outlines are drawn with, so legend and pictures
    // agree. The int casts matter: a stream would print a uint8_t as a character, not as a number.
    html << "<p class=\"legend\"><span><i class=\"swatch\" style=\"background:rgb("
         << int(kMeasuredColour[0]) << ',' << int(kMeasuredColour[1]) << ','
         << int(kMeasuredColour[2])
         << ")\"></i>measured crop (dashed)</span><span><i class=\"swatch\" style=\"background:rgb("
         << int(kWrittenColour[0]) << ',' << int(kWrittenColour[1]) << ',' << int(kWrittenColour[2])
         << ")\"></i>written crop</span><span><i class=\"swatch\" style=\"background:rgb("
         << int(kPaperColour[0]) << ',' << int(kPaperColour[1]) << ',' << int(kPaperColour[2])
         << ")\"></i>paper as found (the border lies outside it)</span></p>\n";
    for (const std::string& notice : endNotices_) {
        html << "<p class=\"ended\">" << Html(notice) << "</p>\n";
    }
    if (!problems_.empty()) {
        html << "<h2>Problems (" << problems_.size() << ")</h2>\n<table class=\"problems\">\n";
        for (const RunProblem& problem : problems_) {
            // A negative page number marks a problem of the file as a whole and leaves the middle
            // cell empty; others are shown counting from 1.
            html << "<tr><td>" << Html(problem.file) << "</td><td>"
                 << (problem.page < 0 ? std::string() : "page " + std::to_string(problem.page + 1))
                 << "</td><td>" << Html(problem.reason) << "</td><td class=\"detail\">"
                 << Html(problem.detail) << "</td></tr>\n";
        }
        html << "</table>\n";
    }

    // Appends the card of page i to html. A guarded page gets two cards, one among the guarded
    // pages and one among all pages.
    const auto card = [&](size_t i) {
        const PageRecord& page = pages_[i];
        const bool guarded = page.decision.guardedSides != 0;
        html << "<div class=\"page" << (guarded ? " guarded" : "") << "\">";
        if (!thumbnails_[i].empty()) {
            // The name is relative to the folder that also holds index.html, so the report still
            // shows its pictures after the folder is moved.
            html << "<img src=\"" << thumbnails_[i] << "\" alt=\"page " << page.page + 1 << "\">";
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
        // The text is the reason and the flag in one: empty means that nothing was encoded again.
        if (!page.jpegReencoded.empty()) {
            html << "<div class=\"kept\">JPEG decoded and encoded again: "
                 << Html(page.jpegReencoded) << "</div>";
        }
        html << "<div class=\"none\">&rarr; " << Html(page.output) << "</div></div>\n";
    };
    html << "<h2>Guarded pages (" << guarded_ << ")</h2>\n<div class=\"pages\">\n";
    if (guarded_ == 0) html << "<p class=\"none\">None: every crop is as measured.</p>\n";
    for (size_t i = 0; i < pages_.size(); ++i) {
        if (pages_[i].decision.guardedSides != 0) card(i);
    }
    html << "</div>\n<h2>All pages (" << pages_.size() << ")</h2>\n<div class=\"pages\">\n";
    for (size_t i = 0; i < pages_.size(); ++i) card(i);
    html << "</div>\n<script>" << kScript << "</script>\n</body>\n</html>\n";

    // A file that cannot be written is not left from before either (the empty report.json of
    // Prepare, another run's page): what is there belongs to this run.
    std::vector<std::string> failed;
    // Both texts are complete before the first file is written, and a failure of one does not keep
    // the other from being written.
    for (const auto& [path, text] : {std::pair{folder_ + "report.json", ReportJson(pages_)},
                                     std::pair{IndexPath(), html.str()}}) {
        if (!WriteText(path, text)) {
            std::error_code ignored;
            std::filesystem::remove(path, ignored);
            failed.push_back(path);
        }
    }
    if (thumbnailsFailed_ > 1) {
        // With three failures the message becomes the first path followed by " and 2 more
        // thumbnails"; with two it ends in " and 1 more thumbnail".
        thumbnailError_ += " and " + std::to_string(thumbnailsFailed_ - 1) + " more thumbnail" +
                           (thumbnailsFailed_ == 2 ? "" : "s");
        // The count is now part of the message; setting it back to 1 keeps a second Write from
        // adding it again.
        thumbnailsFailed_ = 1;
    }
    // A thumbnail that failed makes the result false even when both documents were written.
    if (!thumbnailError_.empty()) failed.push_back(thumbnailError_);
    error.clear();
    for (const std::string& what : failed) error += (error.empty() ? "" : ", ") + what;
    return failed.empty();
}

}  // namespace marvane
