/*
 * Turns a JSON list of hand-chosen rectangles into a run that writes the affected files again.
 * Text is parsed and each entry checked on its own first; then the entries are checked against the
 * run's list and the page sizes read from the files, which yields the jobs and a map of rectangles
 * keyed by input and page. The run takes that map through its options, while a listener in between
 * notes which pages came out cropped. Pages that did not are reported afterwards. Planning must
 * have succeeded before the run, since a failed plan leaves the map pointer null and the run
 * dereferences it.
 */
#include "batch/report/Corrections.h"

#include <limits>
#include <set>
#include <unordered_map>

#include "batch/log/ShownText.h"
#include "batch/report/JsonRead.h"
#include "batch/report/ReportRead.h"
#include "batch/run/OrderedRun.h"
#include "tiffio/PageFiles.h"

namespace marvane {

namespace {

using json::Value;

// A person's corrections are a few thousand at most; a file far larger is not one.
constexpr size_t kMostCorrectionsBytes = size_t{256} << 20;

std::string Quoted(const std::string& text) { return "\"" + ShownText(text) + "\""; }

// "correction 2 ("input": "scans/a.tif", "page": 3)", as far as the entry tells.
std::string Naming(size_t index, const Value& entry) {
    // Entries are counted from 1 in messages, so index 0 is "correction 1".
    std::string name = "correction " + std::to_string(index + 1);
    const Value* input = entry.Member("input");
    const Value* page = entry.Member("page");
    std::string fields;
    if (input && input->kind == Value::Kind::String) fields = "\"input\": " + Quoted(input->text);
    // The number's own text is shown without a range check, so a page that ReadOne refuses, such
    // as -1, can still be named.
    if (page && page->kind == Value::Kind::Number) {
        fields += (fields.empty() ? "" : ", ") + std::string("\"page\": ") + page->text;
    }
    return fields.empty() ? name : name + " (" + fields + ")";
}

std::string RectText(const CropRect& rect) {
    return "[" + std::to_string(rect.left) + ", " + std::to_string(rect.top) + ", " +
           std::to_string(rect.right) + ", " + std::to_string(rect.bottom) + "]";
}

// What is wrong with the entry's fields; empty when it is a correction, then in correction.
std::string ReadOne(const Value& entry, Correction& correction) {
    if (entry.kind != Value::Kind::Object) return "it is not an object";
    // Unknown names are refused before the known fields are looked at, so a misspelt "writen" is
    // reported as itself and not as a missing "written".
    for (const auto& [name, value] : entry.members) {
        if (name != "input" && name != "page" && name != "written") {
            return "it has a field \"" + ShownText(name) + "\" that corrections do not have";
        }
    }
    const Value* input = entry.Member("input");
    if (!input || input->kind != Value::Kind::String || input->text.empty()) {
        return "its \"input\" is missing or not a file name";
    }
    // PlanCorrections looks this name up among the listed inputs by exact string equality, so it
    // has to be in the list's spelling, not the report's.
    correction.input = NameFromReport(input->text);
    const Value* page = entry.Member("page");
    int64_t number = 0;
    if (!page || !page->Integer(0, std::numeric_limits<int32_t>::max(), number)) {
        return "its \"page\" is missing or not a page number (0 for the first page)";
    }
    correction.page = static_cast<int32_t>(number);
    const Value* written = entry.Member("written");
    if (!written || written->kind != Value::Kind::Array || written->items.size() != 4) {
        return "its \"written\" is missing or not four numbers [left, top, right, bottom]";
    }
    int64_t sides[4];
    for (int i = 0; i < 4; ++i) {
        // The bounds given here make the narrowing to uint32_t below lossless.
        if (!written->items[i].Integer(0, std::numeric_limits<uint32_t>::max(), sides[i])) {
            return "its \"written\" is not four whole numbers of pixels, 0 or more";
        }
    }
    correction.written = {static_cast<uint32_t>(sides[0]), static_cast<uint32_t>(sides[1]),
                          static_cast<uint32_t>(sides[2]), static_cast<uint32_t>(sides[3])};
    // Right and bottom are exclusive: [120, 80, 120, 2140] is zero pixels wide and refused, [120,
    // 80, 121, 81] is one pixel and passes. Whether the rectangle fits the page is left to
    // PlanCorrections, which knows the page's size.
    if (correction.written.left >= correction.written.right ||
        correction.written.top >= correction.written.bottom) {
        return "its rectangle " + RectText(correction.written) +
               " is empty (left must be less than right, top less than bottom)";
    }
    return {};
}

// The sizes of every page of the file, from their directories; false when it cannot be opened.
bool PageSizes(const std::string& input, std::vector<std::pair<uint32_t, uint32_t>>& sizes) {
    sizes.clear();
    InputPages pages;
    if (!pages.Open(input, nullptr)) return false;
    do {
        // A page whose size is not filled in stays 0 x 0 but keeps its place, so later pages keep
        // their numbers. No rectangle that passed ReadOne fits such a page, as its right side is
        // at least 1.
        std::pair<uint32_t, uint32_t> size{0, 0};
        pages.CurrentSize(size.first, size.second);
        sizes.push_back(size);
    } while (pages.Next());
    return true;
}

}  // namespace

bool ParseCorrections(std::string_view text, std::vector<Correction>& corrections,
                      std::string& error) {
    corrections.clear();
    json::Reader reader(text);
    bool listed = false;
    const bool read = reader.ReadObject([&](const std::string& name) {
        if (name != "corrections") {
            return reader.Fail("a field \"" + ShownText(name) +
                               "\" that a corrections file does not have");
        }
        listed = true;
        return reader.ReadArray([&](Value& entry, std::string_view) {
            Correction correction;
            const std::string wrong = ReadOne(entry, correction);
            // The first bad entry ends the reading, so the count of accepted corrections is also
            // this entry's index: after two good ones, the third is named "correction 3".
            if (!wrong.empty())
                return reader.Fail(Naming(corrections.size(), entry) + ": " + wrong);
            corrections.push_back(std::move(correction));
            return true;
        });
    });
    // Fail is reached only when the object was read well but text follows it; its false result
    // then leads into the error branch. After a failed read it is not called, so the first error
    // is the one reported.
    if (!read || (!reader.AtEnd() && !reader.Fail("more text after the corrections"))) {
        error = reader.Error();
        corrections.clear();
        return false;
    }
    // An object without the field, {}, is refused, while {"corrections": []} passes with no
    // corrections.
    if (!listed) {
        error = "it holds no \"corrections\" list";
        return false;
    }
    return true;
}

bool ReadCorrections(const std::string& path, std::vector<Correction>& corrections,
                     std::string& error) {
    std::string text;
    if (!ReadWholeFile(path, kMostCorrectionsBytes, text, error)) return false;
    return ParseCorrections(text, corrections, error);
}

bool PlanCorrections(const std::vector<Correction>& corrections, const std::vector<FileJob>& files,
                     CorrectionRun& run, std::string& error) {
    // Emptied first and filled only after the loop, so a failed check never leaves half a plan
    // behind.
    run = CorrectionRun{};
    std::unordered_map<std::string, size_t> listed;
    for (size_t i = 0; i < files.size(); ++i) listed.emplace(files[i].input, i);
    auto rectangles = std::make_shared<std::map<std::pair<std::string, int32_t>, CropRect>>();
    std::map<std::pair<std::string, int32_t>, size_t> seen;
    // Indexes into files, sorted and without repeats: corrections for files 7, 2 and 7 give a run
    // of files 2 and 7, in list order.
    std::set<size_t> chosen;
    // Page sizes by input, so that a file with many corrections is opened once.
    std::unordered_map<std::string, std::vector<std::pair<uint32_t, uint32_t>>> sizes;
    for (size_t i = 0; i < corrections.size(); ++i) {
        const Correction& correction = corrections[i];
        const std::string name = "correction " + std::to_string(i + 1) +
                                 " (\"input\": " + Quoted(Utf8Text(correction.input)) +
                                 ", \"page\": " + std::to_string(correction.page) + ")";
        const auto file = listed.find(correction.input);
        if (file == listed.end()) {
            error = name + ": the run does not list this file (name it as report.json does)";
            return false;
        }
        auto known = sizes.find(correction.input);
        if (known == sizes.end()) {
            std::vector<std::pair<uint32_t, uint32_t>> pages;
            if (!PageSizes(correction.input, pages)) {
                error = name + ": the file cannot be opened as a TIFF file";
                return false;
            }
            known = sizes.emplace(correction.input, std::move(pages)).first;
        }
        const std::vector<std::pair<uint32_t, uint32_t>>& pages = known->second;
        // A negative page would become a huge number in the cast and be refused here too.
        if (static_cast<size_t>(correction.page) >= pages.size()) {
            error = name + ": the file has no such page (it has " + std::to_string(pages.size()) +
                    (pages.size() == 1 ? " page, 0"
                                       : " pages, 0 to " + std::to_string(pages.size() - 1)) +
                    ")";
            return false;
        }
        const auto [width, height] = pages[static_cast<size_t>(correction.page)];
        const CropRect& rect = correction.written;
        // Being exclusive, right may equal the width: on a page 1700 pixels wide, 1700 passes and
        // 1701 does not.
        if (rect.right > width || rect.bottom > height) {
            error = name + ": the rectangle " + RectText(rect) +
                    " lies outside the page, which is " + std::to_string(width) + " x " +
                    std::to_string(height) + " pixels";
            return false;
        }
        // emplace keeps the earlier entry, so before tells which correction had the page first.
        const auto [before, fresh] = seen.emplace(std::pair{correction.input, correction.page}, i);
        if (!fresh) {
            error = name + ": the page is corrected twice, also by correction " +
                    std::to_string(before->second + 1);
            return false;
        }
        rectangles->emplace(std::pair{correction.input, correction.page}, rect);
        chosen.insert(file->second);
    }
    for (const size_t index : chosen) run.files.push_back(files[index]);
    run.rectangles = std::move(rectangles);
    return true;
}

bool LoadCorrections(const std::string& path, const std::vector<FileJob>& files, CorrectionRun& run,
                     std::string& error) {
    std::vector<Correction> corrections;
    // When reading fails, planning is not started: error keeps the reader's words and run is left
    // as it was.
    return ReadCorrections(path, corrections, error) &&
           PlanCorrections(corrections, files, run, error);
}

namespace {

// Passes everything on, and notes which pages were cropped to their correction.
class AppliedCorrections : public RunListeners {
public:
    void PageDone(const PageRecord& page) override {
        // Both sets use the key of CorrectionRun::rectangles, so that RunCorrections can look its
        // pages up in them.
        if (page.decision.corrected) applied.insert({page.input, page.page});
        written.insert({page.input, page.page});
        RunListeners::PageDone(page);
    }
    std::set<std::pair<std::string, int32_t>> applied;
    std::set<std::pair<std::string, int32_t>> written;
};

}  // namespace

RunResult RunCorrections(const CorrectionRun& run, RunOptions options, RunListener& listener) {
    options.overwrite = true;
    options.corrections = run.rectangles;
    AppliedCorrections watch;
    watch.Add(&listener);
    RunResult result = RunFiles(run.files, options, watch);
    // A page copied through as stored (damaged, or in a layout that cannot be cut), or one the
    // run did not reach, does not hold its rectangle: each is named, as a page with problems.
    for (const auto& [page, rect] : *run.rectangles) {
        if (watch.applied.count(page) != 0) continue;
        // The page is counted from 1 in this message, unlike in the corrections file: "page": 3 is
        // told as page 4. The reason is chosen in order: a page that was written but not cropped
        // comes first, then a run that was cancelled, stopped or failed, and what remains was left
        // out.
        listener.OwnReport(
            true, page.first,
            "The correction of page " + std::to_string(page.second + 1) + " was not applied: " +
                (watch.written.count(page) != 0 ? "the page could not be cropped"
                 : result.cancelled || result.stoppedOnFailure || !result.error.empty()
                     ? "the run ended before it"
                     : "the page was left out"));
        // RunFiles has already returned its counts, so these pages are added here for the caller.
        ++result.pagesWithProblems;
    }
    return result;
}

}  // namespace marvane
