#include "batch/run/PageOptions.h"

namespace marvane {

PrepareOptions PrepareOptionsFor(const RunOptions& options, const std::string& input,
                                 int32_t page) {
    PrepareOptions prepare;
    prepare.exact = options.exact;
    prepare.packRows = options.exact;  // the rules' crops also pack rows as before
    prepare.thumbnailWidth = options.thumbnailWidth;
    prepare.measureOnly = options.dryRun;
    prepare.jpegBlocks = !options.exact;  // the rules alone re-encode JPEG pages as before
    if (options.corrections) {
        const auto corrected = options.corrections->find({input, page});
        if (corrected != options.corrections->end()) prepare.written = corrected->second;
    }
    return prepare;
}

}  // namespace marvane
