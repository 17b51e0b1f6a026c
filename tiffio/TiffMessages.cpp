#include "tiffio/TiffMessages.h"

#include <utility>

#include "tiffio/TextFormat.h"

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

namespace {

bool Has(const std::string& text, const char* words) {
    return text.find(words) != std::string::npos;
}

// What libtiff's words mean for a person, as libtiff 4.5 words its reports; the words
// themselves where the table knows none.
std::string LibraryReason(const std::string& module, const std::string& text) {
    if (const size_t at = text.find("Cannot open: "); at != std::string::npos)
        return "could not be opened: " + FirstLowered(text.substr(at + 13));
    if (Has(text, "Not a TIFF") || Has(text, "bad magic number")) return "not a TIFF file";
    if (Has(text, "No space left")) return "the disk is full";
    if (Has(text, "Permission denied")) return "permission denied";
    // Before the directory's words: libtiff tells of a tag it does not know as it reads the
    // directory, which is then read whole.
    if (Has(text, "Unknown field with tag") || Has(text, "unknown tag"))
        return "the file holds a tag this program does not know; the page is read without it";
    if (Has(module, "Directory") || Has(text, "directory") || Has(text, "Directory"))
        return "a page's directory cannot be read: the file is damaged or cut short";
    if (Has(text, "Premature EOF") || Has(text, "Premature EOL") || Has(text, "Read error") ||
        Has(text, "Corrupted") || Has(text, "corrupt"))
        return "a page's data is damaged or cut short";
    return text;
}

// libtiff's words for a tag value it did not read, as larger than the open options allow.
bool LeftUnread(const std::string& text) {
    return Has(text, "limit defined in open options") ||
           (Has(text, "Failed to allocate memory for") && Has(text, "ReadDirEntryArray")) ||
           (Has(text, "Out of memory reading of") && Has(text, "tag ignored"));
}

}  // namespace

TiffReport LibraryReport(bool error, std::string module, std::string text, bool moduleIsFile) {
    TiffReport report;
    report.error = error;
    report.reason = LibraryReason(module, text);
    report.damage = DamageOf(error, text);
    report.valueLeftUnread = LeftUnread(text);
    report.module = std::move(module);
    report.text = std::move(text);
    report.moduleIsFile = moduleIsFile;
    return report;
}

TiffReport OwnAccount(bool error, std::string file, std::string text, int page) {
    TiffReport report;
    report.page = page;
    report.error = error;
    report.own = true;
    report.moduleIsFile = true;
    // An account of ours that is an error says a page could not be made what it should be.
    report.damage = error ? DamageKind::Failed : DamageKind::None;
    report.reason = text;
    report.module = std::move(file);
    report.text = std::move(text);
    return report;
}

void TiffMessageLog::ReplayTo(TiffMessageSink* sink, int page) const {
    if (!sink) return;
    for (const Message& message : messages) {
        if (page < 0 || message.page >= 0) {
            sink->Report(message);
            continue;
        }
        Message ofPage = message;
        ofPage.page = page;
        sink->Report(ofPage);
    }
}

}  // namespace marvane
