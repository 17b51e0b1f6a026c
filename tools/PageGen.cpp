// Page synthesis: white paper, text-like lines, speckle noise and a dark photocopy border.
//
// Notes
//  1. Everything is integer arithmetic driven by our own splitmix64 generator, so a spec gives
//     the same pixels on every compiler, standard library and CPU. Skew is a fixed-point slope.
//  2. The borders are shaped for the border engine: side borders are solid through the middle
//     half of the page and at least 30 columns wide, most of its 48-column side strips; the
//     paper is about 2040 rows tall and its bottom edge sits well above the page's last 64
//     rows with at least 80 dark rows below it, so the bottom line and the top line
//     (1994-2080 rows above it) are where the engine looks for them.
//  3. Text keeps 100+ pixels clear of the paper's edges so that the step from the border to
//     white paper stays clean in every row.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "tools/Random.h"
#include "tools/SampleGen.h"

namespace marvane::samples {
namespace {

constexpr uint32_t kBlack = 0xFF000000u;
constexpr uint32_t kWhite = 0xFFFFFFFFu;
constexpr int64_t kNominalWidth = 1700;
constexpr int64_t kNominalHeight = 2200;
constexpr int64_t kSlopeOne = 65536;  // fixed-point unit of the skew slope

/// Independent streams per concern, so that tuning the text never moves the border.
enum class Stream : uint64_t { Layout = 1, Text = 2, Noise = 3, Edges = 4, Picture = 5 };

Rng MakeRng(const PageSpec& spec, Stream stream) {
    uint64_t key = Mix(spec.seed);
    key = Mix(key ^ (static_cast<uint64_t>(spec.border) + 1) * 0x100000001B3ull);
    key = Mix(key ^ (static_cast<uint64_t>(spec.width) << 32 | spec.height));
    // Only specs that ask for more than the bundled set's pages mix these in, so that the
    // bundled pages stay as they are.
    if (spec.dpi != 200 || spec.picture) {
        key = Mix(key ^ (uint64_t{spec.dpi} << 1 | static_cast<uint64_t>(spec.picture)));
    }
    return Rng(Mix(key ^ static_cast<uint64_t>(stream) * 0xD6E8FEB86659FD93ull));
}

struct Geometry {
    int64_t width = 0;
    int64_t height = 0;
    // Border thickness on each side; 0 means the paper reaches that edge of the page.
    int64_t left = 0;
    int64_t right = 0;
    int64_t top = 0;
    int64_t bottom = 0;
    int64_t slope = 0;      // skew of the paper, kSlopeOne units per pixel
    int64_t wander = 0;     // slow wobble of the border's inner edge, at most this many pixels
    int64_t jitter = 0;     // row-to-row roughness of the inner edge
    int64_t lineGap = 0;    // white gap between the border and the thin line
    int64_t lineWidth = 0;  // thin line inside the border; 0 = none
};

int64_t ScaleX(const Geometry& g, int64_t v) { return v * g.width / kNominalWidth; }
int64_t ScaleY(const Geometry& g, int64_t v) { return v * g.height / kNominalHeight; }

/// Bottom border first, then a paper of about 2040 rows above it, the rest is top border.
void PlaceVertical(Geometry& g, Rng& rng, int64_t minTop, int64_t maxTop) {
    g.bottom = ScaleY(g, rng.Range(80, 140));
    const int64_t paper = ScaleY(g, rng.Range(2000, 2070));
    g.top = std::clamp(g.height - g.bottom - paper, ScaleY(g, minTop), ScaleY(g, maxTop));
}

Geometry MakeGeometry(const PageSpec& spec) {
    Geometry g;
    g.width = spec.width;
    g.height = spec.height;
    Rng rng = MakeRng(spec, Stream::Layout);
    switch (spec.border) {
        case BorderShape::FullFrame:
            g.left = ScaleX(g, rng.Range(40, 200));
            g.right = ScaleX(g, rng.Range(40, 200));
            PlaceVertical(g, rng, 30, 110);
            break;
        case BorderShape::TwoSides:
            // One side border plus the bottom: the page was laid into a corner of the glass.
            if (rng.Percent(50)) {
                g.left = ScaleX(g, rng.Range(50, 200));
            } else {
                g.right = ScaleX(g, rng.Range(50, 200));
            }
            g.bottom = ScaleY(g, rng.Range(80, 140));
            break;
        case BorderShape::ThinSideLines:
            g.left = ScaleX(g, rng.Range(30, 100));
            g.right = ScaleX(g, rng.Range(30, 100));
            PlaceVertical(g, rng, 30, 90);
            g.lineGap = rng.Range(3, 8);
            g.lineWidth = rng.Range(2, 4);
            break;
        case BorderShape::RaggedSkewed: {
            g.left = ScaleX(g, rng.Range(50, 180));
            g.right = ScaleX(g, rng.Range(50, 180));
            PlaceVertical(g, rng, 40, 110);
            // 0.15 to 0.6 degrees either way: tan(0.15 deg) * 65536 = 172, tan(0.6 deg) = 686.
            const int64_t slope = rng.Range(172, 686);
            g.slope = rng.Percent(50) ? slope : -slope;
            g.wander = rng.Range(2, 4);
            g.jitter = rng.Range(1, 2);
            break;
        }
        case BorderShape::None:
            break;
        case BorderShape::ThreeSides: {
            g.left = ScaleX(g, rng.Range(40, 200));
            g.right = ScaleX(g, rng.Range(40, 200));
            PlaceVertical(g, rng, 30, 110);
            // The sheet lay against one edge of the glass, or hung over it.
            int64_t* sides[] = {&g.left, &g.top, &g.right, &g.bottom};
            *sides[rng.Range(0, 3)] = 0;
            break;
        }
    }
    // Pages far from the nominal size must still leave some paper between the borders.
    if (g.left + g.right > g.width / 2) g.left = g.right = 0;
    if (g.top + g.bottom > g.height / 2) g.top = g.bottom = 0;
    return g;
}

/// Row and column bounds of the paper after skew and wobble: the border covers columns below
/// leftAt[y] and from rightAt[y] on, rows below topAt[x] and from bottomAt[x] on.
struct Edges {
    std::vector<int64_t> leftAt, rightAt, topAt, bottomAt;
};

/// The inner edge's deviation along its length: a bounded random walk plus per-row roughness.
std::vector<int64_t> Wobble(size_t length, const Geometry& g, Rng& rng) {
    std::vector<int64_t> out(length, 0);
    if (g.wander == 0 && g.jitter == 0) return out;
    int64_t walk = 0;
    for (size_t i = 0; i < length; ++i) {
        const int64_t step = rng.Range(-1, 1);
        if (std::abs(walk + step) <= g.wander) walk += step;
        out[i] = walk + rng.Range(-g.jitter, g.jitter);
    }
    return out;
}

/// Displacement across an edge of the skewed paper at distance d from the page's centre line.
int64_t SkewShift(const Geometry& g, int64_t d) { return d * g.slope / kSlopeOne; }

Edges MakeEdges(const Geometry& g, const PageSpec& spec) {
    Rng rng = MakeRng(spec, Stream::Edges);
    const auto w = static_cast<size_t>(g.width);
    const auto h = static_cast<size_t>(g.height);
    Edges e;
    e.leftAt.assign(h, 0);
    e.rightAt.assign(h, g.width);
    e.topAt.assign(w, 0);
    e.bottomAt.assign(w, g.height);
    const std::vector<int64_t> leftWobble = Wobble(h, g, rng);
    const std::vector<int64_t> rightWobble = Wobble(h, g, rng);
    const std::vector<int64_t> topWobble = Wobble(w, g, rng);
    const std::vector<int64_t> bottomWobble = Wobble(w, g, rng);
    // Rotating the paper clockwise moves its left and right edges left further down the page
    // and its top and bottom edges down further right.
    for (size_t y = 0; y < h; ++y) {
        const int64_t shift = -SkewShift(g, static_cast<int64_t>(y) - g.height / 2);
        if (g.left > 0)
            e.leftAt[y] = std::clamp(g.left + shift + leftWobble[y], int64_t{0}, g.width);
        if (g.right > 0)
            e.rightAt[y] =
                std::clamp(g.width - g.right + shift + rightWobble[y], int64_t{0}, g.width);
    }
    for (size_t x = 0; x < w; ++x) {
        const int64_t shift = SkewShift(g, static_cast<int64_t>(x) - g.width / 2);
        if (g.top > 0) e.topAt[x] = std::clamp(g.top + shift + topWobble[x], int64_t{0}, g.height);
        if (g.bottom > 0)
            e.bottomAt[x] =
                std::clamp(g.height - g.bottom + shift + bottomWobble[x], int64_t{0}, g.height);
    }
    return e;
}

class Canvas {
public:
    explicit Canvas(PageRaster& raster) : r_(raster), w_(raster.width), h_(raster.height) {}

    /// Fills [x0, x1) x [y0, y1), clipped to the page.
    void Fill(int64_t x0, int64_t y0, int64_t x1, int64_t y1, uint32_t colour) {
        x0 = std::max<int64_t>(x0, 0);
        y0 = std::max<int64_t>(y0, 0);
        x1 = std::min(x1, w_);
        y1 = std::min(y1, h_);
        if (x0 >= x1 || y0 >= y1) return;
        for (int64_t y = y0; y < y1; ++y) {
            uint32_t* row = r_.pixels.data() + y * w_;
            std::fill(row + x0, row + x1, colour);
        }
    }

    /// Fill for content: its bounds grow the content rectangle.
    void FillContent(int64_t x0, int64_t y0, int64_t x1, int64_t y1, uint32_t colour) {
        x0 = std::max<int64_t>(x0, 0);
        y0 = std::max<int64_t>(y0, 0);
        x1 = std::min(x1, w_);
        y1 = std::min(y1, h_);
        if (x0 >= x1 || y0 >= y1) return;
        Fill(x0, y0, x1, y1, colour);
        if (content_.right == 0) {
            content_ = {static_cast<uint32_t>(x0), static_cast<uint32_t>(y0),
                        static_cast<uint32_t>(x1), static_cast<uint32_t>(y1)};
            return;
        }
        content_.left = std::min(content_.left, static_cast<uint32_t>(x0));
        content_.top = std::min(content_.top, static_cast<uint32_t>(y0));
        content_.right = std::max(content_.right, static_cast<uint32_t>(x1));
        content_.bottom = std::max(content_.bottom, static_cast<uint32_t>(y1));
    }

    const PaperBounds& Content() const { return content_; }

    uint32_t& At(int64_t x, int64_t y) { return r_.pixels[static_cast<size_t>(y * w_ + x)]; }
    int64_t Width() const { return w_; }
    int64_t Height() const { return h_; }

private:
    PageRaster& r_;
    int64_t w_;
    int64_t h_;
    PaperBounds content_;
};

/// Lays out text-like lines on the paper: rows of word-like blobs built from letter-like
/// strokes, with paragraphs, indents, a heading and a page number.
class TextWriter {
public:
    TextWriter(Canvas& canvas, const Geometry& g, Rng& rng, int64_t dpi)
        : c_(canvas), g_(g), rng_(rng) {
        // At least a pixel each, so that very low resolutions still draw (and never divide
        // by a zero letter size).
        xHeight_ = std::max<int64_t>(rng_.Range(13, 17) * dpi / 200, 1);
        advance_ = std::max<int64_t>(rng_.Range(10, 13) * dpi / 200, 1);
        stroke_ = std::max<int64_t>(rng_.Range(2, 3) * dpi / 200, 1);
        pitch_ = std::max<int64_t>(rng_.Range(31, 38) * dpi / 200, 1);
    }

    void Write(int64_t left, int64_t top, int64_t right, int64_t bottom) {
        if (right - left < 8 * advance_ || bottom - top < 4 * pitch_) return;
        int64_t y = top;
        if (rng_.Percent(70)) {
            y = Heading(left, y, right);
        }
        // Body: leave room below for the page number.
        const int64_t bodyBottom = bottom - 2 * pitch_;
        while (y + pitch_ <= bodyBottom) {
            const int64_t lines = rng_.Range(2, 10);
            for (int64_t i = 0; i < lines && y + pitch_ <= bodyBottom; ++i) {
                const int64_t start = left + (i == 0 ? rng_.Range(30, 60) : 0);
                const int64_t end =
                    i + 1 == lines ? left + (right - left) * rng_.Range(20, 90) / 100 : right;
                Line(start, y, end, xHeight_, stroke_);
                y += pitch_;
            }
            y += rng_.Range(pitch_ / 3, pitch_ * 2 / 3);
        }
        if (rng_.Percent(80)) {
            const int64_t digits = rng_.Range(1, 3);
            const int64_t mid = (left + right) / 2 - digits * advance_ / 2;
            Word(mid, bottom - xHeight_, digits, xHeight_, stroke_);
        }
    }

private:
    int64_t Heading(int64_t left, int64_t y, int64_t right) {
        const int64_t size = xHeight_ * rng_.Range(15, 20) / 10;
        const int64_t stroke = stroke_ + 1;
        const int64_t width = (right - left) * rng_.Range(30, 70) / 100;
        const int64_t start = left + (right - left - width) / 2;
        Line(start, y, start + width, size, stroke);
        return y + size + 2 * pitch_;
    }

    /// Words from start up to end, each at least a glyph long; the line is ragged on the right.
    void Line(int64_t start, int64_t y, int64_t end, int64_t size, int64_t stroke) {
        const int64_t advance = advance_ * size / xHeight_;
        int64_t x = start;
        while (true) {
            int64_t glyphs = rng_.Range(1, 4) + rng_.Range(0, 5);
            const int64_t room = (end - x) / advance;
            if (room <= 0) break;
            if (glyphs > room) {
                if (x != start) break;
                glyphs = room;  // a very short line still gets a word
            }
            x = Word(x, y, glyphs, size, stroke);
            x += rng_.Range(advance * 2 / 3, advance);
        }
    }

    /// Draws glyphs left to right from (x, y), the top of the x-height; returns the end.
    int64_t Word(int64_t x, int64_t y, int64_t glyphs, int64_t size, int64_t stroke) {
        const int64_t advance = advance_ * size / xHeight_;
        for (int64_t i = 0; i < glyphs; ++i) x += Glyph(x, y, advance, size, stroke);
        return x;
    }

    /// One letter-like shape from a handful of strokes; returns its advance.
    int64_t Glyph(int64_t x, int64_t y, int64_t advance, int64_t size, int64_t t) {
        const uint64_t bits = rng_.Next();
        const bool narrow = (bits & 7) == 0;  // i, l, t
        const int64_t w = narrow ? t + 1 : advance - 3;
        const int64_t ascender = (bits >> 3 & 3) == 0 ? size * 2 / 3 : 0;
        const int64_t descender = (bits >> 5 & 7) == 0 ? size / 2 : 0;
        const int64_t top = y - ascender;
        const int64_t bottom = y + size + descender;
        const bool stemRight = (bits >> 8 & 1) != 0;
        // The stem carries any ascender or descender.
        const int64_t stemX = stemRight && !narrow ? x + w - t : x;
        Stroke(stemX, top, stemX + t, bottom);
        if (narrow) return w + 4;
        const uint64_t shape = bits >> 9 & 7;
        const int64_t otherX = stemRight ? x : x + w - t;
        switch (shape) {
            case 0:  // o
                Stroke(otherX, y, otherX + t, y + size);
                Bar(x, w, y, y + t);
                Bar(x, w, y + size - t, y + size);
                break;
            case 1:  // n
                Stroke(otherX, y, otherX + t, y + size);
                Bar(x, w, y, y + t);
                break;
            case 2:  // u
                Stroke(otherX, y, otherX + t, y + size);
                Bar(x, w, y + size - t, y + size);
                break;
            case 3:  // c
                Bar(x, w, y, y + t);
                Bar(x, w, y + size - t, y + size);
                break;
            case 4:  // e
                Bar(x, w, y, y + t);
                Bar(x, w, y + size / 2 - t / 2, y + size / 2 - t / 2 + t);
                Bar(x, w, y + size - t, y + size);
                break;
            case 5:  // r
                Stroke(x, y, x + w * 2 / 3, y + t);
                break;
            case 6:  // s-like
                Bar(x, w, y, y + t);
                Bar(x, w, y + size / 2 - t / 2, y + size / 2 - t / 2 + t);
                Stroke(otherX, y + size / 2, otherX + t, y + size);
                Bar(x, w, y + size - t, y + size);
                break;
            default:  // h, k: a short arm half-way
                Stroke(otherX, y + size / 2, otherX + t, y + size);
                Bar(x, w, y + size / 2 - t / 2, y + size / 2 - t / 2 + t);
                break;
        }
        return advance;
    }

    /// A horizontal stroke across a glyph of width w; its ends stay clear of the stems, as in
    /// round letters, so that rows through the tops of letters are not solid.
    void Bar(int64_t x, int64_t w, int64_t y0, int64_t y1) { Stroke(x + 1, y0, x + w - 1, y1); }

    /// A stroke in paper coordinates; the paper's skew moves it as a whole.
    void Stroke(int64_t x0, int64_t y0, int64_t x1, int64_t y1) {
        const int64_t dx = -SkewShift(g_, y0 - g_.height / 2);
        const int64_t dy = SkewShift(g_, x0 - g_.width / 2);
        c_.FillContent(x0 + dx, y0 + dy, x1 + dx, y1 + dy, kBlack);
    }

    Canvas& c_;
    const Geometry& g_;
    Rng& rng_;
    int64_t xHeight_;
    int64_t advance_;
    int64_t stroke_;
    int64_t pitch_;
};

/// Dust and toner specks: sparse small dots anywhere on the page, margins included.
void AddSpeckles(Canvas& c, Rng& rng) {
    const int64_t count = c.Width() * c.Height() / 12000;
    for (int64_t i = 0; i < count; ++i) {
        const int64_t x = rng.Range(0, c.Width() - 1);
        const int64_t y = rng.Range(0, c.Height() - 1);
        const bool large = rng.Percent(5);
        const int64_t w = large ? rng.Range(3, 5) : rng.Range(1, 2);
        const int64_t h = large ? rng.Range(3, 5) : rng.Range(1, 2);
        c.Fill(x, y, x + w, y + h, kBlack);
    }
}

bool InBorder(const Edges& e, int64_t x, int64_t y) {
    const auto ux = static_cast<size_t>(x);
    const auto uy = static_cast<size_t>(y);
    return x < e.leftAt[uy] || x >= e.rightAt[uy] || y < e.topAt[ux] || y >= e.bottomAt[ux];
}

/// A thin dark line running parallel to every bordered edge, a small white gap inside it.
void DrawThinLines(Canvas& c, const Geometry& g, const Edges& e) {
    const int64_t in = g.lineGap;
    const int64_t t = g.lineWidth;
    const int64_t top = g.top + in;
    const int64_t bottom = g.height - g.bottom - in;
    const int64_t left = g.left + in;
    const int64_t right = g.width - g.right - in;
    for (int64_t y = std::max<int64_t>(top, 0); y < std::min(bottom, c.Height()); ++y) {
        const auto uy = static_cast<size_t>(y);
        if (g.left > 0) c.Fill(e.leftAt[uy] + in, y, e.leftAt[uy] + in + t, y + 1, kBlack);
        if (g.right > 0) c.Fill(e.rightAt[uy] - in - t, y, e.rightAt[uy] - in, y + 1, kBlack);
    }
    for (int64_t x = std::max<int64_t>(left, 0); x < std::min(right, c.Width()); ++x) {
        const auto ux = static_cast<size_t>(x);
        if (g.top > 0) c.Fill(x, e.topAt[ux] + in, x + 1, e.topAt[ux] + in + t, kBlack);
        if (g.bottom > 0) c.Fill(x, e.bottomAt[ux] - in - t, x + 1, e.bottomAt[ux] - in, kBlack);
    }
}

void DrawBorder(Canvas& c, const Edges& e) {
    const int64_t w = c.Width();
    const int64_t h = c.Height();
    for (int64_t y = 0; y < h; ++y) {
        const auto uy = static_cast<size_t>(y);
        c.Fill(0, y, e.leftAt[uy], y + 1, kBlack);
        c.Fill(e.rightAt[uy], y, w, y + 1, kBlack);
    }
    const int64_t topRows = *std::max_element(e.topAt.begin(), e.topAt.end());
    const int64_t bottomFrom = *std::min_element(e.bottomAt.begin(), e.bottomAt.end());
    for (int64_t y = 0; y < topRows; ++y) {
        for (int64_t x = 0; x < w; ++x) {
            if (y < e.topAt[static_cast<size_t>(x)]) c.At(x, y) = kBlack;
        }
    }
    for (int64_t y = bottomFrom; y < h; ++y) {
        for (int64_t x = 0; x < w; ++x) {
            if (y >= e.bottomAt[static_cast<size_t>(x)]) c.At(x, y) = kBlack;
        }
    }
}

/// Dust on the glass shows as light specks in the dark border.
void AddBorderDust(Canvas& c, const Edges& e, Rng& rng) {
    const int64_t count = c.Width() * c.Height() / 60000;
    for (int64_t i = 0; i < count; ++i) {
        const int64_t x = rng.Range(0, c.Width() - 2);
        const int64_t y = rng.Range(0, c.Height() - 2);
        const int64_t size = rng.Range(1, 2);
        for (int64_t yy = y; yy < y + size; ++yy) {
            for (int64_t xx = x; xx < x + size; ++xx) {
                if (InBorder(e, xx, yy)) c.At(xx, yy) = kWhite;
            }
        }
    }
}

/// A halftone photograph: a block of dense dots, placed against one edge of the text area and
/// reaching half-way into the margin beyond it, over whatever text lay there.
void DrawPicture(Canvas& c, Rng& rng, int64_t left, int64_t top, int64_t right, int64_t bottom) {
    if (right <= left || bottom <= top) return;
    const int64_t w = (right - left) * rng.Range(35, 60) / 100;
    const int64_t h = (bottom - top) * rng.Range(12, 20) / 100;
    const int64_t reach = rng.Range(40, 60);
    int64_t x0 = left + (right - left - w) / 2;
    int64_t y0 = top + (bottom - top - h) / 2;
    switch (rng.Range(0, 3)) {
        case 0:
            x0 = left - reach;
            break;
        case 1:
            y0 = top - reach;
            break;
        case 2:
            x0 = right - w + reach;
            break;
        default:
            y0 = bottom - h + reach;
            break;
    }
    c.Fill(x0, y0, x0 + w, y0 + h, kWhite);
    c.FillContent(x0, y0, x0 + w, y0 + h, kBlack);
    // Dots of 4 x 4 pixels, each between half and nearly all dark.
    for (int64_t y = std::max<int64_t>(y0, 0); y < std::min(y0 + h, c.Height()); y += 4) {
        for (int64_t x = std::max<int64_t>(x0, 0); x < std::min(x0 + w, c.Width()); x += 4) {
            const int64_t light = 16 - rng.Range(8, 15);
            for (int64_t k = 0; k < light; ++k) {
                const int64_t px = x + k % 4;
                const int64_t py = y + k / 4;
                if (px < c.Width() && py < c.Height()) c.At(px, py) = kWhite;
            }
        }
    }
}

}  // namespace

PaperBounds PaperOf(const PageSpec& spec) {
    const Geometry g = MakeGeometry(spec);
    PaperBounds p;
    p.left = static_cast<uint32_t>(g.left);
    p.top = static_cast<uint32_t>(g.top);
    p.right = static_cast<uint32_t>(g.width - g.right);
    p.bottom = static_cast<uint32_t>(g.height - g.bottom);
    return p;
}

PageRaster GeneratePage(const PageSpec& spec) {
    PageTruth ignored;
    return GeneratePage(spec, ignored);
}

PageRaster GeneratePage(const PageSpec& spec, PageTruth& truth) {
    truth = PageTruth{};
    PageRaster raster;
    if (spec.width == 0 || spec.height == 0) return raster;
    truth.paper = PaperOf(spec);
    raster.width = spec.width;
    raster.height = spec.height;
    raster.pixels.assign(static_cast<size_t>(spec.width) * spec.height, kWhite);

    const Geometry g = MakeGeometry(spec);
    const Edges edges = MakeEdges(g, spec);
    Canvas canvas(raster);

    Rng textRng = MakeRng(spec, Stream::Text);
    TextWriter text(canvas, g, textRng, spec.dpi);
    const int64_t marginX = ScaleX(g, textRng.Range(130, 200));
    const int64_t marginTop = ScaleY(g, textRng.Range(100, 160));
    const int64_t marginBottom = ScaleY(g, textRng.Range(100, 150));
    // Without any border the scan shows the whole sheet, whose margins are an inch or so.
    const int64_t extra = spec.border == BorderShape::None ? ScaleX(g, 40) : 0;
    const int64_t textLeft = g.left + marginX + extra;
    const int64_t textTop = g.top + marginTop + extra;
    const int64_t textRight = g.width - g.right - marginX - extra;
    const int64_t textBottom = g.height - g.bottom - marginBottom - extra;
    text.Write(textLeft, textTop, textRight, textBottom);
    if (spec.picture) {
        Rng pictureRng = MakeRng(spec, Stream::Picture);
        DrawPicture(canvas, pictureRng, textLeft, textTop, textRight, textBottom);
    }
    truth.text = canvas.Content();

    Rng noiseRng = MakeRng(spec, Stream::Noise);
    AddSpeckles(canvas, noiseRng);
    if (g.lineWidth > 0) DrawThinLines(canvas, g, edges);
    if (g.left + g.right + g.top + g.bottom > 0) {
        DrawBorder(canvas, edges);
        AddBorderDust(canvas, edges, noiseRng);
    }
    return raster;
}

const char* BorderShapeName(BorderShape shape) {
    switch (shape) {
        case BorderShape::FullFrame:
            return "full frame";
        case BorderShape::TwoSides:
            return "two sides";
        case BorderShape::ThinSideLines:
            return "thin side lines";
        case BorderShape::RaggedSkewed:
            return "ragged and skewed";
        case BorderShape::None:
            return "no border";
        case BorderShape::ThreeSides:
            return "three sides";
    }
    return "unknown";
}

}  // namespace marvane::samples
