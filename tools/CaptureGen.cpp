// Captures as book scanners, microfilm readers and flatbeds take them: toned paper holding the
// text of a generated page, laid on a surround, with what lies beside real pages (a gutter and
// the facing page, a stack of page edges, an edge line, a banner), possibly a little skewed.
//
// Notes
//  1. The sheet's text comes from GeneratePage (a borderless page of the paper's size), so the
//     content rectangle is exactly the one that page reports; ink is then toned dark and the
//     paper light, both well clear of mid-grey, so the bilevel twin keeps the same marks.
//  2. Every pixel is computed on its own from its position: the sheet is mapped into the page
//     by an inverse rotation in 16.16 fixed point, tones carry grain from a hash of the
//     position and soft patches from a coarse lattice. All integer arithmetic (the rotation's
//     sine and cosine come from a short series in plain double operations, rounded once), so
//     a spec gives the same pixels everywhere.
//  3. Outward from the paper each side holds its segments in a fixed order (gutter shadow,
//     facing page, stack, edge line, surround) and a banner at the page's very edge; sides
//     across a corner meet in the surround.
//  4. A register's ruling and handwriting are drawn into the sheet's raster like the print, so
//     they are content by the same rule; a mask tells the ruling's pixels, which take their own
//     ink. A worn edge is a depth per position along each side, cut out of the sheet when its
//     pixels are mapped, so the paper's truth comes from the pixels as before.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <new>
#include <string>
#include <system_error>
#include <vector>

#include "tools/Random.h"
#include "tools/SampleGen.h"

namespace marvane::samples {
namespace {

constexpr int64_t kOne = 65536;  // 16.16 fixed point
// Sizes are drawn for resolutions in this range; others are drawn as its nearest end.
constexpr uint32_t kMinDpi = 50;
constexpr uint32_t kMaxDpi = 1200;

enum Index { L = 0, T = 1, R = 2, B = 3 };

struct Rgb {
    int r = 0;
    int g = 0;
    int b = 0;
};

Rgb Shift(Rgb c, int by) { return {c.r + by, c.g + by, c.b + by}; }

/// a + (b - a) * part / whole
Rgb Blend(Rgb a, Rgb b, int64_t part, int64_t whole) {
    if (whole <= 0) return b;
    part = std::clamp<int64_t>(part, 0, whole);
    auto mix = [&](int x, int y) { return static_cast<int>(x + (y - x) * part / whole); };
    return {mix(a.r, b.r), mix(a.g, b.g), mix(a.b, b.b)};
}

int Luma(Rgb c) { return (c.r * 299 + c.g * 587 + c.b * 114 + 500) / 1000; }

uint32_t Pack(Rgb c, bool grey) {
    c = {std::clamp(c.r, 0, 255), std::clamp(c.g, 0, 255), std::clamp(c.b, 0, 255)};
    if (grey) {
        const int l = Luma(c);
        c = {l, l, l};
    }
    return 0xFF000000u | static_cast<uint32_t>(c.b) << 16 | static_cast<uint32_t>(c.g) << 8 |
           static_cast<uint32_t>(c.r);
}

/// Independent streams per concern, so that tuning one never moves another.
enum class Stream : uint64_t {
    Layout = 11,
    Grain = 12,
    Patches = 13,
    Facing = 14,
    Banner = 15,
    Worn = 16,
    Ruling = 17,
    Hand = 18,
    Spread = 19,
};

uint64_t KeyOf(const CaptureSpec& spec, Stream stream) {
    uint64_t key = Mix(spec.seed ^ 0xC0A7u);
    key = Mix(key ^ (uint64_t{spec.paperWidth} << 32 | spec.paperHeight));
    key = Mix(key ^ spec.dpi);
    return Mix(key ^ static_cast<uint64_t>(stream) * 0xD6E8FEB86659FD93ull);
}

/// Grain: a value in [-amplitude, amplitude] that depends only on the position.
int Grain(uint64_t key, int64_t x, int64_t y, int amplitude) {
    if (amplitude <= 0) return 0;
    const uint64_t h = Mix(key ^ (static_cast<uint64_t>(x) << 32 | static_cast<uint64_t>(y)));
    // The top 32 bits scaled to the range: no division in the innermost loop.
    return static_cast<int>((h >> 32) * static_cast<uint64_t>(2 * amplitude + 1) >> 32) - amplitude;
}

/// Soft patches: random values on a coarse lattice, interpolated between its points. The
/// lattice's cells are a power of two wide, so that the innermost loop only shifts and masks.
class Patches {
public:
    Patches() = default;
    Patches(uint64_t key, int64_t width, int64_t height, int64_t cell, int amplitude) {
        while (int64_t{2} << shift_ <= cell) ++shift_;
        cols_ = (width >> shift_) + 2;
        const int64_t rows = (height >> shift_) + 2;
        Rng rng(key);
        values_.resize(static_cast<size_t>(cols_ * rows));
        for (int& v : values_) v = static_cast<int>(rng.Range(-amplitude, amplitude));
    }

    int At(int64_t x, int64_t y) const {
        if (values_.empty()) return 0;
        const int64_t cell = int64_t{1} << shift_;
        const int64_t fx = x & (cell - 1);
        const int64_t fy = y & (cell - 1);
        const int* v = values_.data() + (y >> shift_) * cols_ + (x >> shift_);
        const int64_t sum = v[0] * (cell - fx) * (cell - fy) + v[1] * fx * (cell - fy) +
                            v[cols_] * (cell - fx) * fy + v[cols_ + 1] * fx * fy;
        return static_cast<int>(sum >> (2 * shift_));
    }

private:
    int shift_ = 1;
    int64_t cols_ = 0;
    std::vector<int> values_;
};

Rgb SurroundTone(Surround s) {
    switch (s) {
        case Surround::None:
        case Surround::Black:
            return {14, 14, 16};
        case Surround::MidGrey:
            return {96, 96, 96};
        case Surround::Brown:
            return {92, 62, 38};
        case Surround::DarkBlue:
            return {22, 34, 78};
        case Surround::DarkGreen:
            return {28, 66, 44};
        case Surround::PaleGrey:
            return {122, 122, 120};
    }
    return {14, 14, 16};
}

Rgb PaperColour(PaperTone p) {
    switch (p) {
        case PaperTone::White:
            return {244, 244, 241};
        case PaperTone::OffWhite:
            return {236, 232, 222};
        case PaperTone::Cream:
            return {238, 226, 198};
        case PaperTone::Tan:
            // Luma 212: at the sheet's edge, where it lifts off the glass, still above 180.
            return {232, 211, 170};
    }
    return {236, 232, 222};
}

constexpr Rgb kInk = {36, 33, 31};
// Faded iron-gall ink, as light as ink may be and stay well below mid-grey: luma 97.
constexpr Rgb kHandInk = {124, 90, 58};
// A register's printed ruling.
constexpr Rgb kRuleInk = {38, 48, 92};

/// a / b rounded down, for any sign of a (b > 0).
int64_t FloorDiv(int64_t a, int64_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

/// A square pen drawing black into a sheet's raster, optionally marking what it draws in a
/// mask of the same size, and keeping the bounds of all it drew.
class Pen {
public:
    Pen(PageRaster& sheet, int64_t thickness, std::vector<uint8_t>* mask = nullptr)
        : sheet_(sheet), t_(std::max<int64_t>(thickness, 1)), mask_(mask) {}

    /// Fills [x0, x1) x [y0, y1), clipped to the sheet.
    void Box(int64_t x0, int64_t y0, int64_t x1, int64_t y1) {
        const auto w = static_cast<int64_t>(sheet_.width);
        const auto h = static_cast<int64_t>(sheet_.height);
        x0 = std::max<int64_t>(x0, 0);
        y0 = std::max<int64_t>(y0, 0);
        x1 = std::min(x1, w);
        y1 = std::min(y1, h);
        if (x0 >= x1 || y0 >= y1) return;
        for (int64_t y = y0; y < y1; ++y) {
            for (int64_t x = x0; x < x1; ++x) {
                const auto at = static_cast<size_t>(y * w + x);
                sheet_.pixels[at] = 0xFF000000u;
                if (mask_) (*mask_)[at] = 1;
            }
        }
        if (right_ == 0) {
            left_ = x0, top_ = y0, right_ = x1, bottom_ = y1;
            return;
        }
        left_ = std::min(left_, x0);
        top_ = std::min(top_, y0);
        right_ = std::max(right_, x1);
        bottom_ = std::max(bottom_, y1);
    }

    /// The pen set down with its centre at (x, y).
    void Dot(int64_t x, int64_t y) {
        Box(x - t_ / 2, y - t_ / 2, x - t_ / 2 + t_, y - t_ / 2 + t_);
    }

    /// A quadratic curve from (x0, y0) to (x1, y1) drawn towards (cx, cy), at steps of at most
    /// a pixel: the control polygon is at least as long as the curve.
    void Curve(int64_t x0, int64_t y0, int64_t cx, int64_t cy, int64_t x1, int64_t y1) {
        const int64_t n = std::max<int64_t>(
            std::abs(cx - x0) + std::abs(cy - y0) + std::abs(x1 - cx) + std::abs(y1 - cy), 1);
        const int64_t nn = n * n;
        for (int64_t k = 0; k <= n; ++k) {
            const int64_t a = (n - k) * (n - k), b = 2 * k * (n - k), c = k * k;
            Dot(FloorDiv(a * x0 + b * cx + c * x1 + nn / 2, nn),
                FloorDiv(a * y0 + b * cy + c * y1 + nn / 2, nn));
        }
    }

    /// What it drew, half-open; all zero when nothing.
    PaperBounds Bounds() const {
        return {static_cast<uint32_t>(left_), static_cast<uint32_t>(top_),
                static_cast<uint32_t>(right_), static_cast<uint32_t>(bottom_)};
    }

private:
    PageRaster& sheet_;
    int64_t t_;
    std::vector<uint8_t>* mask_;
    int64_t left_ = 0, top_ = 0, right_ = 0, bottom_ = 0;
};

/// The smallest box holding both, either of which may be empty (all zero).
PaperBounds Union(const PaperBounds& a, const PaperBounds& b) {
    if (a.right == 0) return b;
    if (b.right == 0) return a;
    return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
            std::max(a.bottom, b.bottom)};
}

/// A register's ruling on the sheet, every pixel of it marked in mask: a frame (sometimes
/// doubled) a little inside the sheet's edge, a head rule under a band for the column titles,
/// column rules down the frame and row rules at the pitch of the entries. Nothing on a sheet
/// less than an inch and a half either way.
PaperBounds DrawRuling(PageRaster& sheet, std::vector<uint8_t>& mask, int64_t dpi, Rng& rng) {
    const auto w = static_cast<int64_t>(sheet.width);
    const auto h = static_cast<int64_t>(sheet.height);
    if (w < dpi * 3 / 2 || h < dpi * 3 / 2) return {};
    const int64_t inset = std::max<int64_t>(dpi * rng.Range(6, 15) / 100, 2);
    const int64_t frame = std::max<int64_t>(dpi * rng.Range(1, 2) / 100, 1);
    const int64_t thin = std::max<int64_t>(dpi / 200, 1);
    const int64_t x0 = inset, y0 = inset, x1 = w - inset, y1 = h - inset;
    Pen pen(sheet, 1, &mask);
    const auto ring = [&](int64_t l, int64_t t, int64_t r, int64_t b, int64_t width) {
        pen.Box(l, t, r, t + width);
        pen.Box(l, b - width, r, b);
        pen.Box(l, t, l + width, b);
        pen.Box(r - width, t, r, b);
    };
    ring(x0, y0, x1, y1, frame);
    if (rng.Percent(50)) {
        const int64_t in = frame + std::max<int64_t>(dpi / 50, 2);
        ring(x0 + in, y0 + in, x1 - in, y1 - in, thin);
    }
    const int64_t head = y0 + dpi * rng.Range(35, 60) / 100;
    pen.Box(x0, head, x1, head + frame);
    const int64_t pitch = std::max<int64_t>(dpi * rng.Range(24, 34) / 100, 3);
    for (int64_t y = head + pitch; y + pitch / 2 < y1; y += pitch) pen.Box(x0, y, x1, y + thin);
    // Columns of random widths, the first a narrow one for the entry's number or date.
    const int64_t columns = rng.Range(3, 6);
    std::vector<int64_t> weight(static_cast<size_t>(columns));
    int64_t total = 0;
    for (int64_t k = 0; k < columns; ++k) {
        weight[static_cast<size_t>(k)] = k == 0 ? 1 : rng.Range(2, 5);
        total += weight[static_cast<size_t>(k)];
    }
    int64_t sum = 0;
    for (int64_t k = 0; k + 1 < columns; ++k) {
        sum += weight[static_cast<size_t>(k)];
        const int64_t x = x0 + (x1 - x0) * sum / total;
        pen.Box(x, y0, x + thin, y1);
    }
    return pen.Bounds();
}

/// Lines of joined-up handwriting on a blank sheet: words of arches, tall strokes, loops below
/// the line, dotted and crossed strokes, slanted, on a baseline that wanders a little, in
/// paragraphs with indented first lines. Nothing on a sheet too small for a few words.
PaperBounds WriteHand(PageRaster& sheet, int64_t dpi, Rng& rng) {
    const auto w = static_cast<int64_t>(sheet.width);
    const auto h = static_cast<int64_t>(sheet.height);
    const int64_t left = dpi * rng.Range(60, 100) / 100;
    const int64_t right = w - dpi * rng.Range(40, 70) / 100;
    const int64_t top = dpi * rng.Range(60, 100) / 100;
    const int64_t bottom = h - dpi * rng.Range(60, 90) / 100;
    const int64_t pitch = std::max<int64_t>(dpi * rng.Range(26, 36) / 100, 6);
    const int64_t xh = std::max<int64_t>(pitch * rng.Range(22, 30) / 100, 2);
    const int64_t slant = rng.Range(15, 35);  // hundredths of a pixel to the right per pixel up
    const int64_t tallest = xh * 22 / 10;
    const int64_t deepest = xh * 12 / 10;
    Pen pen(sheet, dpi * rng.Range(6, 10) / 1000);
    if (right - left < 12 * xh || bottom - top < tallest + deepest + 2 * pitch) return {};

    int64_t base = 0;  // the line's baseline, for the slant
    const auto sx = [&](int64_t x, int64_t y) { return x + (base - y) * slant / 100; };
    const auto curve = [&](int64_t x0, int64_t y0, int64_t cx, int64_t cy, int64_t x1, int64_t y1) {
        pen.Curve(sx(x0, y0), y0, sx(cx, cy), cy, sx(x1, y1), y1);
    };
    // One letter from (x, base) along the baseline; returns its advance.
    const auto letter = [&](int64_t x) {
        const int64_t a = std::max<int64_t>(xh * rng.Range(70, 110) / 100, 2);
        const int64_t kind = rng.Range(0, 99);
        const int64_t b = base;
        if (kind < 40) {  // n, e, o: an arch
            const int64_t height = xh * rng.Range(80, 105) / 100;
            curve(x, b, x + a / 2, b - 2 * height, x + a, b);
            return a;
        }
        if (kind < 55) {  // m: two arches
            const int64_t half = std::max<int64_t>(a * 6 / 10, 1);
            curve(x, b, x + half / 2, b - 2 * xh, x + half, b);
            curve(x + half, b, x + half * 3 / 2, b - 2 * xh, x + 2 * half, b);
            return 2 * half;
        }
        if (kind < 70) {  // l, h, b: a tall stroke
            const int64_t ascender = xh * rng.Range(170, 220) / 100;
            curve(x, b, x + a / 2, b - 2 * ascender, x + a, b);
            return a;
        }
        if (kind < 82) {  // g, y, p: a loop below the line
            const int64_t descender = xh * rng.Range(80, 120) / 100;
            curve(x, b, x + a / 2, b - 2 * xh, x + a, b);
            curve(x + a, b, x + a * 3 / 2, b + 2 * descender, x + 2 * a, b);
            return 2 * a;
        }
        if (kind < 92) {  // i: a narrow stroke and its dot
            const int64_t narrow = std::max<int64_t>(a / 2, 1);
            curve(x, b, x + narrow / 2, b - 2 * xh, x + narrow, b);
            const int64_t dy = b - xh * 16 / 10;
            pen.Dot(sx(x + narrow / 2, dy), dy);
            pen.Dot(sx(x + narrow / 2, dy) + 1, dy);
            return narrow;
        }
        // t: a tall stroke and its cross bar
        const int64_t ascender = xh * rng.Range(150, 180) / 100;
        curve(x, b, x + a / 2, b - 2 * ascender, x + a, b);
        curve(x - a / 3, b - xh, x + a / 2, b - xh - xh / 8, x + a * 4 / 3, b - xh);
        return a;
    };

    int64_t wander = 0;
    int64_t linesLeft = 0;  // of the paragraph
    for (int64_t line = top + tallest; line + deepest <= bottom; line += pitch) {
        const bool first = linesLeft == 0;
        if (first) linesLeft = rng.Range(2, 9);
        --linesLeft;
        const int64_t start = left + (first ? xh * rng.Range(20, 50) / 10
                                            : rng.Range(0, std::max<int64_t>(xh / 2, 1)));
        const int64_t end = linesLeft == 0 ? left + (right - left) * rng.Range(25, 80) / 100
                                           : right - rng.Range(0, 3 * xh);
        // Words while a word of one letter still fits; a word stops at the line's end.
        for (int64_t x = start; x + 2 * xh <= end;) {
            wander = std::clamp<int64_t>(wander + rng.Range(-1, 1) * std::max<int64_t>(xh / 8, 1),
                                         -pitch / 10, pitch / 10);
            base = line + wander;
            const int64_t letters = rng.Range(1, 9);
            for (int64_t k = 0; k < letters && x < end; ++k) x += letter(x);
            x += xh * rng.Range(80, 150) / 100;
        }
    }
    return pen.Bounds();
}

/// How far a worn edge lies inside the sheet along one side: a slow waver with small tears,
/// never deeper than depth pixels.
std::vector<int32_t> WornEdge(int64_t length, int64_t depth, int64_t dpi, Rng& rng) {
    std::vector<int32_t> in(static_cast<size_t>(std::max<int64_t>(length, 0)), 0);
    const int64_t stride = std::max<int64_t>(dpi / 40, 1);
    int64_t walk = rng.Range(0, depth / 3);
    for (int64_t i = 0; i < length; ++i) {
        if (i % stride == 0) walk = std::clamp<int64_t>(walk + rng.Range(-1, 1), 0, depth / 2);
        in[static_cast<size_t>(i)] = static_cast<int32_t>(walk + rng.Range(0, 1));
    }
    const int64_t tears = 1 + length / (2 * dpi);
    for (int64_t k = 0; k < tears; ++k) {
        const int64_t centre = rng.Range(0, length - 1);
        const int64_t half =
            rng.Range(std::max<int64_t>(dpi / 40, 1), std::max<int64_t>(dpi / 10, 2));
        const int64_t deep = rng.Range(depth / 3, depth);
        for (int64_t i = std::max<int64_t>(centre - half, 0); i < std::min(centre + half, length);
             ++i) {
            const int64_t v = deep * (half - std::abs(i - centre)) / half;
            int32_t& at = in[static_cast<size_t>(i)];
            at = static_cast<int32_t>(std::max<int64_t>(at, v));
        }
    }
    for (int32_t& v : in) v = static_cast<int32_t>(std::min<int64_t>(v, depth));
    return in;
}

/// Light or dark text and a logo on a strip: a mask in strip coordinates, along the page's edge
/// and across the strip (0 at the page's edge).
class Label {
public:
    Label(int64_t along, int64_t across, Rng& rng)
        : along_(along), across_(across), mask_(static_cast<size_t>(along * across), 0) {
        const int64_t size = std::max<int64_t>(across * rng.Range(28, 40) / 100, 5);
        const int64_t stroke = std::max<int64_t>(size / 7, 1);
        const int64_t mid = across / 2;
        // The logo: a square ring.
        const int64_t logo = across * 3 / 5;
        const int64_t x0 = across / 2;
        Fill(x0, mid - logo / 2, x0 + logo, mid - logo / 2 + logo);
        Clear(x0 + 2 * stroke, mid - logo / 2 + 2 * stroke, x0 + logo - 2 * stroke,
              mid - logo / 2 + logo - 2 * stroke);
        // A line of words after it, over about half the strip.
        int64_t x = x0 + logo + size;
        const int64_t end = along * rng.Range(40, 70) / 100;
        while (x + size < end) {
            const int64_t glyphs = rng.Range(2, 8);
            for (int64_t i = 0; i < glyphs && x + size < end; ++i) {
                const uint64_t bits = rng.Next();
                const int64_t w = size * 3 / 4;
                Fill(x, mid - size / 2, x + stroke, mid + size / 2);  // stem
                if (bits & 1) Fill(x, mid - size / 2, x + w, mid - size / 2 + stroke);
                if (bits & 2) Fill(x, mid + size / 2 - stroke, x + w, mid + size / 2);
                if (bits & 4) Fill(x + w - stroke, mid - size / 2, x + w, mid + size / 2);
                x += w + stroke + 1;
            }
            x += size;
        }
    }

    bool At(int64_t along, int64_t across) const {
        return mask_[static_cast<size_t>(across * along_ + along)] != 0;
    }

private:
    void Set(int64_t a0, int64_t c0, int64_t a1, int64_t c1, uint8_t v) {
        for (int64_t c = std::max<int64_t>(c0, 0); c < std::min(c1, across_); ++c) {
            for (int64_t a = std::max<int64_t>(a0, 0); a < std::min(a1, along_); ++a) {
                mask_[static_cast<size_t>(c * along_ + a)] = v;
            }
        }
    }
    void Fill(int64_t a0, int64_t c0, int64_t a1, int64_t c1) { Set(a0, c0, a1, c1, 1); }
    void Clear(int64_t a0, int64_t c0, int64_t a1, int64_t c1) { Set(a0, c0, a1, c1, 0); }

    int64_t along_;
    int64_t across_;
    std::vector<uint8_t> mask_;
};

/// What lies beside the paper on one side, outward from it, in pixels.
struct SideLayout {
    int64_t fold = 0;            // gutter shadow
    int64_t facing = 0;          // sliver of the facing page
    std::vector<int64_t> stack;  // widths of the stack's lines, light and dark in turn
    std::vector<int> stackTone;  // each line's own shade
    std::vector<int64_t> stackStart, stackEnd;  // how far each line falls short of the ends
    int64_t stackWidth = 0;
    int64_t line = 0;      // edge line
    int64_t surround = 0;  // surround band
    int64_t banner = 0;    // at the page's edge
    Rgb stackLight, stackDark;

    int64_t Inner() const { return fold + facing + stackWidth + line; }
    int64_t Total() const { return Inner() + surround + banner; }
};

/// sin and cos of the skew in 16.16, from hundredths of a degree.
void Rotation(int32_t skew, int64_t& sin, int64_t& cos) {
    const double a = std::clamp(skew, -200, 200) * 3.14159265358979323846 / 18000.0;
    const double a2 = a * a;
    sin = std::llround((a - a * a2 / 6.0 + a * a2 * a2 / 120.0) * kOne);
    cos = std::llround((1.0 - a2 / 2.0 + a2 * a2 / 24.0) * kOne);
}

class Capture {
public:
    explicit Capture(const CaptureSpec& spec)
        : spec_(spec),
          grainKey_(KeyOf(spec, Stream::Grain)),
          paper_(PaperColour(spec.paper)),
          surround_(SurroundTone(spec.surround)),
          ink_(spec.handwritten ? kHandInk : kInk) {
        pw_ = spec.paperWidth;
        ph_ = spec.paperHeight;
        const uint32_t resolution = std::clamp<uint32_t>(spec.dpi, kMinDpi, kMaxDpi);
        const int64_t dpi = resolution;
        dpi_ = dpi;
        Rng rng(KeyOf(spec, Stream::Layout));

        PageSpec sheet;
        sheet.width = spec.paperWidth;
        sheet.height = spec.paperHeight;
        sheet.border = BorderShape::None;
        sheet.seed = spec.seed;
        sheet.dpi = resolution;
        sheet.picture = spec.picture;
        if (spec.handwritten) {
            sheet_.width = spec.paperWidth;
            sheet_.height = spec.paperHeight;
            sheet_.pixels.assign(size_t{sheet_.width} * sheet_.height, 0xFFFFFFFFu);
            Rng hand(KeyOf(spec, Stream::Hand));
            sheetTruth_.text = WriteHand(sheet_, dpi, hand);
        } else {
            sheet_ = GeneratePage(sheet, sheetTruth_);
        }
        if (spec.ruled) {
            ruling_.assign(sheet_.pixels.size(), 0);
            Rng ruling(KeyOf(spec, Stream::Ruling));
            sheetTruth_.text = Union(sheetTruth_.text, DrawRuling(sheet_, ruling_, dpi, ruling));
        }

        for (int s = 0; s < 4; ++s) {
            SideLayout& side = sides_[s];
            const Side bit = kSides[s];
            if (spec.gutter.Has(bit) && (s == L || s == R)) {
                side.fold = dpi * rng.Range(8, 20) / 100;
                side.facing = std::max<int64_t>(dpi * rng.Range(15, 45) / 100, 4);
            }
            if (spec.stack.Has(bit)) {
                const int64_t lines = 2 * rng.Range(3, 7);
                // The leaves lie unevenly: each line has its own shade and stops a little
                // short of the sheet's ends, by more the further out it lies.
                for (int64_t i = 0; i < lines; ++i) {
                    side.stack.push_back(std::max<int64_t>(dpi * rng.Range(2, 6) / 300, 1));
                    side.stackWidth += side.stack.back();
                    side.stackTone.push_back(static_cast<int>(rng.Range(-12, 12)));
                    side.stackStart.push_back(rng.Range(0, dpi * (i + 1) / 100));
                    side.stackEnd.push_back(rng.Range(0, dpi * (i + 1) / 100));
                }
                side.stackLight = Shift(paper_, -static_cast<int>(rng.Range(15, 50)));
                side.stackDark = Shift(paper_, -static_cast<int>(rng.Range(150, 190)));
            }
            if (spec.edgeLine.Has(bit)) {
                side.line = std::clamp<int64_t>(rng.Range(dpi / 60, dpi / 30), 2, 20);
            }
            if (spec.surround != Surround::None && spec.surroundSides.Has(bit)) {
                side.surround = std::max<int64_t>(dpi * rng.Range(15, 70) / 100, 4);
            }
            if (spec.banner.Has(bit))
                side.banner = std::max<int64_t>(dpi * rng.Range(25, 45) / 100, 8);
        }
        // A spread: the gutter between the pages is wide, and most of the facing page shows.
        Rng spread(KeyOf(spec, Stream::Spread));
        for (int s : {L, R}) {
            if (!spec.spread || sides_[s].facing == 0) continue;
            sides_[s].fold = std::max<int64_t>(dpi * spread.Range(15, 30) / 100, 2);
            sides_[s].facing = std::max<int64_t>(pw_ * spread.Range(45, 85) / 100, 4);
        }
        // A worn edge where the paper meets the surround directly; on a tiny sheet never more
        // than a quarter of the sheet deep, so that some paper stays.
        Rng worn(KeyOf(spec, Stream::Worn));
        for (int s = 0; s < 4; ++s) {
            if (!spec.ragged || sides_[s].Inner() != 0 || sides_[s].surround == 0) continue;
            const bool vertical = s == L || s == R;
            const int64_t depth =
                std::min(std::max<int64_t>(dpi / 10, 1), ((vertical ? pw_ : ph_) - 1) / 4);
            worn_[s] = WornEdge(vertical ? ph_ : pw_, depth, dpi, worn);
        }
        shadowWidth_ = std::max<int64_t>(dpi * rng.Range(8, 20) / 100, 2);
        bannerBase_ = spec.caption ? Rgb{206, 204, 198} : Rgb{18, 18, 24};
        bannerText_ = spec.caption ? Rgb{40, 38, 36} : Rgb{228, 228, 224};
        near_ = spec.surround == Surround::Black || spec.surround == Surround::None
                    ? Rgb{140, 140, 138}
                    : Rgb{surround_.r * 45 / 100, surround_.g * 45 / 100, surround_.b * 45 / 100};

        // The rotated sheet's bounding box, with a pixel to spare on every side.
        Rotation(spec.skew, sin_, cos_);
        const int64_t as = std::abs(sin_);
        bw_ = (pw_ * cos_ + ph_ * as + kOne - 1) / kOne + (spec.skew != 0 ? 2 : 0);
        bh_ = (pw_ * as + ph_ * cos_ + kOne - 1) / kOne + (spec.skew != 0 ? 2 : 0);
        x0_ = sides_[L].Total();
        y0_ = sides_[T].Total();
        width_ = x0_ + bw_ + sides_[R].Total();
        height_ = y0_ + bh_ + sides_[B].Total();

        const int64_t cell = std::max<int64_t>(dpi / 3, 8);
        if (spec.mottled) {
            patches_ = Patches(KeyOf(spec, Stream::Patches), width_, height_, cell, 14);
        }
        paperPatches_ = Patches(KeyOf(spec, Stream::Patches) ^ 1, width_, height_, cell, 5);

        // The facing pages: generated sheets four times the sliver's width (or, in a spread, as
        // wide as the paper), of which the sliver shows the part next to the gutter.
        for (int s : {L, R}) {
            if (sides_[s].facing == 0) continue;
            PageSpec facing;
            facing.width = static_cast<uint32_t>(spec.spread ? std::max(pw_, sides_[s].facing)
                                                             : 4 * sides_[s].facing);
            facing.height = static_cast<uint32_t>(bh_);
            facing.border = BorderShape::None;
            facing.seed = static_cast<uint32_t>(KeyOf(spec, Stream::Facing) + s);
            facing.dpi = resolution;
            facing_[s] = GeneratePage(facing);
        }
        Rng bannerRng(KeyOf(spec, Stream::Banner));
        for (int s = 0; s < 4; ++s) {
            if (sides_[s].banner == 0) continue;
            const int64_t along = s == L || s == R ? height_ : width_;
            labels_[s] = std::make_unique<Label>(along, sides_[s].banner, bannerRng);
        }
    }

    PageRaster Draw(CaptureTruth& truth) {
        PageRaster page;
        page.width = static_cast<uint32_t>(width_);
        page.height = static_cast<uint32_t>(height_);
        page.pixels.resize(static_cast<size_t>(width_ * height_));
        int64_t pl = width_, pt = height_, pr = 0, pb = 0;
        int64_t cl = width_, ct = height_, cr = 0, cb = 0;
        const PaperBounds& text = sheetTruth_.text;
        for (int64_t y = 0; y < height_; ++y) {
            uint32_t* row = page.pixels.data() + y * width_;
            for (int64_t x = 0; x < width_; ++x) {
                Rgb c;
                int64_t u = -1, v = -1;
                if (!Banner(x, y, c) && !Sheet(x, y, c, u, v)) c = Beside(x, y);
                row[x] = Pack(c, spec_.grey);
                if (u < 0) continue;
                pl = std::min(pl, x);
                pr = std::max(pr, x + 1);
                pt = std::min(pt, y);
                pb = std::max(pb, y + 1);
                if (IsBlack(sheet_.at(static_cast<uint32_t>(v), static_cast<uint32_t>(u))) &&
                    u >= text.left && u < text.right && v >= text.top && v < text.bottom) {
                    cl = std::min(cl, x);
                    cr = std::max(cr, x + 1);
                    ct = std::min(ct, y);
                    cb = std::max(cb, y + 1);
                }
            }
        }
        truth = CaptureTruth{};
        if (pr > pl) {
            truth.paper = {static_cast<uint32_t>(pl), static_cast<uint32_t>(pt),
                           static_cast<uint32_t>(pr), static_cast<uint32_t>(pb)};
            if (pl > 0) truth.borderSides.Add(Side::Left);
            if (pt > 0) truth.borderSides.Add(Side::Top);
            if (pr < width_) truth.borderSides.Add(Side::Right);
            if (pb < height_) truth.borderSides.Add(Side::Bottom);
        }
        if (cr > cl) {
            truth.content = {static_cast<uint32_t>(cl), static_cast<uint32_t>(ct),
                             static_cast<uint32_t>(cr), static_cast<uint32_t>(cb)};
        }
        return page;
    }

private:
    int G(int64_t x, int64_t y, int amplitude) const { return Grain(grainKey_, x, y, amplitude); }

    /// A banner's pixel when (x, y) lies in one.
    bool Banner(int64_t x, int64_t y, Rgb& c) const {
        const int64_t across[4] = {x, y, width_ - 1 - x, height_ - 1 - y};
        for (int s = 0; s < 4; ++s) {
            if (across[s] >= sides_[s].banner) continue;
            const int64_t along = s == L || s == R ? y : x;
            c = Shift(labels_[s]->At(along, across[s]) ? bannerText_ : bannerBase_, G(x, y, 5));
            return true;
        }
        return false;
    }

    /// The sheet's pixel when (x, y) lies on it; u, v are then its position on the sheet.
    bool Sheet(int64_t x, int64_t y, Rgb& c, int64_t& u, int64_t& v) const {
        if (x < x0_ || x >= x0_ + bw_ || y < y0_ || y >= y0_ + bh_) return false;
        // Pixel centres relative to the box's centre, in 16.16.
        const int64_t dx = (2 * (x - x0_) + 1 - bw_) * (kOne / 2);
        const int64_t dy = (2 * (y - y0_) + 1 - bh_) * (kOne / 2);
        const int64_t su = ((dx * cos_ + dy * sin_) >> 16) + pw_ * (kOne / 2);
        const int64_t sv = ((dy * cos_ - dx * sin_) >> 16) + ph_ * (kOne / 2);
        const int64_t pu = su >> 16;
        const int64_t pv = sv >> 16;
        if (pu < 0 || pu >= pw_ || pv < 0 || pv >= ph_) {
            // The surround in the corners the skewed sheet leaves.
            c = Surrounding(x, y, 0);
            return true;
        }
        // How far in the sheet's edge is worn on each side, at this place along it.
        const auto wornIn = [&](int s) -> int64_t {
            if (worn_[s].empty()) return 0;
            return worn_[s][static_cast<size_t>(s == L || s == R ? pv : pu)];
        };
        const int64_t fromLeft = pu - wornIn(L);
        const int64_t fromTop = pv - wornIn(T);
        const int64_t fromRight = pw_ - 1 - pu - wornIn(R);
        const int64_t fromBottom = ph_ - 1 - pv - wornIn(B);
        if (std::min({fromLeft, fromTop, fromRight, fromBottom}) < 0) {
            c = Surrounding(x, y, 0);
            return true;
        }
        u = pu;
        v = pv;
        if (IsBlack(sheet_.at(static_cast<uint32_t>(pv), static_cast<uint32_t>(pu)))) {
            const bool rule = !ruling_.empty() && ruling_[static_cast<size_t>(pv * pw_ + pu)] != 0;
            c = Shift(rule ? kRuleInk : ink_, G(x, y, 8));
            return true;
        }
        // A little darker towards the sheet's edges, where it lifts off the glass.
        const int64_t edge = std::min({fromLeft, fromTop, fromRight, fromBottom});
        const int64_t band = std::max<int64_t>(dpi_ / 10, 1);
        const int lift = edge < band ? static_cast<int>(20 * (band - edge) / band) : 0;
        c = Shift(paper_, G(x, y, 6) + paperPatches_.At(x, y) - lift);
        return true;
    }

    /// The surround at distance d outside whatever lies between it and the paper.
    Rgb Surrounding(int64_t x, int64_t y, int64_t d) const {
        Rgb base = surround_;
        if (spec_.shadow && d < shadowWidth_)
            base = Blend(surround_, near_, shadowWidth_ - d, shadowWidth_);
        Rgb c = Shift(base, G(x, y, 6) + patches_.At(x, y));
        // Dust on the glass: rare light specks.
        if (Grain(grainKey_ ^ 0xD057u, x, y, 4000) == 0) c = Shift(c, 120);
        return c;
    }

    /// Everything beside the sheet's box: the segments of a side, or the surround.
    Rgb Beside(int64_t x, int64_t y) const {
        const bool rows = y >= y0_ && y < y0_ + bh_;
        const bool cols = x >= x0_ && x < x0_ + bw_;
        int side = -1;
        int64_t d = 0;
        int64_t along = 0;
        if (rows && x < x0_) {
            side = L, d = x0_ - 1 - x, along = y - y0_;
        } else if (rows && x >= x0_ + bw_) {
            side = R, d = x - x0_ - bw_, along = y - y0_;
        } else if (cols && y < y0_) {
            side = T, d = y0_ - 1 - y, along = x - x0_;
        } else if (cols && y >= y0_ + bh_) {
            side = B, d = y - y0_ - bh_, along = x - x0_;
        }
        if (side < 0) {
            // A corner: the surround, at its distance from the nearest side's segments.
            const int64_t dx =
                x < x0_ ? x0_ - 1 - x - sides_[L].Inner() : x - x0_ - bw_ - sides_[R].Inner();
            const int64_t dy =
                y < y0_ ? y0_ - 1 - y - sides_[T].Inner() : y - y0_ - bh_ - sides_[B].Inner();
            return Surrounding(x, y, std::max<int64_t>({dx, dy, 0}));
        }
        const SideLayout& s = sides_[side];
        if (d < s.fold) {
            // Paper darkening into the fold, then opening up to the facing page.
            const int64_t turn = s.fold * 7 / 10;
            const Rgb fold = {30, 28, 25};
            const Rgb c = d < turn ? Blend(paper_, fold, d * d, turn * turn)
                                   : Blend(fold, Shift(paper_, -10), d - turn, s.fold - turn);
            return Shift(c, G(x, y, 5));
        }
        d -= s.fold;
        if (d < s.facing) {
            const PageRaster& f = facing_[side];
            const int64_t col = side == L ? f.width - 1 - d : d;
            const bool ink =
                IsBlack(f.at(static_cast<uint32_t>(along), static_cast<uint32_t>(col)));
            return Shift(ink ? kInk : Shift(paper_, -10), G(x, y, 6));
        }
        d -= s.facing;
        if (d < s.stackWidth) {
            const int64_t length = side == L || side == R ? bh_ : bw_;
            int64_t at = 0;
            for (size_t i = 0; i < s.stack.size(); ++i) {
                at += s.stack[i];
                if (d >= at) continue;
                if (along < s.stackStart[i] || along >= length - s.stackEnd[i]) {
                    return Surrounding(x, y, 0);
                }
                const Rgb tone = i % 2 == 0 ? s.stackLight : s.stackDark;
                return Shift(tone, s.stackTone[i] + G(x, y, 6));
            }
        }
        d -= s.stackWidth;
        if (d < s.line) return Shift({20, 20, 22}, G(x, y, 5));
        d -= s.line;
        return Surrounding(x, y, d);
    }

    const CaptureSpec& spec_;
    uint64_t grainKey_;
    Rgb paper_;
    Rgb surround_;
    Rgb ink_;
    Rgb near_;
    Rgb bannerBase_, bannerText_;
    int64_t pw_ = 0, ph_ = 0;  // sheet
    int64_t bw_ = 0, bh_ = 0;  // the rotated sheet's box
    int64_t x0_ = 0, y0_ = 0;  // where the box lies on the page
    int64_t width_ = 0, height_ = 0;
    int64_t sin_ = 0, cos_ = kOne;
    int64_t shadowWidth_ = 0;
    int64_t dpi_ = 0;
    std::array<SideLayout, 4> sides_;
    PageRaster sheet_;
    PageTruth sheetTruth_;
    std::vector<uint8_t> ruling_;               // the ruling's pixels on the sheet
    std::array<std::vector<int32_t>, 4> worn_;  // how far in each side's edge is worn
    std::array<PageRaster, 4> facing_;
    std::array<std::unique_ptr<Label>, 4> labels_;
    Patches patches_;
    Patches paperPatches_;
};

const char* SurroundName(Surround s) {
    switch (s) {
        case Surround::None:
            return "no surround";
        case Surround::Black:
            return "black surround";
        case Surround::MidGrey:
            return "mid-grey surround";
        case Surround::Brown:
            return "brown surround";
        case Surround::DarkBlue:
            return "dark blue surround";
        case Surround::DarkGreen:
            return "dark green surround";
        case Surround::PaleGrey:
            return "pale grey surround";
    }
    return "surround";
}

/// A short account of the capture for the truth file and the TIFF description.
std::string Describe(const CaptureSpec& s) {
    std::string text = std::to_string(s.dpi) + " dpi " + (s.grey ? "grey" : "colour") + ", " +
                       SurroundName(s.surround);
    if (s.surround != Surround::None && s.surroundSides != kAllSides) {
        text += " (" + SidesName(s.surroundSides) + ")";
    }
    if (s.mottled) text += ", mottled";
    if (s.shadow) text += ", soft shadow";
    auto feature = [&](const char* what, SideSet sides) {
        if (!sides.Empty()) text += std::string(", ") + what + " " + SidesName(sides);
    };
    feature(s.spread ? "gutter and wide facing page" : "gutter and facing page", s.gutter);
    feature("page stack", s.stack);
    feature("edge line", s.edgeLine);
    feature(s.caption ? "caption strip" : "banner", s.banner);
    if (s.skew != 0) {
        const int32_t a = std::abs(s.skew);
        text += std::string(", skewed ") + (s.skew < 0 ? "-" : "") + std::to_string(a / 100) + "." +
                std::to_string(a % 100 / 10) + std::to_string(a % 10) + " degrees";
    }
    if (s.picture && !s.handwritten) text += ", picture";
    if (s.paper == PaperTone::Tan) text += ", tan paper";
    if (s.ruled) text += ", ruled";
    if (s.handwritten) text += ", handwritten";
    if (s.ragged) text += ", worn edge";
    return text;
}

}  // namespace

std::string SidesName(SideSet sides) {
    std::string out;
    for (const Side side : kSides) {
        if (!sides.Has(side)) continue;
        if (!out.empty()) out += ",";
        out += SideName(side);
    }
    return out.empty() ? "none" : out;
}

PageRaster GenerateCapture(const CaptureSpec& spec, CaptureTruth& truth) {
    truth = CaptureTruth{};
    if (spec.paperWidth == 0 || spec.paperHeight == 0) return {};
    Capture capture(spec);
    return capture.Draw(truth);
}

PageRaster BilevelTwin(const PageRaster& page) {
    PageRaster out = page;
    for (uint32_t& p : out.pixels) {
        const int luma = Luma({static_cast<int>(p & 0xFF), static_cast<int>(p >> 8 & 0xFF),
                               static_cast<int>(p >> 16 & 0xFF)});
        p = luma < 128 ? 0xFF000000u : 0xFFFFFFFFu;
    }
    return out;
}

std::vector<CaptureSpec> CaptureKinds() {
    // A sheet of w x h hundredths of an inch at the given resolution.
    auto sheet = [](const char* name, uint32_t dpi, uint32_t w, uint32_t h, uint32_t seed) {
        CaptureSpec s;
        s.name = name;
        s.dpi = dpi;
        s.paperWidth = dpi * w / 100;
        s.paperHeight = dpi * h / 100;
        s.seed = seed;
        return s;
    };
    std::vector<CaptureSpec> kinds;
    auto add = [&](CaptureSpec s, auto&& tune) {
        tune(s);
        kinds.push_back(std::move(s));
    };
    using enum Surround;
    add(sheet("gen01-black-bed-300dpi", 300, 400, 600, 501), [](CaptureSpec& s) {
        s.mottled = true;
        s.paper = PaperTone::Cream;
    });
    add(sheet("gen02-grey-bed-shadow-200dpi", 200, 550, 850, 502), [](CaptureSpec& s) {
        s.surround = MidGrey;
        s.shadow = true;
        s.grey = true;
    });
    add(sheet("gen03-brown-bed-stack-300dpi", 300, 400, 600, 503), [](CaptureSpec& s) {
        s.surround = Brown;
        s.mottled = true;
        s.stack = kLeft;
        s.paper = PaperTone::Cream;
    });
    add(sheet("gen04-blue-bed-gutter-400dpi", 400, 350, 500, 504), [](CaptureSpec& s) {
        s.surround = DarkBlue;
        s.shadow = true;
        s.gutter = kRight;
        s.picture = true;
    });
    add(sheet("gen05-green-bed-skewed-150dpi", 150, 827, 1169, 505), [](CaptureSpec& s) {
        s.surround = DarkGreen;
        s.mottled = true;
        s.skew = 160;
        s.paper = PaperTone::White;
    });
    add(sheet("gen06-microfilm-banner-150dpi", 150, 850, 1100, 506), [](CaptureSpec& s) {
        s.grey = true;
        s.banner = kBottom;
    });
    add(sheet("gen07-caption-strip-200dpi", 200, 500, 800, 507), [](CaptureSpec& s) {
        s.surroundSides = kLeft | kTop | kRight;
        s.banner = kBottom;
        s.caption = true;
        s.paper = PaperTone::Cream;
    });
    add(sheet("gen08-edge-line-600dpi", 600, 250, 400, 508), [](CaptureSpec& s) {
        s.surround = None;
        s.edgeLine = kRight;
        s.paper = PaperTone::White;
        s.grey = true;
    });
    add(sheet("gen09-edge-line-100dpi", 100, 850, 1100, 509), [](CaptureSpec& s) {
        s.surround = None;
        s.edgeLine = kLeft;
    });
    add(sheet("gen10-stack-and-gutter-300dpi", 300, 400, 600, 510), [](CaptureSpec& s) {
        s.stack = kLeft;
        s.gutter = kRight;
        s.shadow = true;
        s.paper = PaperTone::Cream;
    });
    add(sheet("gen11-facing-page-200dpi", 200, 550, 850, 511), [](CaptureSpec& s) {
        s.surround = None;
        s.gutter = kLeft;
    });
    add(sheet("gen12-skewed-picture-100dpi", 100, 827, 1169, 512), [](CaptureSpec& s) {
        s.skew = -200;
        s.picture = true;
        s.grey = true;
    });
    add(sheet("gen13-banner-top-150dpi", 150, 850, 1100, 513), [](CaptureSpec& s) {
        s.surround = MidGrey;
        s.surroundSides = kLeft | kRight | kBottom;
        s.mottled = true;
        s.banner = kTop;
    });
    add(sheet("gen14-borderless-200dpi", 200, 550, 850, 514), [](CaptureSpec& s) {
        s.surround = None;
        s.paper = PaperTone::Cream;
    });
    add(sheet("gen15-stack-bottom-skewed-400dpi", 400, 350, 500, 515), [](CaptureSpec& s) {
        s.surround = Brown;
        s.stack = kBottom;
        s.skew = 90;
        s.shadow = true;
    });
    add(sheet("gen16-three-sides-and-line-100dpi", 100, 650, 1000, 516), [](CaptureSpec& s) {
        s.surroundSides = kLeft | kTop | kBottom;
        s.edgeLine = kRight;
        s.paper = PaperTone::Cream;
    });
    add(sheet("gen17-strip-banner-facing-page-150dpi", 150, 600, 900, 517), [](CaptureSpec& s) {
        s.surroundSides = kTop;
        s.banner = kBottom;
        s.gutter = kRight;
        s.grey = true;
        s.paper = PaperTone::White;
    });
    add(sheet("gen18-pale-grey-bed-200dpi", 200, 550, 850, 518), [](CaptureSpec& s) {
        s.surround = PaleGrey;
        s.mottled = true;
        s.grey = true;
    });
    add(sheet("gen19-microfilm-spread-150dpi", 150, 600, 900, 519), [](CaptureSpec& s) {
        s.grey = true;
        s.gutter = kRight;
        s.spread = true;
    });
    add(sheet("gen20-register-200dpi", 200, 550, 850, 521), [](CaptureSpec& s) {
        s.surroundSides = kLeft | kRight | kBottom;
        s.ruled = true;
    });
    add(sheet("gen21-manuscript-tan-brown-bed-300dpi", 300, 400, 600, 523), [](CaptureSpec& s) {
        s.surround = Brown;
        s.mottled = true;
        s.paper = PaperTone::Tan;
        s.handwritten = true;
        s.ragged = true;
    });
    add(sheet("gen22-manuscript-grey-bed-200dpi", 200, 550, 850, 524), [](CaptureSpec& s) {
        s.surround = MidGrey;
        s.paper = PaperTone::Cream;
        s.handwritten = true;
        s.ragged = true;
    });
    add(sheet("gen23-manuscript-100dpi", 100, 850, 1100, 529), [](CaptureSpec& s) {
        s.surround = Brown;
        s.paper = PaperTone::Cream;
        s.handwritten = true;
        s.ragged = true;
    });
    add(sheet("gen24-register-600dpi", 600, 250, 400, 528), [](CaptureSpec& s) {
        s.surround = Brown;
        s.ruled = true;
    });
    // Registers whose frame is ruled a few pixels inside the sheet's edge where no surround
    // shows: the frame is content, up to the page's edge.
    add(sheet("gen25-register-frame-at-edge-200dpi", 200, 550, 850, 601), [](CaptureSpec& s) {
        s.surroundSides = kRight | kBottom;
        s.paper = PaperTone::Cream;
        s.ruled = true;
    });
    add(sheet("gen26-register-frame-at-top-300dpi", 300, 550, 850, 601), [](CaptureSpec& s) {
        s.surroundSides = kLeft | kRight | kBottom;
        s.paper = PaperTone::Cream;
        s.ruled = true;
    });
    // At 100 dpi a cell is a tenth of an inch: the frame lies a cell from the bed, and on a page
    // crowded with ruling and print the largest blank region is one empty column.
    add(sheet("gen27-register-frame-near-bed-100dpi", 100, 550, 850, 600), [](CaptureSpec& s) {
        s.surround = Brown;
        s.ruled = true;
    });
    add(sheet("gen28-register-crowded-100dpi", 100, 550, 850, 601), [](CaptureSpec& s) {
        s.paper = PaperTone::Cream;
        s.ruled = true;
    });
    // Pages whose bilevel twin the measuring rules cut between the text and the page number
    // below it, which is too small a piece of ink for the content guard to keep on its own.
    add(sheet("gen30-page-number-grey-bed-200dpi", 200, 550, 850, 16604), [](CaptureSpec& s) {
        s.surround = MidGrey;
        s.shadow = true;
        s.grey = true;
    });
    add(sheet("gen31-page-number-three-sides-100dpi", 100, 650, 1000, 17010), [](CaptureSpec& s) {
        s.surroundSides = kLeft | kTop | kBottom;
        s.edgeLine = kRight;
        s.paper = PaperTone::Cream;
    });
    add(sheet("gen32-page-number-banner-150dpi", 150, 600, 900, 17027), [](CaptureSpec& s) {
        s.surroundSides = kTop;
        s.banner = kBottom;
        s.gutter = kRight;
        s.grey = true;
        s.paper = PaperTone::White;
    });
    // A doubled frame a cell inside the sheet's edge at 150 dpi.
    add(sheet("gen29-register-doubled-frame-150dpi", 150, 550, 850, 604),
        [](CaptureSpec& s) { s.ruled = true; });
    return kinds;
}

bool WriteCaptureSet(const std::string& folder, std::string* error) {
    namespace fs = std::filesystem;
    auto fail = [error](const std::string& message) {
        if (error) *error = message;
        return false;
    };
    if (folder.empty()) return fail("Cannot write the captures: no folder given");
    try {
        const fs::path root(folder);
        std::error_code ec;
        fs::create_directories(root, ec);
        if (ec) return fail("Cannot create the folder \"" + folder + "\": " + ec.message());
        std::string truth =
            "# Content boxes of generated captures, from the generator itself.\n"
            "# Box: [left, top, right, bottom) in page pixels, right and bottom exclusive: every "
            "mark of the page's content.\n"
            "# Not content: the surround, page stacks, gutter folds, the facing page, banners "
            "and caption strips, edge lines, dust specks.\n"
            "# The bilevel (_g4) and colour twins of a page have the same geometry and the "
            "same box.\n"
            "# border-sides: where a border lies; \"none\" when there is none.\n"
            "# name left top right bottom border-sides note\n";
        for (const CaptureSpec& spec : CaptureKinds()) {
            CaptureTruth t;
            const PageRaster page = GenerateCapture(spec, t);
            const std::string note = Describe(spec);
            const std::string description = "Marvane generated capture: " + note;
            const std::string base = (root / spec.name).string();
            if (!WriteTiff(base + ".tif", {page},
                           spec.grey ? SampleFormat::Grey8 : SampleFormat::Rgb8, {description},
                           {spec.dpi}, error) ||
                !WriteTiff(base + "_g4.tif", {BilevelTwin(page)}, SampleFormat::BilevelG4MinIsWhite,
                           {description + ", bilevel"}, {spec.dpi}, error)) {
                return false;
            }
            truth += spec.name + " " + std::to_string(t.content.left) + " " +
                     std::to_string(t.content.top) + " " + std::to_string(t.content.right) + " " +
                     std::to_string(t.content.bottom) + " " + SidesName(t.borderSides) + " " +
                     note + "\n";
        }
        const fs::path truthPath = root / "truth.txt";
        std::ofstream out(truthPath, std::ios::binary | std::ios::trunc);
        out << truth;
        out.close();
        if (!out) return fail("Cannot write the file \"" + truthPath.string() + "\"");
    } catch (const std::bad_alloc&) {
        return fail("Cannot write the captures into \"" + folder + "\": out of memory");
    }
    return true;
}

}  // namespace marvane::samples
