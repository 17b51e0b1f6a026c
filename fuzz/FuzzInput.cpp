#include "fuzz/FuzzInput.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <type_traits>
#include <vector>

#include "engine/Crop.h"
#include "engine/RemoveBorders.h"
#include "tiffio/PageFiles.h"
#include "tiffio/PageReader.h"
#include "tiffio/PreparedPage.h"
#include "tiffio/TiffFile.h"

namespace marvane::fuzz {

namespace {

// More pages than this in one input are only listed: a long chain of directories tests the
// listing, which has then been done.
constexpr int kMaxFuzzPages = 8;
// A strip or tile larger than this would be a large allocation inside the library.
constexpr uint64_t kMaxFuzzChunkBytes = uint64_t{64} << 20;

[[noreturn]] void Broken(const char* what) {
    std::fprintf(stderr, "fuzz: %s\n", what);
    std::abort();
}

// A file of its own for the input and one for the output, made once and reused: the page code
// opens pages by path. In memory where the system allows it, else in the temporary folder.
class ScratchFile {
public:
    explicit ScratchFile(const char* name) {
        fd_ = memfd_create(name, MFD_CLOEXEC);
        if (fd_ >= 0) {
            path_ = "/proc/self/fd/" + std::to_string(fd_);
            return;
        }
        const char* dir = std::getenv("TMPDIR");
        std::string pattern = std::string(dir && *dir ? dir : "/tmp") + "/" + name + "-XXXXXX";
        fd_ = mkstemp(pattern.data());
        if (fd_ < 0) Broken("cannot make a scratch file");
        path_ = pattern;
        unlinkOnExit_ = true;
    }
    ~ScratchFile() {
        if (unlinkOnExit_) unlink(path_.c_str());
        close(fd_);
    }
    ScratchFile(const ScratchFile&) = delete;
    ScratchFile& operator=(const ScratchFile&) = delete;

    const std::string& Path() const { return path_; }

    void Fill(const uint8_t* data, size_t size) {
        if (ftruncate(fd_, 0) != 0) Broken("cannot empty a scratch file");
        size_t done = 0;
        while (done < size) {
            const ssize_t n = pwrite(fd_, data + done, size - done, static_cast<off_t>(done));
            if (n <= 0) Broken("cannot fill a scratch file");
            done += static_cast<size_t>(n);
        }
    }

private:
    int fd_ = -1;
    std::string path_;
    bool unlinkOnExit_ = false;
};

// True when the page's header claims a size the fuzzer decodes (see kMaxFuzzPixels).
bool SmallEnough(const PageLocation& where) {
    TiffHandle in = OpenAtDirectory(where.path, where.directoryOffset, nullptr);
    if (!in) return false;
    uint32_t width = 0;
    uint32_t height = 0;
    TIFFGetField(in.get(), TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(in.get(), TIFFTAG_IMAGELENGTH, &height);
    if (uint64_t{width} * height > kMaxFuzzPixels) return false;
    const uint64_t chunk =
        TIFFIsTiled(in.get()) ? TIFFTileSize64(in.get()) : TIFFStripSize64(in.get());
    return chunk <= kMaxFuzzChunkBytes;
}

bool Inside(const CropRect& rect, uint32_t width, uint32_t height) {
    return rect.left < rect.right && rect.top < rect.bottom && rect.right <= width &&
           rect.bottom <= height;
}

// What the measuring step promises about its decision on a page of width x height pixels.
void CheckDecision(const CropDecision& decision, uint32_t width, uint32_t height) {
    if (!Inside(decision.written, width, height)) Broken("the crop to write leaves the page");
    if (!decision.measured) {
        if (decision.written != CropRect{0, 0, width, height} || decision.guardedSides != 0) {
            Broken("an unmeasured page is not written whole");
        }
        return;
    }
    if (!Inside(*decision.measured, width, height)) Broken("the measured crop leaves the page");
    // A guarded side lies outside the measured cut; the others may lie anywhere on the page.
    const CropRect& m = *decision.measured;
    const CropRect& w = decision.written;
    if (((decision.guardedSides & kGuardLeft) && w.left >= m.left) ||
        ((decision.guardedSides & kGuardTop) && w.top >= m.top) ||
        ((decision.guardedSides & kGuardRight) && w.right <= m.right) ||
        ((decision.guardedSides & kGuardBottom) && w.bottom <= m.bottom)) {
        Broken("a guarded side is not outside the measured cut");
    }
    if (decision.border.found && !Inside(decision.border.paper, width, height)) {
        Broken("the paper found leaves the page");
    }
}

// The size ApplyCrop gives for a decision.
void CheckCropped(const CropDecision& decision, uint32_t width, uint32_t height) {
    const CropRect& r = decision.written;
    const uint32_t extra = decision.measured ? 1 : 0;
    if (width != r.right - r.left || height != r.bottom - r.top + extra) {
        Broken("the cropped page has the wrong size");
    }
}

// Measuring and cropping as separate steps, with the guard on and off; off, they must give
// exactly what RemoveBorders gives.
template <typename Page>
void MeasureAndCrop(const Page& page, const BorderSettings& settings) {
    for (const bool guard : {true, false}) {
        CropDecision decision;
        if (MeasureCrop(page, settings, CropMode{.exact = !guard}, decision) != EngineStatus::Ok) {
            return;
        }
        CheckDecision(decision, page.width, page.height);
        Page cropped;
        if (ApplyCrop(page, decision, cropped) != EngineStatus::Ok) return;
        CheckCropped(decision, cropped.width, cropped.height);
        if (!guard) {
            Page removed;
            if (RemoveBorders(page, settings, removed) != EngineStatus::Ok) return;
            if (removed.width != cropped.width || removed.height != cropped.height) {
                Broken("measuring and cropping differ from removing the border");
            }
            if constexpr (std::is_same_v<Page, PageRaster>) {
                if (removed.pixels != cropped.pixels) Broken("cropped pixels differ");
            } else {
                if (removed.bits != cropped.bits) Broken("cropped bits differ");
            }
        }
    }
}

// The engine's own steps on the page as the decoder gives it, by both routes.
void MeasurePage(const PageLocation& where, const BorderSettings& settings) {
    TiffMessageLog messages;
    TiffHandle in = OpenAtDirectory(where.path, where.directoryOffset, &messages);
    if (!in) return;
    PageLayout layout;
    if (!ReadPageLayout(in.get(), layout)) return;
    const auto pageNumber = static_cast<unsigned int>(where.index) + 1;
    if (IsPlainBilevel(in.get(), layout) && CheckPageSize(in.get(), layout, pageNumber)) {
        BilevelPage rows;
        if (ReadBilevelRows(in.get(), layout, rows) == BilevelRead::Done) {
            MeasureAndCrop(rows, settings);
        }
        in = OpenAtDirectory(where.path, where.directoryOffset, &messages);
        if (!in) return;
    }
    PageTags tags;
    PageRaster raster;
    if (DecodePage(in.get(), pageNumber, layout, tags, raster)) MeasureAndCrop(raster, settings);
}

// Two preparations of one page must agree on what they write.
void CheckSameWritten(const PreparedPage& a, const PreparedPage& b) {
    if (a.width != b.width || a.height != b.height) Broken("the routes crop differently");
    if (!a.strip.empty() && !b.strip.empty() && a.written.compression == b.written.compression &&
        a.strip != b.strip) {
        Broken("the routes encode different pixels");
    }
}

// A page prepared whole must have every strip in its place in the file: one the library made
// up (a strip list shorter than the page) holds rows the page does not have.
void CheckStripsInPlace(const PageLocation& where, const PreparedPage& page) {
    TiffHandle in = OpenAtDirectory(where.path, where.directoryOffset, nullptr);
    if (!in) return;  // prepared from this very directory a moment ago: cannot happen
    const bool inPlace = StripsOutOfPlace(in.get()).empty();
    if (!page.damaged && !inPlace) Broken("a page with strips out of place was prepared whole");
    if (page.damaged && !inPlace && !page.stored.strips.empty()) {
        Broken("strips out of place were copied through");
    }
}

// Walking the pages again finds the same pages, and the same break in their chain.
void CheckSameWalk(const std::string& path, int listed, const std::string& brokenChain) {
    InputPages again;
    TiffMessageLog messages;
    if (!again.Open(path, &messages)) Broken("a file opened once does not open again");
    int count = 0;
    do {
        ++count;
    } while (again.Next());
    if (count != listed) Broken("walking the pages again finds another number of them");
    if (again.BrokenChain() != brokenChain) Broken("walking the pages again breaks elsewhere");
    const bool told =
        !messages.messages.empty() && messages.messages.back().error &&
        messages.messages.back().text.find("The pages after page " + std::to_string(listed)) == 0;
    if (!brokenChain.empty() && !told) Broken("a broken chain of pages is not told");
}

struct Written {
    uint32_t width = 0;
    uint32_t height = 0;
    bool asStored = false;  // copied through as its input stored it: decodes no better there
};

// Reads back a finished output: every page written must be there, at its size, and must be
// ready to go through a run again.
void ReadBack(const std::string& path, const std::vector<Written>& written,
              const BorderSettings& settings) {
    TiffMessageLog messages;
    InputPages pages;
    if (!pages.Open(path, &messages)) Broken("the output cannot be opened");
    size_t count = 0;
    do {
        const PageLocation where = pages.Current();
        if (count == written.size()) Broken("the output has more pages than were written");
        if (written[count].asStored) {
            ++count;
            continue;
        }
        TiffHandle in = OpenAtDirectory(where.path, where.directoryOffset, &messages);
        if (!in) Broken("an output page cannot be opened");
        PageLayout layout;
        PageTags tags;
        PageRaster raster;
        if (!DecodePage(in.get(), static_cast<unsigned int>(count) + 1, layout, tags, raster)) {
            Broken("an output page cannot be decoded");
        }
        if (raster.width != written[count].width || raster.height != written[count].height) {
            Broken("an output page has the wrong size");
        }
        PreparedPage again;
        TiffMessageLog pageMessages;
        if (!PreparePage(where, settings, path, again, pageMessages)) {
            Broken("an output page cannot be prepared again");
        }
        ++count;
    } while (pages.Next());
    if (count != written.size()) Broken("the output has fewer pages than were written");
}

}  // namespace

void FuzzOneInput(const uint8_t* data, size_t size) {
    static ScratchFile input("marvane-fuzz-input");
    static ScratchFile output("marvane-fuzz-output");
    input.Fill(data, size);
    const BorderSettings settings;

    TiffMessageLog messages;
    InputPages pages;
    if (!pages.Open(input.Path(), &messages)) return;
    OutputPages out;
    bool outputWhole = out.Create(output.Path(), &messages);
    std::vector<Written> written;
    int listed = 0;
    do {
        const PageLocation where = pages.Current();
        if (++listed > kMaxFuzzPages || !SmallEnough(where)) continue;
        PreparedPage fastest;
        PreparedPage rgba;
        TiffMessageLog fastestMessages;
        TiffMessageLog rgbaMessages;
        const bool fast = PreparePage(where, settings, output.Path(), fastest, fastestMessages,
                                      DecodeRoute::Fastest);
        const bool slow =
            PreparePage(where, settings, output.Path(), rgba, rgbaMessages, DecodeRoute::Rgba);
        if (fast && slow) CheckSameWritten(fastest, rgba);
        if (fast) CheckStripsInPlace(where, fastest);
        if (slow) CheckStripsInPlace(where, rgba);
        MeasurePage(where, settings);
        if (fast && outputWhole) {
            outputWhole = out.Append(fastest);
            if (outputWhole) {
                written.push_back(
                    {fastest.width, fastest.height, fastest.damaged || fastest.keptWhole});
            }
        }
    } while (pages.Next());
    CheckSameWalk(input.Path(), listed, pages.BrokenChain());
    outputWhole = outputWhole && out.Finish();
    out.Close();
    if (outputWhole && !written.empty()) ReadBack(output.Path(), written, settings);
}

}  // namespace marvane::fuzz
