#include "batch/run/PageOptions.h"

#include "batch/run/RunListener.h"

namespace marvane {

PrepareOptions PrepareOptionsFor(const RunOptions& options, const std::string& input,
                                 int32_t page) {
    PrepareOptions prepare;
    prepare.exact = options.exact;
    prepare.packRows = options.exact;  // the rules' crops also pack rows as before
    prepare.thumbnailWidth = options.thumbnailWidth;
    if (options.previewFor) {
        prepare.previewSize = options.previewSize;
        // The record as far as it is known when the crop is decided.
        prepare.previewFor = [&options, input, page](const CropDecision& decision, uint32_t width,
                                                     uint32_t height) {
            PageRecord record;
            record.input = input;
            record.page = page;
            record.width = width;
            record.height = height;
            record.decision = decision;
            record.exact = options.exact;
            return options.previewFor(record);
        };
    }
    prepare.measureOnly = options.dryRun;
    prepare.jpegBlocks = !options.exact;  // the rules alone re-encode JPEG pages as before
    if (options.corrections) {
        const auto corrected = options.corrections->find({input, page});
        if (corrected != options.corrections->end()) prepare.written = corrected->second;
    }
    return prepare;
}

}  // namespace marvane
