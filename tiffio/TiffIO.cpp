// Placeholder until the page reader and writer land: opening works, pages are left out.
#include "tiffio/TiffIO.h"

namespace marvane {

void TiffCloser::operator()(TIFF* tif) const {
    if (tif) TIFFClose(tif);
}

TiffHandle OpenTiff(const std::string& path, const char* mode, TiffMessageSink*) {
    return TiffHandle(TIFFOpen(path.c_str(), mode));
}

bool ProcessPage(TIFF*, TIFF*, int32_t, const BorderSettings&, OutputFileState&,
                 const EngineYield&) {
    return false;
}

}  // namespace marvane
