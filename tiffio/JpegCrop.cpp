#include "tiffio/JpegCrop.h"

// jpeglib.h needs size_t and FILE declared before it.
#include <jerror.h>
#include <jpeglib.h>

#include <algorithm>
#include <csetjmp>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <utility>

#include "tiffio/PixelPool.h"

namespace marvane {

namespace {

// libjpeg reports an error by calling error_exit, which must not return: ours jumps back to
// the call that began the step (Guarded), with the library's message kept. Warnings (damaged
// data that libjpeg reads on regardless) are kept too: a page whose blocks are doubtful is not
// copied.
struct ErrorManager {
    jpeg_error_mgr pub;  // first, so that the library's pointer is ours
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
    bool warned;
};

void ExitOnError(j_common_ptr info) {
    auto* err = reinterpret_cast<ErrorManager*>(info->err);
    (*info->err->format_message)(info, err->message);
    std::longjmp(err->jump, 1);
}

void KeepWarning(j_common_ptr info, int level) {
    if (level >= 0) return;  // trace messages
    auto* err = reinterpret_cast<ErrorManager*>(info->err);
    if (!err->warned) (*info->err->format_message)(info, err->message);
    err->warned = true;
    ++info->err->num_warnings;
}

void InitErrors(ErrorManager& err) {
    jpeg_std_error(&err.pub);
    err.pub.error_exit = ExitOnError;
    err.pub.emit_message = KeepWarning;
    err.message[0] = '\0';
    err.warned = false;
}

// Runs steps, a few libjpeg calls, and returns false when libjpeg gave up on them. Nothing that
// needs destroying may live inside steps: the jump out of the library passes over it.
template <typename Steps>
bool Guarded(ErrorManager& err, const Steps& steps) {
    if (setjmp(err.jump) != 0) return false;
    steps();
    return true;
}

// A JPEG stream read from memory.
struct MemorySource {
    jpeg_source_mgr pub;
    bool ranOut;  // the stream ended before its end marker
};

constexpr JOCTET kEndOfImage[2] = {0xFF, JPEG_EOI};

void InitSource(j_decompress_ptr) {}

// The stream ended before its end marker: libjpeg is given one to finish on. Where the stream's
// blocks are whole, that is all; where they are cut short, libjpeg says so when it runs out of
// them (a warning, which fails the copy).
boolean FillInput(j_decompress_ptr info) {
    reinterpret_cast<MemorySource*>(info->src)->ranOut = true;
    info->src->next_input_byte = kEndOfImage;
    info->src->bytes_in_buffer = sizeof kEndOfImage;
    return TRUE;
}

void SkipInput(j_decompress_ptr info, long count) {
    if (count <= 0) return;
    while (static_cast<size_t>(count) > info->src->bytes_in_buffer) {
        count -= static_cast<long>(info->src->bytes_in_buffer);
        FillInput(info);
    }
    info->src->next_input_byte += count;
    info->src->bytes_in_buffer -= static_cast<size_t>(count);
}

void TermSource(j_decompress_ptr) {}

void SetSource(j_decompress_ptr info, MemorySource& source, const uint8_t* bytes, size_t size) {
    source.pub.init_source = InitSource;
    source.pub.fill_input_buffer = FillInput;
    source.pub.skip_input_data = SkipInput;
    source.pub.resync_to_restart = jpeg_resync_to_restart;
    source.pub.term_source = TermSource;
    source.pub.next_input_byte = bytes;
    source.pub.bytes_in_buffer = size;
    source.ranOut = false;
    info->src = &source.pub;
}

// A JPEG stream written into a vector, which grows as the stream does.
struct VectorDestination {
    jpeg_destination_mgr pub;
    std::vector<uint8_t>* bytes;
};

bool Grow(std::vector<uint8_t>& bytes, size_t size) noexcept {
    try {
        bytes.resize(size);
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

void InitDestination(j_compress_ptr info) {
    auto* dest = reinterpret_cast<VectorDestination*>(info->dest);
    dest->bytes->clear();
    if (!Grow(*dest->bytes, 1 << 16)) ERREXIT1(info, JERR_OUT_OF_MEMORY, 0);
    dest->pub.next_output_byte = dest->bytes->data();
    dest->pub.free_in_buffer = dest->bytes->size();
}

// Called with the buffer full.
boolean EmptyOutput(j_compress_ptr info) {
    auto* dest = reinterpret_cast<VectorDestination*>(info->dest);
    const size_t used = dest->bytes->size();
    if (!Grow(*dest->bytes, used * 2)) ERREXIT1(info, JERR_OUT_OF_MEMORY, 0);
    dest->pub.next_output_byte = dest->bytes->data() + used;
    dest->pub.free_in_buffer = dest->bytes->size() - used;
    return TRUE;
}

void TermDestination(j_compress_ptr info) {
    auto* dest = reinterpret_cast<VectorDestination*>(info->dest);
    dest->bytes->resize(dest->bytes->size() - dest->pub.free_in_buffer);
}

// A libjpeg decompressor that is destroyed with its owner. Neither copied nor moved: the
// library keeps pointers into it.
struct Decompressor {
    jpeg_decompress_struct info{};
    ErrorManager err{};
    MemorySource source{};
    bool created = false;

    Decompressor() = default;
    Decompressor(const Decompressor&) = delete;
    Decompressor& operator=(const Decompressor&) = delete;
    ~Decompressor() {
        if (created) jpeg_destroy_decompress(&info);
    }

    bool Create() {
        InitErrors(err);
        info.err = &err.pub;
        return Guarded(err, [this] {
            jpeg_create_decompress(&info);
            created = true;
        });
    }
};

struct Compressor {
    jpeg_compress_struct info{};
    ErrorManager err{};
    VectorDestination dest{};
    bool created = false;

    Compressor() = default;
    Compressor(const Compressor&) = delete;
    Compressor& operator=(const Compressor&) = delete;
    ~Compressor() {
        if (created) jpeg_destroy_compress(&info);
    }

    bool Create() {
        InitErrors(err);
        info.err = &err.pub;
        dest.pub.init_destination = InitDestination;
        dest.pub.empty_output_buffer = EmptyOutput;
        dest.pub.term_destination = TermDestination;
        return Guarded(err, [this] {
            jpeg_create_compress(&info);
            created = true;
            info.dest = &dest.pub;
        });
    }
};

uint32_t CeilDiv(uint32_t a, uint32_t b) { return a / b + (a % b != 0 ? 1 : 0); }

uint64_t Plus(uint64_t a, uint64_t b) { return a > UINT64_MAX - b ? UINT64_MAX : a + b; }

uint64_t Times(uint64_t a, uint64_t b) { return a != 0 && b > UINT64_MAX / a ? UINT64_MAX : a * b; }

// One component's kept blocks, row by row.
struct BlockPlane {
    uint32_t columns = 0;
    uint32_t rows = 0;
    std::vector<JCOEF> coefficients;  // DCTSIZE2 per block

    JCOEF* Row(uint32_t row) { return coefficients.data() + size_t{row} * columns * DCTSIZE2; }
};

// Where the copy stands: the page's geometry and the blocks kept so far.
struct BlockCopy {
    JpegGrid grid;
    uint32_t pageWidth = 0;
    uint32_t pageHeight = 0;
    uint32_t rowsPerStrip = 0;  // of the input
    CropRect rect;
    int components = 0;
    int samplingH[MAX_COMPONENTS] = {};
    int samplingV[MAX_COMPONENTS] = {};
    BlockPlane planes[MAX_COMPONENTS];
};

std::string LibraryReason(const ErrorManager& err) {
    return std::string("libjpeg reports \"") + err.message + "\"";
}

// Reads the page's JPEG tables, when it has them apart from its strips.
std::vector<uint8_t> ReadTables(TIFF* in) {
    uint32_t size = 0;
    void* bytes = nullptr;
    if (!TIFFGetField(in, TIFFTAG_JPEGTABLES, &size, &bytes) || !bytes || size == 0) return {};
    const auto* first = static_cast<const uint8_t*>(bytes);
    return std::vector<uint8_t>(first, first + size);
}

// Reads strip s as stored. False when it cannot be read whole (or claims more than the file).
bool ReadStrip(TIFF* in, uint32_t s, std::vector<uint8_t>& strip) {
    const tmsize_t size = TIFFRawStripSize(in, s);
    const uint64_t fileSize = TIFFGetSizeProc(in)(TIFFClientdata(in));
    if (size <= 0 || static_cast<uint64_t>(size) > fileSize) return false;
    strip.resize(static_cast<size_t>(size));
    return TIFFReadRawStrip(in, s, strip.data(), size) == size;
}

// Reads the page's tables, when it has them, and the header of one strip into reader. False
// with reason when either cannot be read whole; stream names the strip's data in it.
bool ReadStreamHeader(Decompressor& reader, const std::vector<uint8_t>& tables,
                      const std::vector<uint8_t>& strip, int& header, std::string& reason,
                      const std::string& stream = "a strip's JPEG data") {
    j_decompress_ptr info = &reader.info;
    bool tablesWhole = true;
    bool headerWhole = true;
    header = JPEG_HEADER_OK;
    const bool read = Guarded(reader.err, [&] {
        if (!tables.empty()) {
            SetSource(info, reader.source, tables.data(), tables.size());
            jpeg_read_header(info, FALSE);
            tablesWhole = !reader.source.ranOut;
        }
        SetSource(info, reader.source, strip.data(), strip.size());
        header = jpeg_read_header(info, TRUE);
        headerWhole = !reader.source.ranOut;
    });
    if (!tablesWhole) {
        reason = "its JPEG tables are cut short";
        return false;
    }
    if (!read || reader.err.warned || !headerWhole) {
        reason = stream + " cannot be read (" +
                 (headerWhole ? LibraryReason(reader.err) : "its header is cut short") + ")";
        return false;
    }
    return true;
}

// Reads the header and the blocks of one strip into reader. False with reason when the stream
// cannot be read or does not agree with the page's directory.
bool ReadStripBlocks(Decompressor& reader, const std::vector<uint8_t>& tables,
                     const std::vector<uint8_t>& strip, const BlockCopy& copy, uint32_t stripRows,
                     jvirt_barray_ptr*& arrays, std::string& reason, bool readBlocks = true) {
    j_decompress_ptr info = &reader.info;
    int header = JPEG_HEADER_OK;
    arrays = nullptr;
    if (!ReadStreamHeader(reader, tables, strip, header, reason)) return false;
    if (header != JPEG_HEADER_OK || info->image_width != copy.pageWidth ||
        info->image_height != stripRows || info->num_components != copy.components ||
        info->data_precision != 8) {
        reason = "a strip's JPEG data does not match the page's size or samples";
        return false;
    }
    int maxH = 1;
    int maxV = 1;
    for (int c = 0; c < info->num_components; ++c) {
        maxH = std::max(maxH, info->comp_info[c].h_samp_factor);
        maxV = std::max(maxV, info->comp_info[c].v_samp_factor);
    }
    bool sampling = static_cast<uint32_t>(maxH * DCTSIZE) == copy.grid.width &&
                    static_cast<uint32_t>(maxV * DCTSIZE) == copy.grid.height;
    for (int c = 0; sampling && c < info->num_components; ++c) {
        sampling = info->comp_info[c].h_samp_factor == copy.samplingH[c] &&
                   info->comp_info[c].v_samp_factor == copy.samplingV[c];
    }
    if (!sampling) {
        reason = "a strip's JPEG data is subsampled otherwise than the page's tags say";
        return false;
    }
    if (!readBlocks) return true;
    if (!Guarded(reader.err, [&] { arrays = jpeg_read_coefficients(info); }) || reader.err.warned ||
        !arrays) {
        reason = "a strip's JPEG data cannot be read (" + LibraryReason(reader.err) + ")";
        return false;
    }
    return true;
}

// True when every component of b is quantised with the tables of the same component of a.
// The table component c is quantised with: as its blocks were read, or, of a stream whose header
// alone is read, the one its header names.
const JQUANT_TBL* QuantisationOf(const jpeg_decompress_struct& info, int c) {
    const jpeg_component_info& comp = info.comp_info[c];
    if (comp.quant_table) return comp.quant_table;
    return comp.quant_tbl_no >= 0 && comp.quant_tbl_no < NUM_QUANT_TBLS
               ? info.quant_tbl_ptrs[comp.quant_tbl_no]
               : nullptr;
}

bool SameQuantisation(const jpeg_decompress_struct& a, const jpeg_decompress_struct& b) {
    for (int c = 0; c < a.num_components; ++c) {
        const JQUANT_TBL* qa = QuantisationOf(a, c);
        const JQUANT_TBL* qb = QuantisationOf(b, c);
        if (!qa || !qb || std::memcmp(qa->quantval, qb->quantval, sizeof qa->quantval) != 0) {
            return false;
        }
    }
    return true;
}

// Copies the blocks of input strip s (read into reader) that the crop keeps into copy's planes.
// With read, the blocks come from there instead of arrays.
bool KeepStripBlocks(Decompressor& reader, jvirt_barray_ptr* arrays, uint32_t s, BlockCopy& copy,
                     const JpegBlocksRead* read) {
    j_decompress_ptr info = &reader.info;
    return Guarded(reader.err, [&] {
        for (int c = 0; c < copy.components; ++c) {
            const jpeg_component_info& comp = info->comp_info[c];
            const int h = comp.h_samp_factor;
            const int v = comp.v_samp_factor;
            // The strip's block rows and columns, whole units of blocks included.
            const uint32_t sourceRows = CeilDiv(comp.height_in_blocks, v) * v;
            const uint32_t sourceColumns =
                read ? read->columns[c] : CeilDiv(comp.width_in_blocks, h) * h;
            const uint32_t stripBlockRows = copy.rowsPerStrip / copy.grid.height * v;
            const uint32_t firstRow = copy.rect.top / copy.grid.height * v;
            const uint32_t firstColumn = copy.rect.left / copy.grid.width * h;
            BlockPlane& plane = copy.planes[c];
            if (firstColumn + plane.columns > sourceColumns) ERREXIT(info, JERR_BAD_DCTSIZE);
            for (uint32_t r = 0; r < sourceRows; ++r) {
                const uint64_t pageRow = uint64_t{s} * stripBlockRows + r;
                if (pageRow < firstRow || pageRow - firstRow >= plane.rows) continue;
                const JCOEF* from = nullptr;
                if (read) {
                    if (r >= read->stripRows[c]) ERREXIT(info, JERR_BAD_DCTSIZE);
                    const uint64_t readRow = uint64_t{s} * read->stripRows[c] + r;
                    if ((readRow + 1) * sourceColumns * DCTSIZE2 > read->coefficients[c].size()) {
                        ERREXIT(info, JERR_BAD_DCTSIZE);
                    }
                    from = read->coefficients[c].data() + readRow * sourceColumns * DCTSIZE2;
                } else {
                    JBLOCKARRAY row = (*info->mem->access_virt_barray)(
                        reinterpret_cast<j_common_ptr>(info), arrays[c], r, 1, FALSE);
                    from = row[0][0];
                }
                std::memcpy(plane.Row(static_cast<uint32_t>(pageRow - firstRow)),
                            from + size_t{firstColumn} * DCTSIZE2, sizeof(JBLOCK) * plane.columns);
            }
        }
    });
}

// Writes the kept blocks as new strips of rowsPerStrip rows into page, with the quantisation
// of reference, the stream the first kept blocks came from, and standard Huffman tables shared
// through page.tables.
bool WriteStrips(Decompressor& reference, BlockCopy& copy, JpegBlockPage& page,
                 std::string& reason) {
    Compressor writer;
    if (!writer.Create()) {
        reason = "libjpeg cannot be started (" + LibraryReason(writer.err) + ")";
        return false;
    }
    j_compress_ptr info = &writer.info;
    const uint32_t strips = CeilDiv(page.height, page.rowsPerStrip);
    page.strips.assign(strips, {});
    const bool written = Guarded(writer.err, [&] {
        jpeg_copy_critical_parameters(&reference.info, info);
        // The markers the input's streams had, and no others.
        info->write_JFIF_header = reference.info.saw_JFIF_marker;
        info->write_Adobe_marker = reference.info.saw_Adobe_marker;
        writer.dest.bytes = &page.tables;
        jpeg_write_tables(info);
        for (uint32_t k = 0; k < strips; ++k) {
            const uint32_t top = k * page.rowsPerStrip;
            const uint32_t rows = std::min(page.rowsPerStrip, page.height - top);
            info->image_width = page.width;
            info->image_height = rows;
            jvirt_barray_ptr arrays[MAX_COMPONENTS] = {};
            uint32_t blockRows[MAX_COMPONENTS] = {};
            for (int c = 0; c < copy.components; ++c) {
                blockRows[c] = CeilDiv(rows, copy.grid.height) * copy.samplingV[c];
                arrays[c] = (*info->mem->request_virt_barray)(
                    reinterpret_cast<j_common_ptr>(info), JPOOL_IMAGE, TRUE, copy.planes[c].columns,
                    blockRows[c], copy.samplingV[c]);
            }
            writer.dest.bytes = &page.strips[k];
            jpeg_write_coefficients(info, arrays);
            // The tables are in page.tables; the strips leave them out.
            jpeg_suppress_tables(info, TRUE);
            for (int c = 0; c < copy.components; ++c) {
                BlockPlane& plane = copy.planes[c];
                const uint32_t firstRow = top / copy.grid.height * copy.samplingV[c];
                for (uint32_t r = 0; r < blockRows[c]; ++r) {
                    JBLOCKARRAY row = (*info->mem->access_virt_barray)(
                        reinterpret_cast<j_common_ptr>(info), arrays[c], r, 1, TRUE);
                    std::memcpy(row[0], plane.Row(firstRow + r), sizeof(JBLOCK) * plane.columns);
                }
            }
            jpeg_finish_compress(info);
        }
    });
    if (!written) {
        reason = "its blocks cannot be written again (" + LibraryReason(writer.err) + ")";
        return false;
    }
    return true;
}

bool CopyBlocks(TIFF* in, const PageLayout& layout, const JpegGrid& grid, const CropRect& rect,
                JpegBlockPage& page, std::string& reason, const JpegBlocksRead* read) {
    BlockCopy copy;
    copy.grid = grid;
    copy.pageWidth = layout.width;
    copy.pageHeight = layout.height;
    copy.rect = rect;
    copy.components = layout.samplesPerPixel;
    uint32_t rowsPerStrip = layout.height;
    TIFFGetFieldDefaulted(in, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
    copy.rowsPerStrip = std::min(rowsPerStrip, layout.height);
    const uint32_t stripCount = TIFFNumberOfStrips(in);
    if (read && read->components != copy.components) read = nullptr;
    const bool stripsOnGrid = stripCount == 1 || copy.rowsPerStrip % grid.height == 0;
    if (!stripsOnGrid || copy.components < 1 || copy.components > MAX_COMPONENTS ||
        rect.left % grid.width != 0 || rect.top % grid.height != 0 || rect.right <= rect.left ||
        rect.bottom <= rect.top || rect.right > layout.width || rect.bottom > layout.height ||
        copy.rowsPerStrip == 0 || stripCount != CeilDiv(layout.height, copy.rowsPerStrip)) {
        reason = "its strips do not fit its size";
        return false;
    }
    // Component 0 carries the full resolution; the others of a YCbCr page are subsampled.
    for (int c = 0; c < copy.components; ++c) {
        copy.samplingH[c] = c == 0 ? static_cast<int>(grid.width / DCTSIZE) : 1;
        copy.samplingV[c] = c == 0 ? static_cast<int>(grid.height / DCTSIZE) : 1;
    }

    page = JpegBlockPage{};
    page.width = rect.right - rect.left;
    page.height = rect.bottom - rect.top;
    page.rowsPerStrip = std::min(copy.rowsPerStrip, page.height);
    for (int c = 0; c < copy.components; ++c) {
        BlockPlane& plane = copy.planes[c];
        plane.columns = CeilDiv(page.width, grid.width) * copy.samplingH[c];
        plane.rows = CeilDiv(page.height, grid.height) * copy.samplingV[c];
        plane.coefficients.assign(size_t{plane.columns} * plane.rows * DCTSIZE2, 0);
    }

    const std::vector<uint8_t> tables = ReadTables(in);
    // The strips that hold the kept rows, whole units of blocks below the last one included.
    const uint64_t lastRow = std::min<uint64_t>(
        uint64_t{rect.top} + uint64_t{CeilDiv(page.height, grid.height)} * grid.height,
        layout.height);
    const uint32_t firstStrip = rect.top / copy.rowsPerStrip;
    const uint32_t lastStrip = static_cast<uint32_t>((lastRow - 1) / copy.rowsPerStrip);

    // The first strip read stays open: the new strips take its quantisation.
    Decompressor reference;
    std::unique_ptr<Decompressor> reader;
    if (!reference.Create()) {
        reason = "libjpeg cannot be started (" + LibraryReason(reference.err) + ")";
        return false;
    }
    std::vector<uint8_t> strip;
    for (uint32_t s = firstStrip; s <= lastStrip; ++s) {
        if (!ReadStrip(in, s, strip)) {
            reason = "its strip " + std::to_string(s + 1) + " cannot be read";
            return false;
        }
        const bool first = s == firstStrip;
        if (!first && !reader) {
            reader = std::make_unique<Decompressor>();
            if (!reader->Create()) {
                reason = "libjpeg cannot be started (" + LibraryReason(reader->err) + ")";
                return false;
            }
        }
        Decompressor& current = first ? reference : *reader;
        const uint32_t stripRows =
            std::min(copy.rowsPerStrip, layout.height - s * copy.rowsPerStrip);
        jvirt_barray_ptr* arrays = nullptr;
        if (!ReadStripBlocks(current, tables, strip, copy, stripRows, arrays, reason, !read)) {
            return false;
        }
        if (!first && !SameQuantisation(reference.info, current.info)) {
            reason = "its strips are quantised with different tables";
            return false;
        }
        if (!KeepStripBlocks(current, arrays, s, copy, read)) {
            reason = "a strip's JPEG data has fewer blocks than its size needs";
            return false;
        }
        if (!first) jpeg_abort_decompress(&current.info);
    }
    return WriteStrips(reference, copy, page, reason);
}

// Decodes one strip's stream into rows rows of raster from row top. False when libjpeg gives
// up or says a word, or the stream disagrees with the page.
// Keeps the blocks of strip s, just decoded in buffered-image mode, in blocks; the first strip
// sets their layout, which every other must share. False when one does not.
bool KeepDecodedBlocks(Decompressor& reader, uint32_t s, uint32_t strips, uint32_t rowsPerStrip,
                       JpegBlocksRead& blocks) {
    j_decompress_ptr info = &reader.info;
    jvirt_barray_ptr* arrays = nullptr;
    if (!Guarded(reader.err, [&] { arrays = jpeg_read_coefficients(info); }) || !arrays ||
        info->num_components > JpegBlocksRead::kMostComponents) {
        return false;
    }
    if (s == 0) blocks.components = info->num_components;
    if (blocks.components != info->num_components) return false;
    int maxV = 1;
    for (int c = 0; c < info->num_components; ++c) {
        maxV = std::max(maxV, info->comp_info[c].v_samp_factor);
    }
    return Guarded(reader.err, [&] {
        for (int c = 0; c < info->num_components; ++c) {
            const jpeg_component_info& comp = info->comp_info[c];
            const int h = comp.h_samp_factor;
            const int v = comp.v_samp_factor;
            const uint32_t sourceRows = CeilDiv(comp.height_in_blocks, v) * v;
            const uint32_t sourceColumns = CeilDiv(comp.width_in_blocks, h) * h;
            // A strip's block rows, as cropping counts them: its rows over the unit's height.
            const uint32_t stripRows =
                strips == 1 ? sourceRows : rowsPerStrip / (DCTSIZE * maxV) * v;
            if (s == 0) {
                blocks.columns[c] = sourceColumns;
                blocks.stripRows[c] = stripRows;
                blocks.coefficients[c].resize(size_t{strips} * stripRows * sourceColumns *
                                              DCTSIZE2);
            }
            if (blocks.columns[c] != sourceColumns || blocks.stripRows[c] != stripRows ||
                sourceRows > stripRows) {
                ERREXIT(info, JERR_BAD_DCTSIZE);
            }
            JCOEF* to =
                blocks.coefficients[c].data() + size_t{s} * stripRows * sourceColumns * DCTSIZE2;
            for (uint32_t r = 0; r < sourceRows; ++r) {
                JBLOCKARRAY row = (*info->mem->access_virt_barray)(
                    reinterpret_cast<j_common_ptr>(info), arrays[c], r, 1, FALSE);
                std::memcpy(to + size_t{r} * sourceColumns * DCTSIZE2, row[0],
                            sizeof(JBLOCK) * sourceColumns);
            }
        }
    });
}

bool DecodeStripPixels(Decompressor& reader, const std::vector<uint8_t>& tables,
                       const std::vector<uint8_t>& strip, const PageLayout& layout, bool colour,
                       uint32_t top, uint32_t rows, PageRaster& raster, bool keepBlocks) {
    j_decompress_ptr info = &reader.info;
    int header = JPEG_HEADER_OK;
    std::string reason;
    if (!ReadStreamHeader(reader, tables, strip, header, reason)) return false;
    if (header != JPEG_HEADER_OK || info->image_width != layout.width ||
        info->image_height != rows || info->num_components != (colour ? 3 : 1) ||
        info->data_precision != 8) {
        return false;
    }
    // As the library's RGBA reading asks libjpeg for them: YCbCr turned into RGB by libjpeg,
    // grey as it is stored; both widened to four bytes with an opaque alpha.
    info->jpeg_color_space = colour ? JCS_YCbCr : JCS_GRAYSCALE;
    info->out_color_space = JCS_EXT_RGBA;
    // Buffered, the decoder keeps the strip's blocks once it has made their pixels.
    info->buffered_image = keepBlocks ? TRUE : FALSE;
    uint32_t* first = raster.pixels.data() + size_t{top} * layout.width;
    const bool read = Guarded(reader.err, [&] {
        jpeg_start_decompress(info);
        if (keepBlocks) jpeg_start_output(info, info->input_scan_number);
        JSAMPROW row[1];
        while (info->output_scanline < info->output_height) {
            row[0] =
                reinterpret_cast<JSAMPROW>(first + size_t{info->output_scanline} * layout.width);
            if (jpeg_read_scanlines(info, row, 1) != 1) ERREXIT(info, JERR_BAD_STATE);
        }
        if (keepBlocks) {
            jpeg_finish_output(info);
            // A single scan of blocks: the stream must end with it.
            if (!jpeg_input_complete(info)) ERREXIT(info, JERR_BAD_STATE);
        } else {
            jpeg_finish_decompress(info);
        }
    });
    if (!read || reader.err.warned || reader.source.ranOut) {
        jpeg_abort_decompress(info);
        return false;
    }
    return true;
}

bool DecodeAllStrips(TIFF* in, const PageLayout& layout, PageRaster& raster,
                     JpegBlocksRead* blocks) {
    uint16_t compression = COMPRESSION_NONE;
    uint16_t planar = PLANARCONFIG_CONTIG;
    uint16_t orientation = ORIENTATION_TOPLEFT;
    uint16_t sampleFormat = SAMPLEFORMAT_UINT;
    TIFFGetFieldDefaulted(in, TIFFTAG_COMPRESSION, &compression);
    TIFFGetFieldDefaulted(in, TIFFTAG_PLANARCONFIG, &planar);
    TIFFGetFieldDefaulted(in, TIFFTAG_ORIENTATION, &orientation);
    TIFFGetFieldDefaulted(in, TIFFTAG_SAMPLEFORMAT, &sampleFormat);
    const bool colour = layout.photometric == PHOTOMETRIC_YCBCR && layout.samplesPerPixel == 3;
    const bool grey = layout.photometric == PHOTOMETRIC_MINISBLACK && layout.samplesPerPixel == 1;
    if (compression != COMPRESSION_JPEG || TIFFIsTiled(in) || layout.bitsPerSample != 8 ||
        layout.extraSamples != 0 || sampleFormat != SAMPLEFORMAT_UINT || (!colour && !grey) ||
        planar != PLANARCONFIG_CONTIG || orientation != ORIENTATION_TOPLEFT) {
        return false;
    }
    uint32_t rowsPerStrip = layout.height;
    TIFFGetFieldDefaulted(in, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
    rowsPerStrip = std::min(rowsPerStrip, layout.height);
    if (rowsPerStrip == 0 || TIFFNumberOfStrips(in) != CeilDiv(layout.height, rowsPerStrip)) {
        return false;
    }
    raster.width = layout.width;
    raster.height = layout.height;
    // Every pixel is decoded over, so a block kept from an earlier page is not cleared first.
    const uint64_t count = uint64_t{layout.width} * layout.height;
    raster.pixels = TakePagePixels(count);
    raster.pixels.resize(static_cast<size_t>(count));
    const std::vector<uint8_t> tables = ReadTables(in);
    Decompressor reader;
    if (!reader.Create()) return false;
    std::vector<uint8_t> strip;
    const uint32_t strips = TIFFNumberOfStrips(in);
    bool keepBlocks = blocks != nullptr;
    for (uint32_t s = 0; s < strips; ++s) {
        const uint32_t top = s * rowsPerStrip;
        const uint32_t rows = std::min(rowsPerStrip, layout.height - top);
        if (!ReadStrip(in, s, strip) || !DecodeStripPixels(reader, tables, strip, layout, colour,
                                                           top, rows, raster, keepBlocks)) {
            return false;
        }
        if (keepBlocks && !KeepDecodedBlocks(reader, s, strips, rowsPerStrip, *blocks)) {
            // Blocks that cannot be kept are read again if the page is cropped on them.
            keepBlocks = false;
            *blocks = JpegBlocksRead{};
        }
        jpeg_abort_decompress(&reader.info);
    }
    return true;
}

}  // namespace

bool DecodeJpegPixels(TIFF* in, const PageLayout& layout, PageRaster& raster,
                      JpegBlocksRead* blocks) {
    bool decoded = false;
    try {
        decoded = DecodeAllStrips(in, layout, raster, blocks);
    } catch (const std::bad_alloc&) {
        decoded = false;
    }
    if (!decoded && blocks) *blocks = JpegBlocksRead{};
    if (!decoded) {
        GivePagePixels(std::move(raster.pixels));
        raster = PageRaster{};
    }
    return decoded;
}

bool JpegDataWhole(TIFF* in, std::string& words) {
    const std::vector<uint8_t> tables = ReadTables(in);
    const bool tiled = TIFFIsTiled(in);
    const uint32_t chunks = tiled ? TIFFNumberOfTiles(in) : TIFFNumberOfStrips(in);
    const char* what = tiled ? "tile " : "strip ";
    std::vector<uint8_t> chunk;
    for (uint32_t s = 0; s < chunks; ++s) {
        const std::string name = what + std::to_string(s + 1) + " of " + std::to_string(chunks);
        const uint64_t stored = TIFFGetStrileByteCount(in, s);
        const uint64_t fileSize = TIFFGetSizeProc(in)(TIFFClientdata(in));
        const auto size = static_cast<tmsize_t>(std::min(stored, fileSize));
        bool read = stored > 0 && stored <= fileSize;
        if (read) {
            chunk.resize(static_cast<size_t>(size));
            read = (tiled ? TIFFReadRawTile(in, s, chunk.data(), size)
                          : TIFFReadRawStrip(in, s, chunk.data(), size)) == size;
        }
        if (!read) {
            words = "its " + name + " cannot be read";
            return false;
        }
        Decompressor reader;
        int header = JPEG_HEADER_OK;
        const std::string stream = "the JPEG data of its " + name;
        if (!reader.Create()) {
            words = "libjpeg cannot be started (" + LibraryReason(reader.err) + ")";
            return false;
        }
        if (!ReadStreamHeader(reader, tables, chunk, header, words, stream)) return false;
        jvirt_barray_ptr* arrays = nullptr;
        if (!Guarded(reader.err, [&] { arrays = jpeg_read_coefficients(&reader.info); }) ||
            reader.err.warned || !arrays) {
            words = name + ": " + LibraryReason(reader.err);
            return false;
        }
    }
    return true;
}

bool JpegBlockGrid(TIFF* in, const PageLayout& layout, JpegGrid& grid, std::string& reason) {
    uint16_t compression = COMPRESSION_NONE;
    uint16_t planar = PLANARCONFIG_CONTIG;
    uint16_t orientation = ORIENTATION_TOPLEFT;
    TIFFGetFieldDefaulted(in, TIFFTAG_COMPRESSION, &compression);
    TIFFGetFieldDefaulted(in, TIFFTAG_PLANARCONFIG, &planar);
    TIFFGetFieldDefaulted(in, TIFFTAG_ORIENTATION, &orientation);
    const bool grey = (layout.photometric == PHOTOMETRIC_MINISBLACK ||
                       layout.photometric == PHOTOMETRIC_MINISWHITE) &&
                      layout.samplesPerPixel == 1;
    const bool colour =
        (layout.photometric == PHOTOMETRIC_RGB || layout.photometric == PHOTOMETRIC_YCBCR) &&
        layout.samplesPerPixel == 3;
    if (compression != COMPRESSION_JPEG) {
        reason = "it is not JPEG-compressed";
    } else if (TIFFIsTiled(in)) {
        reason = "it is stored in tiles";
    } else if (layout.bitsPerSample != 8) {
        reason = "its samples are not 8-bit";
    } else if (!grey && !colour) {
        reason = "its colour model is not grey, RGB or YCbCr";
    } else if (planar != PLANARCONFIG_CONTIG) {
        reason = "its colour channels are stored apart";
    } else if (orientation != ORIENTATION_TOPLEFT) {
        reason = "its rows are stored in another orientation";
    } else {
        reason.clear();
    }
    if (!reason.empty()) return false;

    grid = JpegGrid{};
    if (layout.photometric == PHOTOMETRIC_YCBCR) {
        uint16_t h = 2;
        uint16_t v = 2;
        TIFFGetFieldDefaulted(in, TIFFTAG_YCBCRSUBSAMPLING, &h, &v);
        const auto valid = [](uint16_t f) { return f == 1 || f == 2 || f == 4; };
        if (!valid(h) || !valid(v)) {
            reason = "its YCbCr subsampling is not one JPEG can hold";
            return false;
        }
        grid.width = DCTSIZE * h;
        grid.height = DCTSIZE * v;
        grid.colourAcross = h;
        grid.colourDown = v;
    }
    uint32_t rowsPerStrip = layout.height;
    TIFFGetFieldDefaulted(in, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
    if (TIFFNumberOfStrips(in) > 1 && rowsPerStrip % grid.height != 0) {
        reason = "its strips do not end on the block grid";
        return false;
    }
    return true;
}

CropRect AlignToGrid(const CropRect& rect, const JpegGrid& grid, uint32_t pageWidth,
                     uint32_t pageHeight, unsigned& movedSides) {
    CropRect aligned = rect;
    aligned.left -= rect.left % grid.width;
    aligned.top -= rect.top % grid.height;
    // The grid's sides are even, so a side ends on a sample's second pixel when the kept width
    // or height is even; that pixel is smoothed towards the sample beyond the side.
    if (grid.colourAcross == 2 && (aligned.right - aligned.left) % 2 == 0 &&
        aligned.right < pageWidth) {
        ++aligned.right;
    }
    if (grid.colourDown == 2 && (aligned.bottom - aligned.top) % 2 == 0 &&
        aligned.bottom < pageHeight) {
        ++aligned.bottom;
    }
    movedSides = (aligned.left != rect.left ? kGuardLeft : 0u) |
                 (aligned.top != rect.top ? kGuardTop : 0u) |
                 (aligned.right != rect.right ? kGuardRight : 0u) |
                 (aligned.bottom != rect.bottom ? kGuardBottom : 0u);
    return aligned;
}

bool CropJpegBlocks(TIFF* in, const PageLayout& layout, const JpegGrid& grid, const CropRect& rect,
                    JpegBlockPage& page, std::string& reason, const JpegBlocksRead* read) {
    try {
        if (CopyBlocks(in, layout, grid, rect, page, reason, read)) return true;
    } catch (const std::bad_alloc&) {
        reason = "there is not enough memory to copy its blocks";
    }
    page = JpegBlockPage{};
    return false;
}

void TakeJpegBlocks(JpegBlockPage blocks, PreparedPage& page) {
    page.width = blocks.width;
    page.height = blocks.height;
    StoredPage& stored = page.stored;
    stored = StoredPage{};
    stored.strips = std::move(blocks.strips);
    stored.jpegTables = std::move(blocks.tables);
    stored.compression = COMPRESSION_JPEG;
    stored.planarConfig = PLANARCONFIG_CONTIG;
    stored.rowsPerStrip = blocks.rowsPerStrip;
    OutputLayout& layout = page.written;
    layout.packing = page.layout.samplesPerPixel == 1 ? RowPacking::Grey8 : RowPacking::Rgb8;
    layout.bitsPerSample = page.layout.bitsPerSample;
    layout.samplesPerPixel = page.layout.samplesPerPixel;
    layout.photometric = page.layout.photometric;
    layout.compression = COMPRESSION_JPEG;
    layout.sameSamples = true;
    layout.keepsColorimetry = true;
}

uint64_t JpegCropWorkingBytes(const PageLayout& layout, uint64_t stripBytes) {
    // Two bytes a sample for the blocks kept from decoding the page, as many for the blocks the
    // crop keeps, as many for a strip being read again, and the new strips, which hold less
    // than a byte a sample.
    const uint64_t samples = Times(Times(uint64_t{layout.width} + 32, uint64_t{layout.height} + 32),
                                   layout.samplesPerPixel);
    return Plus(Times(samples, 5), Times(Plus(stripBytes, Times(layout.width, 32)), 2));
}

}  // namespace marvane
