/*
 * Turns a report's text back into page records, problems and picture names, checking the values it
 * uses on the way. ReadWholeFile loads a file within a size limit; ReadReportJson walks the outer
 * object and hands each item of the page list to ReadEntry and, when the caller wants them, each
 * problem to ReadProblem. The first wrong field ends the reading, and the caller then gets no
 * entries rather than some of them. What the report does not hold is worked out again: picture
 * names from a digest of the input's name, the written size from its rectangle, the weight from
 * CheckPage.
 */
#include "batch/report/ReportRead.h"

#include <sys/stat.h>

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <limits>

#include "batch/platform/Platform.h"
#include "batch/platform/SystemReason.h"
#include "batch/report/JsonRead.h"
#include "batch/report/ReviewReport.h"

namespace marvane {

namespace {

using json::Value;

// A name's place gives its bit in ReadSides: left 1, top 2, right 4, bottom 8. Changing the order
// changes the meaning of the bits stored in guardedSides and handed to SideSet.
constexpr const char* kSideNames[] = {"left", "top", "right", "bottom"};

// Reads [left, top, right, bottom], where right and bottom lie just outside the rectangle. On a
// page of 100 by 50, [0, 0, 100, 50] passes, [0, 0, 101, 50] fails, and [10, 0, 10, 50] passes
// only when nonEmpty is false.
bool ReadRect(const Value* value, uint32_t width, uint32_t height, bool nonEmpty, CropRect& rect) {
    if (!value || value->kind != Value::Kind::Array || value->items.size() != 4) return false;
    int64_t sides[4];
    for (int i = 0; i < 4; ++i) {
        if (!value->items[i].Integer(0, std::numeric_limits<uint32_t>::max(), sides[i])) {
            return false;
        }
    }
    // The range asked of Integer makes these casts exact. rect is filled before it is checked, so
    // a caller must not use it after false.
    rect = {static_cast<uint32_t>(sides[0]), static_cast<uint32_t>(sides[1]),
            static_cast<uint32_t>(sides[2]), static_cast<uint32_t>(sides[3])};
    // Left and top need no test against the page, since the order asked for below keeps them from
    // passing right and bottom.
    if (rect.right > width || rect.bottom > height) return false;
    return nonEmpty ? rect.left < rect.right && rect.top < rect.bottom
                    : rect.left <= rect.right && rect.top <= rect.bottom;
}

// A rectangle or null; false when it is neither.
bool ReadOptionalRect(const Value* value, uint32_t width, uint32_t height,
                      std::optional<CropRect>& rect) {
    rect.reset();
    // A null is an answer, but an absent member is not: value is then a null pointer, which
    // ReadRect refuses.
    if (value && value->kind == Value::Kind::Null) return true;
    CropRect read;
    if (!ReadRect(value, width, height, false, read)) return false;
    rect = read;
    return true;
}

bool ReadSides(const Value* value, unsigned& sides) {
    sides = 0;
    if (!value || value->kind != Value::Kind::Array || value->items.size() > 4) return false;
    for (const Value& item : value->items) {
        if (item.kind != Value::Kind::String) return false;
        unsigned bit = 0;
        for (unsigned i = 0; i < 4; ++i) {
            if (item.text == kSideNames[i]) bit = 1u << i;
        }
        // An unknown name leaves bit at 0, and a name given twice finds its bit already set; both
        // make the list wrong. ["left", "bottom"] gives 1 | 8 = 9.
        if (bit == 0 || (sides & bit) != 0) return false;
        sides |= bit;
    }
    return true;
}

bool ReadSides(const Value* value, SideSet& sides) {
    unsigned bits = 0;
    if (!ReadSides(value, bits)) return false;
    // Reached only when the whole list was good, so a failed read leaves the caller's set as it
    // was.
    sides = SideSet::FromBits(bits);
    return true;
}

const Value* StringMember(const Value& object, std::string_view name) {
    // An absent member and one of another type both give a null pointer, so callers need a single
    // test.
    const Value* value = object.Member(name);
    return value && value->kind == Value::Kind::String ? value : nullptr;
}

// The entry's facts from its object; the name of the first field that is wrong otherwise.
std::string ReadEntry(const Value& object, std::string_view text, ReportEntry& entry) {
    // This phrase has spaces and the field names returned further down have none. ReadReportJson
    // tells a whole message from a field's name by that, so a new field name must not contain a
    // space.
    if (object.kind != Value::Kind::Object) return "a page that is not an object";
    PageRecord& page = entry.page;
    const Value* input = StringMember(object, "input");
    const Value* output = StringMember(object, "output");
    if (!input) return "input";
    if (!output) return "output";
    page.input = NameFromReport(input->text);
    page.output = NameFromReport(output->text);
    int64_t number = 0;
    const Value* field = object.Member("page");
    if (!field || !field->Integer(0, std::numeric_limits<int32_t>::max(), number)) return "page";
    page.page = static_cast<int32_t>(number);
    // The size comes before the rectangles because they are checked against it. A width or height
    // of 0 is refused.
    for (auto [name, size] : {std::pair{"width", &page.width}, std::pair{"height", &page.height}}) {
        field = object.Member(name);
        if (!field || !field->Integer(1, std::numeric_limits<uint32_t>::max(), number)) return name;
        *size = static_cast<uint32_t>(number);
    }
    CropDecision& decision = page.decision;
    if (!ReadOptionalRect(object.Member("measured"), page.width, page.height, decision.measured)) {
        return "measured";
    }
    // Unlike the measured and paper rectangles, this one may not be empty, so the written size
    // worked out further down is at least 1 by 1.
    if (!ReadRect(object.Member("written"), page.width, page.height, true, decision.written)) {
        return "written";
    }
    if (!ReadSides(object.Member("guarded"), decision.guardedSides)) return "guarded";
    std::optional<CropRect> paper;
    if (!ReadOptionalRect(object.Member("paper"), page.width, page.height, paper)) return "paper";
    // The report has no field for found: a paper rectangle means true and null means false, as
    // PageObject writes it.
    decision.border.found = paper.has_value();
    if (paper) decision.border.paper = *paper;
    if (!ReadSides(object.Member("border"), decision.border.sides)) return "border";
    // From here on an absent field is no error and leaves the record as it was, but a field that
    // is present must have the right type.
    if (const Value* grid = object.Member("grid")) {
        if (!ReadSides(grid, page.gridSides)) return "grid";
        page.jpegBlocks = true;
    }
    if (const Value* reencoded = object.Member("reencoded")) {
        if (reencoded->kind != Value::Kind::String) return "reencoded";
        page.jpegReencoded = reencoded->text;
    }
    if (const Value* check = object.Member("check")) {
        if (check->kind != Value::Kind::Array) return "check";
        for (const Value& reason : check->items) {
            if (reason.kind != Value::Kind::String) return "check";
            entry.check.push_back(reason.text);
        }
    }
    if (const Value* corrected = object.Member("corrected")) {
        if (corrected->kind != Value::Kind::True && corrected->kind != Value::Kind::False) {
            return "corrected";
        }
        decision.corrected = corrected->kind == Value::Kind::True;
    }
    const CropRect& written = decision.written;
    // The report does not hold the written size, so it is rebuilt from the rectangle. [0, 10, 100,
    // 60] gives 100 by 50, or 100 by 51 for a page that was measured, not corrected and without
    // jpegBlocks.
    const bool whiteRow = decision.measured && !decision.corrected && !page.jpegBlocks;
    page.writtenWidth = written.right - written.left;
    page.writtenHeight = written.bottom - written.top + (whiteRow ? 1 : 0);
    entry.json.assign(text);
    entry.thumbnail = ThumbnailName(page.input, page.page);
    if (!entry.check.empty()) entry.preview = PreviewName(page.input, page.page);
    // The reasons stand as the report has them (they depend on facts it does not hold, such as
    // the mode of the run); their weight is worked out again where they are the same.
    const PageDoubt doubt = CheckPage(page);
    // CheckPage judges the record as filled above, so this has to stay after the last fact is set.
    // Where its reasons differ from the report's, each reason counts one: three reasons give a
    // weight of 3.
    entry.weight =
        doubt.reasons == entry.check ? doubt.weight : static_cast<int>(entry.check.size());
    return {};
}

// One problem of the list from its object; false when a field is missing or wrong.
bool ReadProblem(const Value& object, RunProblem& problem) {
    if (object.kind != Value::Kind::Object) return false;
    const Value* file = StringMember(object, "file");
    const Value* reason = StringMember(object, "reason");
    const Value* detail = StringMember(object, "detail");
    const Value* page = object.Member("page");
    // A null page skips the Integer test and leaves -1, the mark of a problem with the file as a
    // whole; ReportText writes it back as null.
    int64_t number = -1;
    if (!file || !reason || !detail || !page ||
        (page->kind != Value::Kind::Null &&
         !page->Integer(0, std::numeric_limits<int32_t>::max(), number))) {
        return false;
    }
    problem.file = NameFromReport(file->text);
    problem.page = static_cast<int>(number);
    problem.reason = NameFromReport(reason->text);
    problem.detail = NameFromReport(detail->text);
    const Value* stopped = object.Member("stopped");
    // The field may be absent, which counts as false, but a value that is not a boolean makes the
    // problem wrong.
    if (stopped && stopped->kind != Value::Kind::True && stopped->kind != Value::Kind::False)
        return false;
    problem.fileStopped = stopped && stopped->kind == Value::Kind::True;
    return true;
}

}  // namespace

std::string TextDigest(std::string_view text) {
    // FNV-1a: the same on every system and in every version, which a picture's name must be.
    uint64_t digest = 0xcbf29ce484222325u;
    for (const char c : text) {
        // Where char is signed, a byte from 0x80 up would be widened with ones in its upper bits
        // and give another digest than elsewhere; the cast prevents that. The multiplication is
        // meant to wrap at 64 bits.
        digest ^= static_cast<unsigned char>(c);
        digest *= 0x100000001b3u;
    }
    char hex[24];
    // Padding with zeros keeps each digest at 16 digits, which fit the buffer with their
    // terminator.
    std::snprintf(hex, sizeof hex, "%016" PRIx64, digest);
    return hex;
}

std::string PictureDigest(const std::string& input) { return TextDigest(input); }

std::string ThumbnailName(const std::string& input, int32_t page, const char* extension) {
    // The digest stands in for the input's name, so slashes in that name cannot add folders to the
    // path. Page 0 gives "thumbs/", 16 digits and "-0.jpg". Changing this form would leave
    // pictures already written unfound.
    return "thumbs/" + PictureDigest(input) + "-" + std::to_string(page) + extension;
}

std::string PreviewName(const std::string& input, int32_t page) {
    return "previews/" + PictureDigest(input) + "-" + std::to_string(page) + ".jpg";
}

std::string NameFromReport(std::string_view text) {
    std::string name;
    name.reserve(text.size());
    const auto hex = [](char c) {
        // Only lower-case digits count: \xe9 becomes the single byte 0xE9, while \xE9 stays as
        // four characters.
        return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
    };
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 3 < text.size() && text[i + 1] == 'x' && hex(text[i + 2]) >= 0 &&
            hex(text[i + 3]) >= 0) {
            name += static_cast<char>(hex(text[i + 2]) * 16 + hex(text[i + 3]));
            // Three here and one from the loop pass over the four characters of the escape.
            i += 3;
        } else {
            name += text[i];
        }
    }
    return name;
}

bool ReadReportJson(std::string_view text, std::vector<ReportEntry>& entries, std::string& error,
                    std::vector<RunProblem>* problems) {
    entries.clear();
    if (problems) problems->clear();
    json::Reader reader(text);
    bool pages = false;
    const bool read = reader.ReadObject([&](const std::string& name) {
        // When the caller wants no problems, the list falls through to the branch for unknown
        // members, and its items are not checked for their fields.
        if (name == "problems" && problems) {
            return reader.ReadArray([&](Value& item, std::string_view) {
                RunProblem problem;
                if (!ReadProblem(item, problem)) {
                    // The item is not in the list yet, hence the one added: after two good
                    // problems, a bad one is named problem 3.
                    return reader.Fail("problem " + std::to_string(problems->size() + 1) +
                                       " of the list is missing a field or has a wrong one");
                }
                problems->push_back(std::move(problem));
                return true;
            });
        }
        if (name != "pages") {
            // The value has to be read even though it is not used, so that the reader stands at
            // the next member afterwards.
            Value ignored;
            return reader.ReadValue(ignored);
        }
        pages = true;
        return reader.ReadArray([&](Value& item, std::string_view raw) {
            ReportEntry entry;
            const std::string wrong = ReadEntry(item, raw, entry);
            if (!wrong.empty()) {
                return reader.Fail("page " + std::to_string(entries.size() + 1) + " of the list: " +
                                   (wrong.find(' ') == std::string::npos
                                        ? "its field \"" + wrong + "\" is missing or wrong"
                                        : wrong));
            }
            entries.push_back(std::move(entry));
            return true;
        });
    });
    // Counts on Fail returning false: text left after the report both sets the message that Error
    // gives and leads into this branch.
    if (!read || (!reader.AtEnd() && !reader.Fail("more text after the report"))) {
        error = reader.Error();
        entries.clear();
        if (problems) problems->clear();
        return false;
    }
    // An empty list of pages is a good report, since the flag is set on meeting the member; only
    // an object without that member ends here.
    if (!pages) {
        error = "it has no list of pages";
        return false;
    }
    return true;
}

bool ReadWholeFile(const std::string& path, size_t limit, std::string& text, std::string& error) {
    text.clear();
    const platform::FileKind kind = platform::KindAt(path);
    if (kind == platform::FileKind::Missing) {
        error = "it does not exist";
        return false;
    }
    if (kind == platform::FileKind::Folder) {
        error = "it is a folder";
        return false;
    }
    // Nothing but a regular file is read: a pipe or device there could make the run wait.
    struct stat status {};
    // These tests stand before the file is opened because opening a pipe for reading can itself
    // wait for a writer.
    if (kind == platform::FileKind::Other || platform::Stat(path, &status) != 0 ||
        !S_ISREG(status.st_mode) || !platform::OpensForReading(path)) {
        error = "it is not a regular file that can be read";
        return false;
    }
    std::FILE* file = platform::OpenFile(path, "rb");
    if (!file) {
        // errno must be read before another call can change it.
        error = SystemReason(errno);
        return false;
    }
    char buffer[65536];
    size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
        // Tested before the bytes are added, so text never grows past limit; a file of exactly
        // limit bytes is still read.
        if (text.size() + got > limit) {
            std::fclose(file);
            error = "it is larger than " + std::to_string(limit >> 20) + " MiB";
            text.clear();
            return false;
        }
        text.append(buffer, got);
    }
    // fread returns 0 both at the end of the file and on an error. ferror tells them apart, and
    // must be asked before fclose ends the stream.
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    if (failed) {
        error = "it could not be read whole";
        text.clear();
        return false;
    }
    return true;
}

}  // namespace marvane
