// Draws the pictures of docs/measuring.md: generated pages run through the engine, each step of
// measuring, guarding and cutting them drawn over the page at a reduced scale.
//   marvane-figures FOLDER
// writes the PNG files into FOLDER (scripts/doc-pictures runs it for docs/measuring/). Every
// rectangle, edge and line on a picture is the engine's own result for that page, so the
// pictures follow the engine when they are made again.
#include <QColor>
#include <QDir>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPen>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "engine/BlackCounts.h"
#include "engine/BorderModel.h"
#include "engine/Crop.h"
#include "engine/Detection.h"
#include "tools/SampleGen.h"

namespace {

using namespace marvane;
namespace gen = marvane::samples;

// The colours of the review report: measured crop red and dashed, written crop blue, the paper
// as found green; the rules' windows orange, what they found magenta.
const QColor kMeasured(214, 39, 40);
const QColor kWritten(31, 119, 180);
const QColor kPaper(44, 160, 44);
const QColor kWindow(255, 127, 14);
const QColor kFound(200, 0, 200);
// The alpha of 45 out of 255 lets the page show through, so the band can be filled over text and
// borders without hiding them. Its RGB is that of kWritten.
const QColor kBand(31, 119, 180, 45);

constexpr int kGap = 16;      // between panels and around them
constexpr int kCaption = 56;  // room for three lines of caption under a panel
constexpr int kFontPixels = 13;

// The first QImage only wraps the page's own pixels, without copying them, so it is valid no
// longer than the page. Its stride of width * 4 bytes needs rows packed without padding.
QImage ToImage(const PageRaster& page) {
    // A pixel packs red in its low byte: in memory, red, green, blue and alpha on this machine.
    QImage image(reinterpret_cast<const uchar*>(page.pixels.data()), static_cast<int>(page.width),
                 static_cast<int>(page.height), static_cast<qsizetype>(page.width) * 4,
                 QImage::Format_RGBA8888);
    // Converting to another format makes a copy that owns its pixels. Returning the wrapping image
    // instead would leave callers with a pointer into a page that may be gone.
    return image.convertToFormat(QImage::Format_RGB32);
}

// Adding 0.5 before the cast rounds each side to the nearest pixel. A page of 1700 x 2200 at scale
// 0.2 becomes 340 x 440. Smooth scaling averages the pixels, so thin strokes fade to grey where
// plain sampling could drop them.
QImage Reduced(const QImage& image, double scale) {
    return image.scaled(static_cast<int>(image.width() * scale + 0.5),
                        static_cast<int>(image.height() * scale + 0.5), Qt::IgnoreAspectRatio,
                        Qt::SmoothTransformation);
}

// The edges are scaled as real numbers and not rounded, so overlays keep fractions of a pixel. The
// scale must be the one the picture under them was reduced by, or the rectangle drifts from what
// it marks.
QRectF Scaled(const CropRect& r, double scale) {
    return QRectF(r.left * scale, r.top * scale, (r.right - r.left) * scale,
                  (r.bottom - r.top) * scale);
}

QString Numbers(const CropRect& r) {
    return QStringLiteral("[%1, %2, %3, %4]").arg(r.left).arg(r.top).arg(r.right).arg(r.bottom);
}

// A QPen has square caps by default, which run past both ends of a line by half its width. Flat
// caps make lines and dashes end where their coordinates say.
QPen Pen(const QColor& colour, double width, Qt::PenStyle style = Qt::SolidLine) {
    QPen pen(colour, width, style);
    pen.setCapStyle(Qt::FlatCap);
    return pen;
}

// The size is set in pixels, not points, so that text takes the same room whatever resolution the
// paint device reports. The caption and label offsets below count on that.
void SetFont(QPainter& painter, bool bold = false) {
    QFont font = painter.font();
    font.setPixelSize(kFontPixels);
    font.setBold(bold);
    painter.setFont(font);
}

// Text on a light box, so that it reads over a page.
void Label(QPainter& painter, QPointF at, const QString& text, const QColor& colour) {
    // The font has to be set before the text is measured, since the box comes from the painter's
    // current metrics. Both the font and the pen stay changed afterwards, so a caller sets its own
    // pen again before drawing more lines.
    SetFont(painter);
    // The metrics give a box relative to the start of the baseline, with most of it above zero.
    // Moving it by the same point the text is drawn at makes the two coincide, so "at" is the left
    // end of the baseline and not a corner of the box.
    const QRectF box = painter.fontMetrics().boundingRect(text).toRectF().translated(at);
    painter.fillRect(box.adjusted(-2, -1, 2, 1), QColor(255, 255, 255, 220));
    painter.setPen(colour);
    painter.drawText(at, text);
}

// The picture in the 256 colours it shows most (by 15-bit colour), each pixel in the nearest of
// them, without dithering: a figure is mostly flat tones and the greys of reduced text.
QImage Indexed(const QImage& image) {
    // One bin for each 15-bit colour. The rows below are read as QRgb values, so the image has to
    // be in a format of 32 bits per pixel, as the RGB32 figure from Save is.
    constexpr int kBins = 1 << 15;
    constexpr size_t kColours = 32;
    // Keeps the top five bits of each channel: red in bits 10 to 14, green in 5 to 9, blue in 0 to
    // 4. The colour (214, 39, 40) gives 26, 4 and 5, so bin 26 * 1024 + 4 * 32 + 5 = 26757, and
    // white gives the last bin, 32767.
    auto bin = [](QRgb c) { return (qRed(c) >> 3) << 10 | (qGreen(c) >> 3) << 5 | qBlue(c) >> 3; };
    std::vector<uint64_t> count(kBins), red(kBins), green(kBins), blue(kBins);
    for (int y = 0; y < image.height(); ++y) {
        const QRgb* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const int b = bin(row[x]);
            ++count[b];
            red[b] += qRed(row[x]);
            green[b] += qGreen(row[x]);
            blue[b] += qBlue(row[x]);
        }
    }
    // Only bins that hold a pixel are listed. Every division by count[b] below goes through this
    // list or the order made from it, so none divides by zero.
    std::vector<int> used;
    for (int b = 0; b < kBins; ++b) {
        if (count[b]) used.push_back(b);
    }
    std::vector<int> order = used;
    std::sort(order.begin(), order.end(), [&](int a, int b) { return count[a] > count[b]; });
    // An image with fewer used bins than kColours keeps them all, and the palette is then shorter
    // than the limit.
    order.resize(std::min<size_t>(order.size(), kColours));
    QList<QRgb> palette;
    // Each entry is the mean of the pixels in its bin, not the bin's middle. A flat tone that has
    // its bin to itself therefore keeps its exact colour.
    for (int b : order) {
        palette << qRgb(static_cast<int>(red[b] / count[b]), static_cast<int>(green[b] / count[b]),
                        static_cast<int>(blue[b] / count[b]));
    }
    // The nearest entry is worked out once per used bin instead of once per pixel. Unused bins
    // stay 0, and the last loop does not read them, because it bins the same pixels as the count
    // did.
    std::vector<uint8_t> nearest(kBins);
    for (int b : used) {
        const int r = static_cast<int>(red[b] / count[b]);
        const int g = static_cast<int>(green[b] / count[b]);
        const int bl = static_cast<int>(blue[b] / count[b]);
        int best = 0;
        int bestDistance = INT32_MAX;
        for (int i = 0; i < palette.size(); ++i) {
            const int dr = qRed(palette[i]) - r;
            const int dg = qGreen(palette[i]) - g;
            const int db = qBlue(palette[i]) - bl;
            const int distance = dr * dr + dg * dg + db * db;
            // The strict comparison keeps the earlier entry on a tie, which is the one at least as
            // common, since the palette runs from the most used bin down. A bin that is itself in
            // the palette finds its own mean at distance 0.
            if (distance < bestDistance) {
                bestDistance = distance;
                best = i;
            }
        }
        nearest[b] = static_cast<uint8_t>(best);
    }
    QImage indexed(image.size(), QImage::Format_Indexed8);
    indexed.setColorTable(palette);
    for (int y = 0; y < image.height(); ++y) {
        const QRgb* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        // Each output row is fetched by scanLine because QImage pads rows to a multiple of four
        // bytes. At one byte per pixel, a width that is not such a multiple leaves a gap between
        // rows.
        uchar* out = indexed.scanLine(y);
        for (int x = 0; x < image.width(); ++x) out[x] = nearest[bin(row[x])];
    }
    return indexed;
}

struct Panel {
    QImage image;
    QString caption;
};

// The panels side by side, each captioned below, on white.
bool Save(const QString& folder, const char* name, const std::vector<Panel>& panels) {
    // Starts with the left margin, and each panel then adds its width and the gap to its right. A
    // single panel of 600 x 336 gives a figure 16 + 600 + 16 = 632 wide and 336 + 32 + 56 = 424
    // high.
    int width = kGap;
    int height = 0;
    for (const Panel& panel : panels) {
        width += panel.image.width() + kGap;
        height = std::max(height, panel.image.height());
    }
    QImage figure(width, height + 2 * kGap + kCaption, QImage::Format_RGB32);
    figure.fill(Qt::white);
    QPainter painter(&figure);
    SetFont(painter);
    int x = kGap;
    for (const Panel& panel : panels) {
        painter.drawImage(x, kGap, panel.image);
        painter.setPen(QColor(120, 120, 120));
        // With a pen one pixel wide, drawRect covers one pixel more than the rectangle's size.
        // Starting one pixel up and left and adding 1 to each side puts the grey frame just
        // outside the image, so it covers none of its pixels.
        painter.drawRect(QRect(x - 1, kGap - 1, panel.image.width() + 1, panel.image.height() + 1));
        painter.setPen(Qt::black);
        // Captions start below the tallest panel, not below their own, so that they line up across
        // the figure. Each wraps at the width of its panel, so a narrow panel needs a short text.
        painter.drawText(QRect(x, kGap + height + 4, panel.image.width(), kCaption),
                         Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, panel.caption);
        x += panel.image.width() + kGap;
    }
    // Painting has to be finished before the figure's pixels are read for the palette and saved.
    painter.end();
    const QString path = folder + QLatin1Char('/') + QLatin1String(name);
    // Small files: 256 colours and the strongest compression.
    if (Indexed(figure).save(path, "PNG", 0)) return true;
    // A failed picture is reported here and passed up as false. The caller goes on with the other
    // pictures and turns it into the exit code at the end.
    std::fprintf(stderr, "marvane-figures: cannot write %s\n", qPrintable(path));
    return false;
}

// A line chart of values (one per index first .. first + size - 1) between 0 and top.
struct Chart {
    QImage image;
    QRectF area;
    int64_t first = 0;
    int64_t count = 1;
    double top = 1.0;
    bool vertical = false;  // indexes run down, values to the right (a row profile)

    // Maps an index and a value to a point in the image. Values are clamped to 0 .. top so that a
    // curve stays inside the area, but indexes are not. With the area (36, 10, 512, 400), first 0,
    // count 425 and top 1.0, index 85 at value 0.5 gives x = 36 + 0.2 * 512 = 138.4 and y = 410 -
    // 200 = 210. Both count and top must be other than zero.
    QPointF At(double index, double value) const {
        const double t = (index - static_cast<double>(first)) / static_cast<double>(count);
        const double v = std::clamp(value / top, 0.0, 1.0);
        if (vertical) return {area.left() + v * area.width(), area.top() + t * area.height()};
        return {area.left() + t * area.width(), area.bottom() - v * area.height()};
    }
};

// A horizontal chart leaves 36 pixels on the left for the value labels and 30 below for the column
// numbers. A vertical one has no margin above or below, so that, made as high as the reduced page
// beside it, its rows stand level with the rows of the page.
Chart MakeChart(int width, int height, int64_t first, int64_t count, double top, bool vertical) {
    Chart chart;
    chart.image = QImage(width, height, QImage::Format_RGB32);
    chart.image.fill(Qt::white);
    chart.area =
        vertical ? QRectF(8, 0, width - 16, height) : QRectF(36, 10, width - 48, height - 40);
    chart.first = first;
    chart.count = count;
    chart.top = top;
    chart.vertical = vertical;
    return chart;
}

// The parameter first is the index that values[0] belongs to. It may differ from chart.first when
// the values cover only part of the chart.
void Plot(QPainter& painter, const Chart& chart, const std::vector<double>& values, int64_t first,
          const QColor& colour) {
    QPolygonF line;
    for (size_t i = 0; i < values.size(); ++i) {
        line << chart.At(static_cast<double>(first) + static_cast<double>(i), values[i]);
    }
    painter.setPen(Pen(colour, 1.2));
    painter.drawPolyline(line);
}

// One generated page with the rules' view of it.
struct Rules {
    // The page and what the engine found on it are kept together, so that each figure draws from
    // one measurement. The settings are the defaults, the same that Decide uses.
    PageRaster page;
    BorderSettings settings;
    SideBorders sides;
    TopBottomBorders rows;
    BottomLine bottomLine;
    std::vector<double> profile;
    CropDecision exact;
};

// The page is taken by value and moved into the result before the count table is built, so that
// the table is made from the copy that is kept. Both searches share one work object, and its row
// profile is read after they have run, so the order of these calls matters.
Rules Measure(PageRaster page) {
    Rules rules;
    rules.page = std::move(page);
    MemoryBudget budget;
    const BlackCountTable counts(rules.page, budget);
    EngineWork work(rules.page.width, rules.page.height, budget);
    rules.sides = FindSideBorders(counts, rules.settings, work);
    rules.rows = FindTopBottomBorders(counts, rules.settings, work);
    rules.bottomLine = FindBottomLine(work.rowProfile, rules.settings);
    // The work object ends with this function, so the profile is copied out for the chart of the
    // row profile.
    rules.profile = work.rowProfile;
    // This is a separate run over the whole page with the same settings, in exact mode. Its
    // measured rectangle is the one drawn in the "measured" picture.
    MeasureCrop(rules.page, rules.settings, CropMode{.exact = true}, rules.exact);
    return rules;
}

// Gives the decision of the default mode, which depends on the resolution. Pass the dpi the page
// was generated for. Each call measures the page anew, and the figures that need a decision call
// it for themselves.
CropDecision Decide(const PageRaster& page, uint32_t dpi) {
    CropDecision decision;
    MeasureCrop(page, BorderSettings{}, CropMode{.exact = false, .resolution = dpi}, decision);
    return decision;
}

// The mean black share, over the rows of the sample band, of the E x E windows at column c.
std::vector<double> ColumnMeans(const PageRaster& page, const BorderSettings& settings,
                                int64_t from, int64_t to) {
    // Entry i of the result belongs to column from + i. The band is the middle half of the rows:
    // for a height of 2200, rows 550 to 1649, which makes 1100 windows per column. The share of
    // each window is its black count over its area, 400 for a window of 20 x 20.
    MemoryBudget budget;
    const BlackCountTable counts(page, budget);
    const int64_t h = page.height;
    const int64_t bandFirst = h / 2 - h / 4;
    const int64_t bandEnd = h / 2 + h / 4;
    const double area = static_cast<double>(settings.edgeWindow) * settings.edgeWindow;
    std::vector<double> means;
    for (int64_t c = from; c < to; ++c) {
        double sum = 0;
        for (int64_t y = bandFirst; y < bandEnd; ++y) {
            sum += static_cast<double>(counts.Black(y, c, settings.edgeWindow)) / area;
        }
        means.push_back(sum / static_cast<double>(bandEnd - bandFirst));
    }
    return means;
}

// The page as the measuring rules see it: pure black pixels black, every other pixel white.
PageRaster RulesView(const PageRaster& page) {
    // Works on a copy, since the caller still needs the real tones. Anything IsBlack refuses turns
    // white however dark it is, which is what panel d of the first picture shows.
    PageRaster view = page;
    for (uint32_t& p : view.pixels) p = IsBlack(p) ? 0xFF000000u : kWhitePixel;
    return view;
}

PageRaster CropOf(const PageRaster& page, const CropRect& rect) {
    PageRaster out;
    CropPage(page, rect, out);
    return out;
}

// The pages of the pictures.
gen::PageSpec FullFramePage() {
    // Size and resolution are the defaults of PageSpec, 1700 x 2200 at 200 dpi. The first
    // picture's caption and the call of Decide in Written repeat the 200 as a literal, so they
    // have to change together with it.
    gen::PageSpec spec;
    spec.border = gen::BorderShape::FullFrame;
    spec.seed = 11;
    return spec;
}

// The page for the guard picture, whose second caption says that the measured top runs through the
// text. Whether it does depends on this seed, so look at that picture again after changing it.
gen::PageSpec UnborderedPage() {
    gen::PageSpec spec;
    spec.border = gen::BorderShape::None;
    spec.seed = 15;
    return spec;
}

// The surround stays on all four sides, the default of CaptureSpec, and the stack of page edges
// lies between it and the paper on the left. At 200 dpi the sheet is 5.5 x 7.5 inches. Caption b
// of the first picture names this resolution as fixed text.
gen::CaptureSpec ColourCapture() {
    gen::CaptureSpec spec;
    spec.name = "brown-bed-stack";
    spec.dpi = 200;
    spec.paperWidth = 1100;
    spec.paperHeight = 1500;
    spec.seed = 7;
    spec.surround = gen::Surround::Brown;
    spec.mottled = true;
    spec.stack = gen::kLeft;
    spec.paper = gen::PaperTone::Cream;
    return spec;
}

gen::CaptureSpec GreyCapture() {
    gen::CaptureSpec spec;
    spec.name = "grey-gutter";
    spec.dpi = 300;
    spec.paperWidth = 1500;
    spec.paperHeight = 2100;
    spec.seed = 8;
    spec.surround = gen::Surround::MidGrey;
    // The left side is left out because the gutter lies there, so the capture is cut beyond the
    // gutter instead of showing the surround. The other three sides carry the soft shadow.
    spec.surroundSides = gen::kTop | gen::kRight | gen::kBottom;
    spec.gutter = gen::kLeft;
    spec.shadow = true;
    spec.grey = true;
    return spec;
}

constexpr int kPageHeight = 440;  // the height of a page on the pictures

// Brings every page to the same height whatever its resolution: 440 / 2200 = 0.2 for a full letter
// page at 200 dpi. The page must have a height above zero.
double ScaleFor(const PageRaster& page) { return static_cast<double>(kPageHeight) / page.height; }

QString SidesText(SideSet sides) {
    QStringList names;
    for (const Side side : kSides) {
        if (sides.Has(side)) names << QLatin1String(SideName(side));
    }
    return names.isEmpty() ? QStringLiteral("none") : names.join(QStringLiteral(", "));
}

// 1. The pages read: bilevel, colour, grey, and what the rules see of a colour page.
bool PagesRead(const QString& folder, const PageRaster& bilevel, const PageRaster& colour,
               const PageRaster& grey) {
    // The sizes in the captions come from the pages, but the resolutions are fixed text and have
    // to match the specs above. Panel d may use the scale of the colour page because RulesView
    // keeps the size.
    return Save(
        folder, "page-read.png",
        {{Reduced(ToImage(bilevel), ScaleFor(bilevel)),
          QStringLiteral("a. bilevel, 200 dpi, %1 x %2").arg(bilevel.width).arg(bilevel.height)},
         {Reduced(ToImage(colour), ScaleFor(colour)),
          QStringLiteral("b. colour, 200 dpi, %1 x %2").arg(colour.width).arg(colour.height)},
         {Reduced(ToImage(grey), ScaleFor(grey)),
          QStringLiteral("c. grey, 300 dpi, %1 x %2").arg(grey.width).arg(grey.height)},
         {Reduced(ToImage(RulesView(colour)), ScaleFor(colour)),
          QStringLiteral("d. b as the rules see it: only pure black")}});
}

// 2. The three window sizes at work on a piece of the page, with the black share of each.
bool Windows(const QString& folder, const Rules& rules) {
    const PageRaster& page = rules.page;
    MemoryBudget budget;
    const BlackCountTable counts(page, budget);
    // Where the frame meets the paper, half-way down the left edge: the first white pixel of
    // the row.
    const int64_t y0 = page.height / 2 - 20;
    // Walks right along the row while pixels are black. The test against the width comes first, so
    // no pixel beyond the row is read, and a row that starts white leaves frame at 0.
    int64_t frame = 0;
    while (frame + 1 < page.width &&
           IsBlack(page.at(static_cast<uint32_t>(y0), static_cast<uint32_t>(frame)))) {
        ++frame;
    }
    // Keeps 30 columns of the frame in view, which leaves 70 of the 100 for the paper. Near the
    // page's edge the view starts at column 0 instead.
    const int64_t x0 = std::max<int64_t>(0, frame - 30);
    const int zoom = 6;
    const int64_t spanX = 100;
    const int64_t spanY = 56;
    QImage image = ToImage(page).copy(static_cast<int>(x0), static_cast<int>(y0),
                                      static_cast<int>(spanX), static_cast<int>(spanY));
    // Without a transformation mode, scaled() repeats pixels instead of smoothing them, so each
    // page pixel becomes a clear square of 6 x 6.
    image = image.scaled(image.width() * zoom, image.height() * zoom);
    QPainter p(&image);
    struct Shown {
        int64_t x;
        int64_t y;
        uint32_t size;
        QColor colour;
    };
    // Each window across the frame's edge, a little more of it on the paper.
    const Shown windows[] = {
        {frame - 7, y0 + 3, rules.settings.edgeWindow, kWindow},
        {frame - 3, y0 + 27, rules.settings.profileWindow, kWritten},
        {frame - 2, y0 + 44, static_cast<uint32_t>(kTraceWindow), kFound},
    };
    for (const Shown& w : windows) {
        // Black takes the row first and the column second. Where the frame's edge is straight, a
        // window of 20 that starts 7 columns inside it holds 7 black columns out of 20, a share of
        // 0.350.
        const double share = static_cast<double>(counts.Black(w.y, w.x, w.size)) /
                             (static_cast<double>(w.size) * w.size);
        const QRectF box((w.x - x0) * zoom, (w.y - y0) * zoom, w.size * zoom, w.size * zoom);
        p.setPen(Pen(w.colour, 3));
        p.drawRect(box);
        Label(p, box.topRight() + QPointF(10, box.height() / 2 + 5),
              QStringLiteral("%1 x %1 window: black share %2").arg(w.size).arg(share, 0, 'f', 3),
              w.colour);
    }
    p.end();
    return Save(
        folder, "windows.png",
        {{image, QStringLiteral("Where the frame meets the paper, %1 x enlarged: a window of "
                                "each size and its black share")
                     .arg(zoom)}});
}

// 3. The windows of the side searches and the column means they compare.
bool SideWindows(const QString& folder, const Rules& rules) {
    const PageRaster& page = rules.page;
    const double s = ScaleFor(page);
    const int64_t w = page.width;
    const int64_t h = page.height;
    const int64_t e = rules.settings.edgeWindow;
    QImage image = Reduced(ToImage(page), s);
    {
        // The block ends the painter before the image is copied into a panel, as do the similar
        // blocks in the functions below.
        QPainter p(&image);
        const double bandTop = (h / 2 - h / 4) * s;
        // Written as twice h / 4, not as h / 2, so that it matches the band of ColumnMeans for
        // heights that do not divide by four. For 2203 rows both give 1100.
        const double bandHeight = (2 * (h / 4)) * s;
        p.fillRect(QRectF(0, bandTop, image.width(), bandHeight), kBand);
        p.setPen(Pen(kWindow, 2));
        // The left strip is 48 columns wide because the last window averaged for it starts at
        // column 28 and is 20 wide. The loop over the strip further down has to agree with this
        // width.
        p.drawRect(QRectF(0, bandTop, 48 * s, bandHeight));
        p.drawRect(QRectF((w - 53) * s, bandTop, 52 * s, bandHeight));
        p.setPen(Pen(kWindow, 1, Qt::DashLine));
        p.drawRect(QRectF(10 * s, bandTop + 6, (w / 4 - 10) * s, bandHeight - 12));
        // The right search is drawn over the columns its windows start in: for a width of 1700 and
        // a window of 20, from 1275 up to 1679. The inset of 6 pixels at top and bottom keeps the
        // dashed boxes apart from the outlines of the strips.
        p.drawRect(QRectF((w - w / 4) * s, bandTop + 6, (w / 4 - e - 1) * s, bandHeight - 12));
        p.setPen(Pen(kFound, 2));
        p.drawLine(QPointF(rules.sides.leftEdge * s, 0),
                   QPointF(rules.sides.leftEdge * s, image.height()));
        p.drawLine(QPointF(rules.sides.rightEdge * s, 0),
                   QPointF(rules.sides.rightEdge * s, image.height()));
        Label(p, QPointF(6, bandTop - 6), QStringLiteral("sample band"), kWritten);
    }

    // The left search: the column means against the strip's mean x the drop factor.
    const int64_t reach = w / 4;
    // Starting at column 0 makes the index in means equal to the column, which the strip sum and
    // the plot both rely on.
    const std::vector<double> means = ColumnMeans(page, rules.settings, 0, reach);
    double strip = 0;
    int windows = 0;
    // Takes every fourth window that starts before column 50 - e. For a window of 20 these are
    // columns 0, 4, .. 28, eight windows, and their mean is the darkness the search compares with.
    for (int64_t c = 0; c < 50 - e; c += 4, ++windows) strip += means[c];
    strip /= windows;
    const double threshold = strip * rules.settings.edgeDropFactor;
    Chart chart = MakeChart(560, kPageHeight, 0, reach, 1.0, false);
    {
        QPainter p(&chart.image);
        SetFont(p);
        // The two corners are the top left (column 0, share 1.0) and the bottom right (column 48,
        // share 0.0), because larger values lie higher up in this chart.
        p.fillRect(QRectF(chart.At(0, 1.0), chart.At(48, 0.0)), QColor(255, 127, 14, 60));
        p.fillRect(QRectF(chart.At(10, 1.0), chart.At(static_cast<double>(reach), 0.0)),
                   QColor(255, 127, 14, 20));
        p.setPen(Qt::gray);
        p.drawRect(chart.area);
        for (int c = 0; c <= reach; c += 100) {
            p.drawText(chart.At(c, 0) + QPointF(-8, 16), QString::number(c));
        }
        p.drawText(chart.At(0, 0) + QPointF(-30, 4), QStringLiteral("0"));
        p.drawText(chart.At(0, 1.0) + QPointF(-30, 4), QStringLiteral("1.0"));
        p.drawText(chart.At(0, 0.5) + QPointF(-30, 4), QStringLiteral("0.5"));
        Plot(p, chart, means, 0, Qt::black);
        p.setPen(Pen(kWindow, 1.5, Qt::DashLine));
        p.drawLine(chart.At(0, strip), chart.At(static_cast<double>(reach), strip));
        p.setPen(Pen(kMeasured, 1.5, Qt::DashLine));
        p.drawLine(chart.At(0, threshold), chart.At(static_cast<double>(reach), threshold));
        p.setPen(Pen(kFound, 2));
        p.drawLine(chart.At(static_cast<double>(rules.sides.leftEdge), 0),
                   chart.At(static_cast<double>(rules.sides.leftEdge), 1.0));
        // A strip mean near 1.0 lies close to the top of the image, where a label above the line
        // would be cut off. Above 0.9 the label therefore goes below the line.
        Label(p, chart.At(60, strip) + QPointF(0, strip > 0.9 ? 16 : -4),
              QStringLiteral("strip mean %1").arg(strip, 0, 'f', 3), kWindow);
        // The factor in this text is a literal, while the threshold comes from the settings. If
        // the default of edgeDropFactor changes, the text has to follow, and so does the window
        // size named in the label below.
        Label(p, chart.At(60, threshold) + QPointF(0, -4),
              QStringLiteral("0.2 x strip mean = %1").arg(threshold, 0, 'f', 3), kMeasured);
        Label(p, chart.At(static_cast<double>(rules.sides.leftEdge), 0.75) + QPointF(6, 0),
              QStringLiteral("left edge %1").arg(rules.sides.leftEdge), kFound);
        Label(p, chart.At(165, 0.62), QStringLiteral("column means: 20 x 20 windows down the band"),
              Qt::black);
    }
    return Save(folder, "side-windows.png",
                {{image, QStringLiteral("a. strips (orange), searches (dashed), band (blue);\n"
                                        "edges found %1 and %2")
                             .arg(rules.sides.leftEdge)
                             .arg(rules.sides.rightEdge)},
                 {chart.image,
                  QStringLiteral("b. the left search, columns 0 to %1: the first column below the "
                                 "red line, plus 8, is the edge")
                      .arg(reach - 1)}});
}

// 4. The side lines: rows traced near each edge, and where their runs begin and end.
bool SideLines(const QString& folder, const Rules& rules) {
    const PageRaster& page = rules.page;
    const double s = ScaleFor(page);
    MemoryBudget budget;
    const BlackCountTable counts(page, budget);
    std::vector<RowTrace> traces;
    for (int64_t y = 0; y < page.height; ++y) {
        // One trace per row, so that traces[y] belongs to row y. The row trace is started from the
        // two side edges found earlier, which is why it needs the finished side search.
        traces.push_back(TraceRow(counts, rules.sides.leftEdge, rules.sides.rightEdge, y));
    }
    QImage image = Reduced(ToImage(page), s);
    {
        QPainter p(&image);
        p.setPen(Pen(kFound, 1.5));
        for (int64_t y = 0; y < page.height; ++y) {
            // Only positive positions are drawn, so rows without a traced edge leave a gap. The
            // dots stand 3 pixels inside the traced position, right of it on the left side and
            // left of it on the right, so that they do not cover the edge itself.
            if (traces[y].left > 0) p.drawPoint(QPointF(traces[y].left * s + 3, y * s));
            if (traces[y].right > 0) p.drawPoint(QPointF(traces[y].right * s - 3, y * s));
        }
        p.setPen(Pen(kFound, 1.5, Qt::DashLine));
        if (rules.sides.sideTop > 0) {
            p.drawLine(QPointF(0, rules.sides.sideTop * s),
                       QPointF(image.width(), rules.sides.sideTop * s));
        }
        if (rules.sides.sideBottom > 0) {
            p.drawLine(QPointF(0, rules.sides.sideBottom * s),
                       QPointF(image.width(), rules.sides.sideBottom * s));
        }
    }

    // One traced row near the left edge, four times enlarged: the dark run, the step and the
    // quiet run of 6 x 6 windows, and the traced edge.
    int64_t row = page.height / 2;
    while (row < page.height && traces[row].left < 0) ++row;
    // Uses the first row from the middle down that has a traced left edge. If there is none, the
    // search edge stands in for it. This has to be decided before the next line resets row, since
    // row >= height is what says that nothing was found.
    const int64_t edge = row < page.height ? traces[row].left : rules.sides.leftEdge;
    if (row >= page.height) row = page.height / 2;
    // The traced edge lies 13 columns right of the step's first window. An edge at column 113 puts
    // that window at 100, the dark run's windows at 84 to 99 and the quiet run's at 104 to 119.
    const int64_t p0 = edge - 13;  // the step's first window
    const int zoom = 6;
    const int64_t x0 = std::max<int64_t>(0, p0 - 24);
    const int64_t y0 = std::max<int64_t>(0, row - 14);
    const int64_t span = 64;
    QImage detail =
        ToImage(page).copy(static_cast<int>(x0), static_cast<int>(y0), static_cast<int>(span), 34);
    detail = detail.scaled(detail.width() * zoom, detail.height() * zoom);
    {
        QPainter p(&detail);
        // Turns a page column into a position in the enlarged detail. Everything drawn there goes
        // through it or through y, so the view can move without touching the bars.
        auto x = [&](int64_t column) { return static_cast<double>(column - x0) * zoom; };
        const double y = static_cast<double>(row - y0) * zoom;
        // Each run covers its windows' pixels: a window at column c covers c .. c + 5.
        p.fillRect(QRectF(x(p0 - 16), y - 3 * zoom, x(p0 + 5) - x(p0 - 16), 2 * zoom),
                   QColor(255, 127, 14, 150));
        // The four windows of the step start at p0 to p0 + 3, and the last one covers up to p0 +
        // 8, hence the end at p0 + 9. By the same count the 16 windows from p0 + 4 end at p0 + 25.
        // The runs share pixels, so each bar has its own height.
        p.fillRect(QRectF(x(p0), y + 1 * zoom, x(p0 + 9) - x(p0), 2 * zoom),
                   QColor(200, 0, 200, 150));
        p.fillRect(QRectF(x(p0 + 4), y + 7 * zoom, x(p0 + 25) - x(p0 + 4), 2 * zoom),
                   QColor(31, 119, 180, 150));
        p.setPen(Pen(QColor(0, 160, 0), 1));
        // The 6 is the height of the trace windows in rows, not the zoom, which happens to have
        // the same value.
        p.drawRect(QRectF(0, y, detail.width(), 6 * zoom));
        p.setPen(Pen(kFound, 3));
        p.drawLine(QPointF(x(edge), 0), QPointF(x(edge), detail.height()));
        Label(p, QPointF(x(p0 - 16), y - 3.5 * zoom), QStringLiteral("dark run: 16 windows"),
              QColor(200, 90, 0));
        Label(p, QPointF(x(p0 + 10), y + 3 * zoom), QStringLiteral("step: 4 windows"), kFound);
        Label(p, QPointF(x(p0 + 4), y + 11.5 * zoom), QStringLiteral("quiet run: 16 windows"),
              kWritten);
        Label(p, QPointF(x(edge) + 6, 14), QStringLiteral("traced edge %1").arg(edge), kFound);
    }
    return Save(folder, "side-lines.png",
                {{image, QStringLiteral("a. rows traced near the edges (dots); side lines from "
                                        "row %1 to %2 (dashed)")
                             .arg(rules.sides.sideTop)
                             .arg(rules.sides.sideBottom)},
                 {detail, QStringLiteral("b. row %1 near the left edge, %2 x enlarged: the row's "
                                         "6 x 6 windows (green) and the runs they are scored in")
                              .arg(row)
                              .arg(zoom)}});
}

// 5. The row profile, the bottom line and the top line.
bool TopBottomLines(const QString& folder, const Rules& rules) {
    const PageRaster& page = rules.page;
    const double s = ScaleFor(page);
    const int64_t h = page.height;
    const int64_t w = page.width;
    QImage image = Reduced(ToImage(page), s);
    {
        QPainter p(&image);
        p.fillRect(QRectF((w / 4) * s, 0, (3 * w / 4 - w / 4) * s, image.height()), kBand);
        p.setPen(Pen(kFound, 2));
        p.drawLine(QPointF(0, rules.rows.topEdge * s),
                   QPointF(image.width(), rules.rows.topEdge * s));
        p.drawLine(QPointF(0, rules.rows.bottomEdge * s),
                   QPointF(image.width(), rules.rows.bottomEdge * s));
        Label(p, QPointF(w / 4 * s + 4, 14), QStringLiteral("central half"), kWritten);
    }
    // The chart gets the height of the reduced page, so that a line found on the page continues at
    // the same height in the profile beside it.
    Chart chart = MakeChart(300, image.height(), 0, h, 1.0, true);
    {
        QPainter p(&chart.image);
        SetFont(p);
        // The limits of both searches are written out here and not asked of the engine, so a
        // change to its ranges has to be repeated. For a height of 2200 this one starts at 1100 +
        // 275 + 50 = 1425.
        const int64_t bottomFrom = h / 2 + h / 8 + 50;
        const int64_t bottomEnd = h - rules.settings.profileWindow - 51;
        p.fillRect(QRectF(chart.At(static_cast<double>(bottomFrom), 0),
                          chart.At(static_cast<double>(bottomEnd), 1.0)),
                   QColor(31, 119, 180, 40));
        const int64_t topEnd = h / 4 - rules.settings.edgeWindow - 30;
        for (int64_t i = 16; i < topEnd; ++i) {
            // The engine's own test decides which rows are shaded, and it needs the bottom edge,
            // so the bands can only be drawn once that edge is known. Each candidate gets a strip
            // one row high. Neighbouring ones merge into a band.
            if (!IsTopLineCandidate(i, rules.rows.bottomEdge)) continue;
            p.fillRect(QRectF(chart.At(static_cast<double>(i), 0),
                              chart.At(static_cast<double>(i + 1), 1.0)),
                       QColor(255, 127, 14, 70));
        }
        p.setPen(Qt::gray);
        p.drawRect(chart.area);
        Plot(p, chart, rules.profile, 0, Qt::black);
        p.setPen(Pen(kFound, 2));
        p.drawLine(chart.At(static_cast<double>(rules.rows.topEdge), 0),
                   chart.At(static_cast<double>(rules.rows.topEdge), 1.0));
        p.drawLine(chart.At(static_cast<double>(rules.rows.bottomEdge), 0),
                   chart.At(static_cast<double>(rules.rows.bottomEdge), 1.0));
        Label(p, chart.At(static_cast<double>(rules.rows.topEdge), 0.35) + QPointF(0, -4),
              QStringLiteral("top %1").arg(rules.rows.topEdge), kFound);
        Label(p, chart.At(static_cast<double>(rules.rows.bottomEdge), 0.35) + QPointF(0, -4),
              QStringLiteral("bottom %1").arg(rules.rows.bottomEdge), kFound);
        Label(p, chart.At(static_cast<double>(bottomFrom), 0.35) + QPointF(0, 14),
              QStringLiteral("bottom line search"), kWritten);
    }
    return Save(folder, "top-bottom-lines.png",
                {{image, QStringLiteral("a. the central half (blue) the profile is taken over;\n"
                                        "lines found")},
                 {chart.image,
                  QStringLiteral("b. the row profile; top line candidates (orange), "
                                 "bottom line search (blue)%1")
                      .arg(rules.bottomLine.found ? QString() : QStringLiteral(": no line"))}});
}

// 6. The measured rectangle, and the page cut to it.
bool MeasuredRectangle(const QString& folder, const Rules& rules) {
    const double s = ScaleFor(rules.page);
    // The measured rectangle is read without a test, so the page has to be one for which exact
    // mode gives a result.
    const CropRect m = *rules.exact.measured;
    QImage image = Reduced(ToImage(rules.page), s);
    {
        QPainter p(&image);
        p.setPen(Pen(kMeasured, 2, Qt::DashLine));
        p.drawRect(Scaled(m, s));
    }
    // The page is cut at full size and reduced afterwards, so the cut has no resampled edges. Both
    // panels use the scale of the whole page, which keeps their sizes comparable.
    const PageRaster cut = CropOf(rules.page, m);
    return Save(folder, "measured.png",
                {{image, QStringLiteral("a. measured %1").arg(Numbers(m))},
                 {Reduced(ToImage(cut), s), QStringLiteral("b. cut to it: %1 x %2 (last row white)")
                                                .arg(cut.width)
                                                .arg(cut.height)}});
}

// The paper's tone and the surround's: the middle colour, by luma, inside and outside the paper.
QColor MiddleTone(const PageRaster& page, const CropRect& paper, bool inside) {
    // Looks at every third pixel in each direction, about one in nine, which is enough for a
    // middle value. Being a median and not a mean, it is not pulled towards the ink as long as the
    // ink covers less than half of the paper.
    std::vector<std::pair<uint32_t, uint32_t>> tones;
    for (uint32_t y = 0; y < page.height; y += 3) {
        for (uint32_t x = 0; x < page.width; x += 3) {
            const bool in =
                x >= paper.left && x < paper.right && y >= paper.top && y < paper.bottom;
            if (in != inside) continue;
            const uint32_t px = page.at(y, x);
            // The weights add up to 1000 and are not divided out, because only the order matters.
            // The largest value, 255000, fits easily. Red comes from the low byte, as in the
            // page's packing.
            const uint32_t luma =
                (px & 0xFF) * 299 + (px >> 8 & 0xFF) * 587 + (px >> 16 & 0xFF) * 114;
            tones.emplace_back(luma, px);
        }
    }
    // Happens for the outside when the paper fills the whole page, as there is then no pixel to
    // take a tone from.
    if (tones.empty()) return Qt::white;
    // Pairs are ordered by luma and then by the packed pixel, so equal lumas still give a fixed
    // choice. The result is the colour of a real pixel of the page, not a blend.
    std::nth_element(tones.begin(), tones.begin() + tones.size() / 2, tones.end());
    const uint32_t px = tones[tones.size() / 2].second;
    return QColor(px & 0xFF, px >> 8 & 0xFF, px >> 16 & 0xFF);
}

QImage ModelPanel(const PageRaster& page, const CropDecision& d) {
    const double s = ScaleFor(page);
    QImage image = Reduced(ToImage(page), s);
    QPainter p(&image);
    if (d.border.found) {
        p.setPen(Pen(kPaper, 3));
        p.drawRect(Scaled(d.border.paper, s));
    }
    // Drawn after the paper and with a thinner, dashed pen, so that the green still shows where
    // both rectangles share an edge.
    p.setPen(Pen(kMeasured, 2, Qt::DashLine));
    p.drawRect(Scaled(*d.measured, s));
    // The two tones, as swatches in the corner.
    const QColor paperTone = MiddleTone(page, d.border.paper, true);
    const QColor surroundTone = MiddleTone(page, d.border.paper, false);
    const QRectF swatch(image.width() - 110, image.height() - 60, 100, 50);
    p.fillRect(swatch, Qt::white);
    p.fillRect(QRectF(swatch.left() + 4, swatch.top() + 4, 20, 18), paperTone);
    p.fillRect(QRectF(swatch.left() + 4, swatch.top() + 27, 20, 18), surroundTone);
    Label(p, swatch.topLeft() + QPointF(30, 18), QStringLiteral("paper"), Qt::black);
    Label(p, swatch.topLeft() + QPointF(30, 41), QStringLiteral("surround"), Qt::black);
    return image;
}

// A corner of the paper, enlarged, with the model's cells.
QImage CellPanel(const PageRaster& page, const CropDecision& d, uint32_t dpi) {
    // Shows a square of 12 cells with the paper's corner in the middle. Near the page's edge it is
    // shifted to stay on the page, which must be at least 12 cells wide and high. A cell of 8
    // pixels would give a square of 96 and a zoom of 220 / 96, about 2.29.
    const int64_t cell = ModelCellSide(dpi);
    const int64_t size = cell * 12;
    const int64_t x0 = std::clamp<int64_t>(d.border.paper.left - size / 2, 0, page.width - size);
    const int64_t y0 = std::clamp<int64_t>(d.border.paper.top - size / 2, 0, page.height - size);
    const double zoom = static_cast<double>(kPageHeight / 2) / static_cast<double>(size);
    QImage image = ToImage(page).copy(static_cast<int>(x0), static_cast<int>(y0),
                                      static_cast<int>(size), static_cast<int>(size));
    image = image.scaled(kPageHeight / 2, kPageHeight / 2);
    QPainter p(&image);
    p.setPen(Pen(QColor(255, 255, 255, 120), 1));
    // Cells lie on a grid from the page's own corner.
    for (int64_t c = (x0 + cell - 1) / cell * cell; c < x0 + size; c += cell) {
        p.drawLine(QPointF((c - x0) * zoom, 0), QPointF((c - x0) * zoom, image.height()));
    }
    // The start is y0 rounded up to a multiple of the cell side: with cells of 8 and y0 = 20, 27 /
    // 8 * 8 = 24. Starting at y0 itself would draw a grid shifted against the model's.
    for (int64_t r = (y0 + cell - 1) / cell * cell; r < y0 + size; r += cell) {
        p.drawLine(QPointF(0, (r - y0) * zoom), QPointF(image.width(), (r - y0) * zoom));
    }
    p.setPen(Pen(kPaper, 3));
    p.drawLine(QPointF((d.border.paper.left - x0) * zoom, (d.border.paper.top - y0) * zoom),
               QPointF(image.width(), (d.border.paper.top - y0) * zoom));
    p.drawLine(QPointF((d.border.paper.left - x0) * zoom, (d.border.paper.top - y0) * zoom),
               QPointF((d.border.paper.left - x0) * zoom, image.height()));
    return image;
}

// 7. The border model on a colour and a grey capture.
bool ModelFigure(const QString& folder, const PageRaster& colour, uint32_t colourDpi,
                 const PageRaster& grey, uint32_t greyDpi) {
    const CropDecision c = Decide(colour, colourDpi);
    const CropDecision g = Decide(grey, greyDpi);
    // The three texts go in by one arg call, which fills %1 to %3 in a single pass. The two calls
    // after it fill the lowest place left, so the cell side has to come before the resolution.
    auto caption = [](const char* tag, const CropDecision& d, uint32_t dpi) {
        return QStringLiteral("%1 paper %2, border on %3; cells of %4 px at %5 dpi")
            .arg(QLatin1String(tag), Numbers(d.border.paper), SidesText(d.border.sides))
            .arg(ModelCellSide(dpi))
            .arg(dpi);
    };
    return Save(folder, "border-model.png",
                {{ModelPanel(colour, c), caption("a.", c, colourDpi)},
                 {CellPanel(colour, c, colourDpi),
                  QStringLiteral("b. a's upper left corner with the model's cells")},
                 {ModelPanel(grey, g), caption("c.", g, greyDpi)}});
}

// 8. The guard's decision on a page the rules misread.
bool Guard(const QString& folder, const PageRaster& page) {
    const double s = ScaleFor(page);
    const CropDecision d = Decide(page, 200);
    const CropRect m = *d.measured;
    QImage image = Reduced(ToImage(page), s);
    {
        QPainter p(&image);
        // What the measured cut would remove on the guarded sides.
        const QColor lost(214, 39, 40, 60);
        // The shaded band lies between the written and the measured edge, and only sides the guard
        // kept get one. All four bands take their length from the measured rectangle, so they do
        // not overlap at the corners, where the colour would double.
        if (d.guardedSides & kGuardTop) {
            p.fillRect(QRectF(m.left * s, d.written.top * s, (m.right - m.left) * s,
                              (m.top - d.written.top) * s),
                       lost);
        }
        if (d.guardedSides & kGuardBottom) {
            p.fillRect(QRectF(m.left * s, m.bottom * s, (m.right - m.left) * s,
                              (d.written.bottom - m.bottom) * s),
                       lost);
        }
        if (d.guardedSides & kGuardLeft) {
            p.fillRect(QRectF(d.written.left * s, m.top * s, (m.left - d.written.left) * s,
                              (m.bottom - m.top) * s),
                       lost);
        }
        if (d.guardedSides & kGuardRight) {
            p.fillRect(QRectF(m.right * s, m.top * s, (d.written.right - m.right) * s,
                              (m.bottom - m.top) * s),
                       lost);
        }
        p.setPen(Pen(kWritten, 3));
        // The outline is 3 pixels wide and centred on its path. Moving it in by 1.5 keeps it whole
        // when the written rectangle reaches the edge of the page, where half of it would
        // otherwise be cut off.
        p.drawRect(Scaled(d.written, s).adjusted(1.5, 1.5, -1.5, -1.5));
        p.setPen(Pen(kMeasured, 2, Qt::DashLine));
        p.drawRect(Scaled(m, s));
    }
    // The measured top cut at full scale, across the middle of the page.
    const int64_t x0 = page.width / 2 - 250;
    // The cast to a signed type lets the difference go below zero for a cut in the first 90 rows,
    // so that max can bring it back to 0. The cut line is drawn at m.top - y0 and so stays right
    // in both cases.
    const int64_t y0 = std::max<int64_t>(0, static_cast<int64_t>(m.top) - 90);
    QImage detail = ToImage(page).copy(static_cast<int>(x0), static_cast<int>(y0), 500, 180);
    {
        QPainter p(&detail);
        p.setPen(Pen(kMeasured, 2, Qt::DashLine));
        p.drawLine(QPointF(0, m.top - y0), QPointF(detail.width(), m.top - y0));
        Label(p, QPointF(6, m.top - y0 - 6), QStringLiteral("measured top %1").arg(m.top),
              kMeasured);
    }
    return Save(folder, "guard.png",
                {{image, QStringLiteral("a. measured %1 (red), written %2 (blue);\nsides kept: %3")
                             .arg(Numbers(m), Numbers(d.written),
                                  SidesText(SideSet::FromBits(d.guardedSides)))},
                 {detail, QStringLiteral("b. the measured top cut at full size: it runs through "
                                         "the text%1")
                              .arg(d.guardedSides & kGuardTop
                                       ? QStringLiteral(",\nso the guard keeps the top side")
                                       : QString())}});
}

// 9. The written rectangle beside the measured one and the paper, as the review report draws
// them.
QImage WrittenPanel(const PageRaster& page, const CropDecision& d) {
    const double s = ScaleFor(page);
    QImage image = Reduced(ToImage(page), s);
    QPainter p(&image);
    if (d.border.found) {
        p.setPen(Pen(kPaper, 2));
        p.drawRect(Scaled(d.border.paper, s));
    }
    // The order of drawing settles what is seen where edges meet: the written outline covers the
    // paper's, and the dashes of the measured one lie on top with the blue showing between them.
    p.setPen(Pen(kWritten, 3));
    p.drawRect(Scaled(d.written, s).adjusted(1.5, 1.5, -1.5, -1.5));
    p.setPen(Pen(kMeasured, 2, Qt::DashLine));
    p.drawRect(Scaled(*d.measured, s));
    return image;
}

bool Written(const QString& folder, const Rules& fullFrame, const PageRaster& colour,
             uint32_t colourDpi, const PageRaster& grey, uint32_t greyDpi) {
    // The decision kept in fullFrame was made in exact mode, so the written rectangle of the
    // default mode needs a run of its own.
    const CropDecision f = Decide(fullFrame.page, 200);
    const CropDecision c = Decide(colour, colourDpi);
    const CropDecision g = Decide(grey, greyDpi);
    auto caption = [](const char* tag, const CropDecision& d) {
        return QStringLiteral("%1 measured %2\nwritten %3")
            .arg(QLatin1String(tag), Numbers(*d.measured), Numbers(d.written));
    };
    return Save(folder, "written.png",
                {{WrittenPanel(fullFrame.page, f), caption("a.", f)},
                 {WrittenPanel(colour, c), caption("b.", c)},
                 {WrittenPanel(grey, g), caption("c.", g)}});
}

// 10. The two modes on the colour capture: the page as --exact writes it and as the default does.
bool Modes(const QString& folder, const PageRaster& colour, uint32_t dpi) {
    const double s = ScaleFor(colour);
    // One decision gives both cuts: its measured rectangle is shown as the result of --exact and
    // its written one as that of the default. Both are reduced by the scale of the whole page, so
    // a difference in size can be seen.
    const CropDecision d = Decide(colour, dpi);
    const PageRaster exact = CropOf(colour, *d.measured);
    const PageRaster model = CropOf(colour, d.written);
    return Save(folder, "modes.png",
                {{Reduced(ToImage(exact), s),
                  QStringLiteral("a. --exact: measured %1").arg(Numbers(*d.measured))},
                 {Reduced(ToImage(model), s),
                  QStringLiteral("b. default: written %1").arg(Numbers(d.written))}});
}

}  // namespace

int main(int argc, char** argv) {
    // Qt needs the application object before text is drawn. Its constructor also takes the options
    // meant for Qt, such as -platform offscreen, out of argc and argv, so the count has to be
    // tested after it and not before.
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    // Creates missing parent folders too, and succeeds when the folder is already there, so the
    // tool can be run again over its earlier pictures.
    if (!QDir().mkpath(folder)) {
        std::fprintf(stderr, "marvane-figures: cannot create %s\n", argv[1]);
        return 1;
    }
    const Rules fullFrame = Measure(gen::GeneratePage(FullFramePage()));
    // GenerateCapture has to be given a place for the truth, but the figures show what the engine
    // finds and do not read it. That is why the second capture may overwrite the first one's.
    gen::CaptureTruth truth;
    const gen::CaptureSpec colourSpec = ColourCapture();
    const PageRaster colour = gen::GenerateCapture(colourSpec, truth);
    const gen::CaptureSpec greySpec = GreyCapture();
    const PageRaster grey = gen::GenerateCapture(greySpec, truth);
    const PageRaster unbordered = gen::GeneratePage(UnborderedPage());

    bool ok = PagesRead(folder, fullFrame.page, colour, grey);
    // With &= the call on the right is made even when ok is already false, so one picture that
    // cannot be written does not keep the rest from being drawn. Writing ok = ok && ... would stop
    // at the first failure.
    ok &= Windows(folder, fullFrame);
    ok &= SideWindows(folder, fullFrame);
    ok &= SideLines(folder, fullFrame);
    ok &= TopBottomLines(folder, fullFrame);
    ok &= MeasuredRectangle(folder, fullFrame);
    ok &= ModelFigure(folder, colour, colourSpec.dpi, grey, greySpec.dpi);
    ok &= Guard(folder, unbordered);
    ok &= Written(folder, fullFrame, colour, colourSpec.dpi, grey, greySpec.dpi);
    ok &= Modes(folder, colour, colourSpec.dpi);
    return ok ? 0 : 1;
}
