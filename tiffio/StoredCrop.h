// Cropping a page on its stored samples: the written rectangle is cut out of the samples as the
// input stores them (any depth from 1 to 16 bits, 32-bit floats, any number of samples, either
// planar configuration, strips or tiles) and encoded again in the input's own layout, so that
// the output's samples inside the rectangle equal the input's bit for bit. Inside tiffio only.
#pragma once

#include <tiffio.h>

#include <cstdint>
#include <string>

#include "engine/Crop.h"
#include "tiffio/PreparedPage.h"
#include "tiffio/TiffMessages.h"

namespace marvane {

/// Why the page at in's current directory cannot be cropped on its stored samples and written
/// in its own layout, in plain words ("its YCbCr samples are subsampled"); empty when it can.
std::string StoredCropObstacle(TIFF* in, const PageLayout& layout);

/// Takes into stored the codec entries of the input page (fax options, predictor) that still
/// hold for stored.compression: only when it is inputCompression, and only those its scheme
/// knows.
void TakeCodecEntries(TIFF* in, uint16_t inputCompression, StoredPage& stored);

/// The rectangle of the stored samples that holds rect of the page as the RGBA decode turned it
/// (rows top-down, flipped by the page's Orientation as libtiff's decode flips them).
CropRect StoredRect(const CropRect& rect, uint16_t orientation, uint32_t width, uint32_t height);

enum class StoredCropResult {
    Done,
    Damaged,       ///< a strip or tile could not be decoded (the library has said why)
    NoMemory,      ///< the cropped samples could not be held
    CannotEncode,  ///< the encoder refused the page (its reports are in page.encoderMessages)
};

/// Crops the page at in's current directory (StoredCropObstacle empty) to
/// page.facts.decision.written, with the one white row below a measured crop, on its stored
/// samples, and encodes it for the output named outputName into page.stored (one strip per plane)
/// with page.written, width and height set for a page of stored samples. The input's compression is
/// kept where libtiff can encode it for the layout, otherwise LZW.
StoredCropResult CropStoredSamples(TIFF* in, const std::string& outputName, PreparedPage& page);

}  // namespace marvane
