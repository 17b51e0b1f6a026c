/*
 * Hands errors and warnings to the current target, with the module and the text both passed
 * through Renamed first.
 */
#include "batch/ForwardingSink.h"

#include <utility>

namespace marvane {

void ForwardingSink::Rename(std::string from, std::string to) {
    from_ = std::move(from);
    to_ = std::move(to);
}

void ForwardingSink::TiffError(const std::string& module, const std::string& text) {
    if (target_) target_->TiffError(Renamed(module), Renamed(text));
}

void ForwardingSink::TiffWarning(const std::string& module, const std::string& text) {
    if (target_) target_->TiffWarning(Renamed(module), Renamed(text));
}

std::string ForwardingSink::Renamed(std::string text) const {
    // An empty search text matches everywhere, so the loop would never end.
    if (from_.empty()) return text;
    for (size_t at = text.find(from_); at != std::string::npos;
         at = text.find(from_, at + to_.size())) {
        text.replace(at, from_.size(), to_);
    }
    return text;
}

}  // namespace marvane
