/*
 * Stores reports for a later replay, or forwards each at once to whichever sink is set at that
 * moment.
 */
#include "tiffio/TiffMessages.h"

namespace marvane {

void TiffMessageLog::TiffError(const std::string& module, const std::string& text) {
    messages.push_back({true, module, text});
}

void TiffMessageLog::TiffWarning(const std::string& module, const std::string& text) {
    messages.push_back({false, module, text});
}

// Messages stay stored, so a second call delivers them again; sink must not be this log, whose
// vector would then grow while it is iterated.
void TiffMessageLog::ReplayTo(TiffMessageSink* sink) const {
    if (!sink) return;
    for (const Message& message : messages) {
        if (message.error) {
            sink->TiffError(message.module, message.text);
        } else {
            sink->TiffWarning(message.module, message.text);
        }
    }
}

void TiffMessageSwitch::TiffError(const std::string& module, const std::string& text) {
    // The target is not owned, so it must be alive or null whenever a report arrives.
    if (target) target->TiffError(module, text);
}

void TiffMessageSwitch::TiffWarning(const std::string& module, const std::string& text) {
    if (target) target->TiffWarning(module, text);
}

}  // namespace marvane
