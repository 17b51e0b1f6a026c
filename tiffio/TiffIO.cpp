#include "tiffio/TiffIO.h"

namespace marvane {

namespace {

// Passes reports on through a file's own handlers, as if the file had made them.
class ThroughFile : public TiffMessageSink {
public:
    explicit ThroughFile(TIFF* tif) : tif_(tif) {}
    void TiffError(const std::string& module, const std::string& text) override {
        TIFFErrorExtR(tif_, module.c_str(), "%s", text.c_str());
    }
    void TiffWarning(const std::string& module, const std::string& text) override {
        TIFFWarningExtR(tif_, module.c_str(), "%s", text.c_str());
    }

private:
    TIFF* tif_;
};

}  // namespace

bool WritePreparedPage(TIFF* out, OutputFileState& state, const PreparedPage& page) {
    ThroughFile sink(out);
    return WritePreparedPage(out, state, page, &sink);
}

}  // namespace marvane
