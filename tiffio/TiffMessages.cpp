#include "tiffio/TiffMessages.h"

namespace marvane {

namespace {

struct DamageWords {
    const char* words;  // a part of the warning's text
    DamageKind kind;
};

// The decoders' warnings that mean the page's data is damaged, as libtiff 4.5 and libjpeg(-turbo)
// word them; the first entry whose words a warning holds decides. Every other warning (a note
// of an old-style writer, an unknown tag) leaves the data as it is.
constexpr DamageWords kDamageWarnings[] = {
    // libjpeg: a bad ICC profile marker is about the profile, not the pixels.
    {"bad ICC marker", DamageKind::None},
    // libjpeg: extraneous bytes before a marker, a segment that ends early, a bad Huffman or
    // arithmetic code, a restart marker out of place. The decoder skips or fills them.
    {"Corrupt JPEG data", DamageKind::Dropped},
    {"Inconsistent progression sequence", DamageKind::MadeUp},
    {"Premature end of JPEG file", DamageKind::StreamEnded},
    // The fax decoders: a strip that ends before its rows, a row of the wrong length.
    {"Premature EOF", DamageKind::CutShort},
    {"Premature EOL", DamageKind::CutShort},
    {"Line length mismatch", DamageKind::MadeUp},
    // PackBits: a run longer than the rows have room for.
    {"Discarding", DamageKind::Dropped},
    // ThunderScan: a strip with fewer or more pixels than its rows.
    {"Not enough data", DamageKind::CutShort},
    {"Too much data", DamageKind::Dropped},
    // JBIG: another number of bytes decoded than the strip holds.
    {"bytes, whereas", DamageKind::MadeUp},
};

}  // namespace

DamageKind DamageOf(bool error, const std::string& text) {
    if (error) return DamageKind::Failed;
    for (const DamageWords& entry : kDamageWarnings) {
        if (text.find(entry.words) != std::string::npos) return entry.kind;
    }
    return DamageKind::None;
}

void TiffMessageLog::TiffError(const std::string& module, const std::string& text) {
    messages.push_back({true, module, text, DamageOf(true, text)});
}

void TiffMessageLog::TiffWarning(const std::string& module, const std::string& text) {
    messages.push_back({false, module, text, DamageOf(false, text)});
}

void TiffMessageLog::OwnReport(bool error, const std::string& file, const std::string& text) {
    messages.push_back({error, file, text, DamageOf(error, text), true});
}

void TiffMessageLog::ReplayTo(TiffMessageSink* sink) const {
    if (!sink) return;
    for (const Message& message : messages) {
        if (message.own) {
            sink->OwnReport(message.error, message.module, message.text);
        } else if (message.error) {
            sink->TiffError(message.module, message.text);
        } else {
            sink->TiffWarning(message.module, message.text);
        }
    }
}

void TiffMessageSwitch::TiffError(const std::string& module, const std::string& text) {
    if (target) target->TiffError(module, text);
}

void TiffMessageSwitch::TiffWarning(const std::string& module, const std::string& text) {
    if (target) target->TiffWarning(module, text);
}

void TiffMessageSwitch::OwnReport(bool error, const std::string& file, const std::string& text) {
    if (target) target->OwnReport(error, file, text);
}

}  // namespace marvane
