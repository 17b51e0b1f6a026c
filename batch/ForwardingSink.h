// Passing libtiff's reports on to whoever is to hear them at the moment.
#pragma once

#include <string>

#include "tiffio/TiffIO.h"

namespace marvane {

/// Passes reports on to a target that can change while a file is open (none: dropped), and can
/// speak of a file by another name: the reports of reading an input's next directory belong to
/// the page before it, and those of writing a temporary file to the output it becomes.
class ForwardingSink : public TiffMessageSink {
public:
    explicit ForwardingSink(TiffMessageSink* target = nullptr) : target_(target) {}

    void SetTarget(TiffMessageSink* target) { target_ = target; }
    TiffMessageSink* Target() const { return target_; }

    /// Every mention of the path from, in module and text alike, reads to from now on.
    void Rename(std::string from, std::string to);

    void TiffError(const std::string& module, const std::string& text) override;
    void TiffWarning(const std::string& module, const std::string& text) override;

private:
    std::string Renamed(std::string text) const;

    TiffMessageSink* target_;
    std::string from_;
    std::string to_;
};

}  // namespace marvane
