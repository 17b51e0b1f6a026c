/*
 * Collects a run's pages and turns them into a folder with index.html, report.json and page
 * pictures, merged with the report an earlier run left there. Prepare tests the folder and loads
 * the earlier entries; PagePrepared then encodes pictures and parks them under temporary names,
 * and PageDone renames them into place and keeps the page's facts. Write orders told and earlier
 * pages by input, writes both files, then deletes pictures that no listed page shows. The set of
 * parked files is guarded by a mutex; the rest of the state has no lock. Prepare has to come
 * before Write for earlier pages to be kept.
 */
#include "batch/report/ReviewReport.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <system_error>
#include <unordered_map>
#include <utility>

#include "batch/output/OutputFile.h"
#include "batch/output/OutputNames.h"
#include "batch/output/OutputPath.h"
#include "batch/platform/Platform.h"
#include "batch/report/ReportParts.h"

namespace marvane {

namespace {

// Parallel to kSideBits: entry i of both arrays means the same side, so a change to one needs the
// same change to the other. This order is also the order in which sides are named in texts.
constexpr const char* kSideNames[] = {"left", "top", "right", "bottom"};
constexpr unsigned kSideBits[] = {kGuardLeft, kGuardTop, kGuardRight, kGuardBottom};

bool WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    return report::WriteWhole(path, reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

bool WriteText(const std::string& path, const std::string& text) {
    return report::WriteWhole(path, text.data(), text.size());
}

}  // namespace

namespace report {

// Writes to a temporary name in the same folder and renames it over path, so a reader sees the old
// file or the complete new one. On failure the file already at path is left alone; callers that
// don't want it to stay remove it themselves.
bool WriteWhole(const std::string& path, const char* bytes, size_t size) {
    // Without a slash, find_last_of gives npos and cut + 1 wraps to 0: the folder part is then
    // empty and the whole path is the file name.
    const size_t cut = path.find_last_of('/');
    const std::string aside = path.substr(0, cut + 1) + TemporaryOutputName(path.substr(cut + 1));
    std::ofstream out(platform::PathOf(aside), std::ios::binary | std::ios::trunc);
    out.write(bytes, static_cast<std::streamsize>(size));
    out.close();
    std::error_code error;
    // Tested after close, because buffered bytes may reach the disk only then and a full disk
    // would otherwise go unnoticed. A failed open or write also leaves its mark here.
    if (!out.fail()) {
        std::filesystem::rename(platform::PathOf(aside), platform::PathOf(path), error);
        if (!error) return true;
    }
    std::filesystem::remove(platform::PathOf(aside), error);
    return false;
}

std::string JoinSides(const std::vector<std::string>& sides) {
    std::string text;
    for (size_t i = 0; i < sides.size(); ++i) {
        // The last name is joined with "and", the ones between with commas: three sides give
        // "left, top and right", two give "left and top", and one stands alone.
        if (i > 0) text += i + 1 == sides.size() ? " and " : ", ";
        text += sides[i];
    }
    return text;
}

}  // namespace report

std::vector<std::string> GuardedSideNames(unsigned guardedSides) {
    std::vector<std::string> names;
    for (size_t i = 0; i < 4; ++i) {
        if (guardedSides & kSideBits[i]) names.emplace_back(kSideNames[i]);
    }
    return names;
}

std::string GuardWarning(const PageRecord& page) {
    return page.input + " page " + std::to_string(page.page + 1) + ": " +
           report::JoinSides(GuardedSideNames(page.decision.guardedSides)) +
           " kept, the measured cut would remove page content";
}

ReviewReport::ReviewReport(std::string folder) : folder_(std::move(folder)) {
    // Names are appended straight to folder_, so it must end in a slash. An empty folder stays
    // empty, which keeps the paths relative instead of turning them into "/report.json".
    if (!folder_.empty() && folder_.back() != '/') folder_ += '/';
}

namespace {

// report.json can be large (a few hundred bytes a page), but not this large.
constexpr size_t kMostReportBytes = size_t{1} << 30;

// The pages as report.json holds them, then the run's problems.
std::string ReportFileJson(const std::vector<const ReportEntry*>& pages,
                           const std::vector<RunProblem>& problems) {
    std::vector<std::string> objects;
    objects.reserve(pages.size());
    // An entry that carries its own JSON text is written with that text unchanged; an object is
    // built from the page's facts only where there is none.
    for (const ReportEntry* page : pages)
        objects.push_back(page->json.empty() ? PageObject(page->page) : page->json);
    return report::ReportText(objects, problems);
}

}  // namespace

// Returns false only when the probe file can't be written. An earlier report that can't be read
// still gives true, with the reason left in earlierProblem_ and no earlier pages.
bool ReviewReport::Prepare() {
    CreateFolderPath(folder_, false);
    // A file written and removed again: whatever the folder holds stays as it is.
    const std::string probe = folder_ + TemporaryOutputName("report.json");
    // WriteText goes through a temporary file and a rename as the real report does, so the probe
    // tries both of these steps.
    if (!WriteText(probe, "{}\n")) return false;
    std::error_code ignored;
    std::filesystem::remove(platform::PathOf(probe), ignored);

    // The pictures a run that was killed had written ahead under temporary names.
    for (const char* below : {"", "thumbs/", "previews/"}) {
        if (!folder_.empty()) RemoveEndedRunsTemporaries(folder_ + below);
    }

    const std::string path = folder_ + "report.json";
    // Set for whatever is found at the path, before any reading. It stays true for an unreadable
    // report, so that a run which tells nothing doesn't overwrite that file in Write.
    earlierFound_ = platform::KindAt(path) != platform::FileKind::Missing;
    if (!earlierFound_) return true;
    std::string text;
    if (!ReadWholeFile(path, kMostReportBytes, text, earlierProblem_) ||
        !ReadReportJson(text, earlier_, earlierProblem_)) {
        // A parse that failed partway may have filled in some entries; clearing them avoids
        // merging half a report.
        earlier_.clear();
        return true;
    }
    // Each page's pictures, where they are there; a report of an older version made PNG
    // thumbnails, named by the page or, older still, by their place in the list.
    const auto there = [&](const std::string& name) {
        return platform::KindAt(folder_ + name) == platform::FileKind::Regular;
    };
    // Settles which picture files each earlier entry really has. A name whose file is gone is
    // cleared, so that index.html doesn't point at a missing picture.
    for (size_t i = 0; i < earlier_.size(); ++i) {
        ReportEntry& entry = earlier_[i];
        if (!entry.preview.empty() && !there(entry.preview)) entry.preview.clear();
        if (there(entry.thumbnail)) continue;
        const std::string png = ThumbnailName(entry.page.input, entry.page.page, ".png");
        if (there(png)) {
            entry.thumbnail = png;
            continue;
        }
        char file[48];
        // Places count from 1, padded to six digits: the entry at index 0 looks for
        // thumbs/p000001.png. The index is stored with the name, so earlier_ must keep its order
        // until Write has used oldNames_.
        std::snprintf(file, sizeof file, "thumbs/p%06zu.png", i + 1);
        entry.thumbnail.clear();
        if (there(file)) oldNames_.emplace_back(i, file);
    }
    return true;
}

// The pictures are deleted first, while the entries still hold their names. Clearing earlierFound_
// also keeps Write from taking its early way out, so a report is written even if no page is added.
void ReviewReport::DropEarlier() {
    std::error_code ignored;
    for (const ReportEntry& entry : earlier_) {
        for (const std::string* name : {&entry.thumbnail, &entry.preview}) {
            if (!name->empty()) std::filesystem::remove(platform::PathOf(folder_ + *name), ignored);
        }
    }
    for (const auto& [index, name] : oldNames_) {
        if (!name.empty()) std::filesystem::remove(platform::PathOf(folder_ + name), ignored);
    }
    earlier_.clear();
    oldNames_.clear();
    earlierFound_ = false;
}

std::string ReviewReport::IndexPath() const { return folder_ + "index.html"; }

int ReviewReport::Guarded() const {
    return static_cast<int>(std::count_if(pages_.begin(), pages_.end(),
                                          [](const ReportEntry& e) { return IsGuarded(e.page); }));
}

int ReviewReport::ToCheck() const {
    // toCheck_ is -1 until Write sets it; before that the count comes from the pages told so far.
    if (toCheck_ >= 0) return toCheck_;
    return static_cast<int>(std::count_if(pages_.begin(), pages_.end(),
                                          [](const ReportEntry& e) { return !e.check.empty(); }));
}

bool ReviewReport::WritePicture(const std::string& name, const std::vector<uint8_t>& bytes) {
    const std::string path = folder_ + name;
    if (WriteBytes(path, bytes)) return true;
    // The post-increment makes this true for the first failure only, so thumbnailError_ keeps that
    // path while later failures are just counted. Write puts the two together in its message.
    if (thumbnailsFailed_++ == 0) thumbnailError_ = path;
    std::error_code ignored;
    std::filesystem::remove(path, ignored);  // an earlier run's picture
    return false;
}

// A source that can't be read counts as a failure just like a target that can't be written, and in
// both cases the target's path is the one reported.
bool ReviewReport::CopyPicture(const std::string& from, const std::string& name) {
    std::string bytes, problem;
    if (ReadWholeFile(from, kMostReportBytes, bytes, problem) && WriteText(folder_ + name, bytes)) {
        return true;
    }
    if (thumbnailsFailed_++ == 0) thumbnailError_ = folder_ + name;
    return false;
}

// The flags are set whether or not the folder could be made, so creation is tried once; a missing
// folder shows up later as a picture that fails to be written.
void ReviewReport::MakePictureFolders(bool preview) {
    if (!thumbsFolder_) {
        CreateFolderPath(folder_ + "thumbs/", false);
        thumbsFolder_ = true;
    }
    if (preview && !previewsFolder_) {
        CreateFolderPath(folder_ + "previews/", false);
        previewsFolder_ = true;
    }
}

ReviewReport::~ReviewReport() { RemoveAsides(); }

std::string ReviewReport::WriteAside(const std::string& name, const std::vector<uint8_t>& bytes) {
    // In the report's folder itself, which is there from the start: the pictures' folders are
    // made once a page is done, as a run that tells no page leaves none.
    const std::string aside = folder_ + TemporaryOutputName(name.substr(name.find('/') + 1));
    std::ofstream out(platform::PathOf(aside), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    out.close();
    std::error_code ignored;
    if (out.fail()) {
        std::filesystem::remove(platform::PathOf(aside), ignored);
        return {};
    }
    // The lock covers just the shared set, so workers don't wait for each other's disk writes. The
    // path is entered once the file is complete.
    const std::lock_guard<std::mutex> lock(asideLock_);
    asides_.insert(aside);
    return aside;
}

void ReviewReport::PagePrepared(PageRecord& page) {
    MakeReviewPictures(page);
    // Written here, on the page's worker, rather than where pages are told in list order.
    if (!page.thumbnailFile.empty()) {
        page.thumbnailAside = WriteAside(ThumbnailName(page.input, page.page), page.thumbnailFile);
    }
    if (!page.previewFile.empty()) {
        page.previewAside = WriteAside(PreviewName(page.input, page.page), page.previewFile);
    }
}

// Takes the quick way, a rename, when the picture was written aside. If there is no such file or
// the rename fails, the encoded bytes still in memory are written instead, which is why the caller
// passes both.
bool ReviewReport::PlacePicture(const std::string& name, const std::string& aside,
                                const std::vector<uint8_t>& bytes) {
    if (!aside.empty()) {
        {
            const std::lock_guard<std::mutex> lock(asideLock_);
            // Taken out of the set before the rename: from here on this method answers for the
            // file, and RemoveAsides no longer touches it.
            asides_.erase(aside);
        }
        std::error_code error;
        std::filesystem::rename(platform::PathOf(aside), platform::PathOf(folder_ + name), error);
        if (!error) return true;
        std::filesystem::remove(platform::PathOf(aside), error);
    }
    return WritePicture(name, bytes);
}

void ReviewReport::RemoveAsides() {
    std::set<std::string> asides;
    {
        const std::lock_guard<std::mutex> lock(asideLock_);
        // Swapping the set out keeps the lock short and leaves asides_ empty, so the later call
        // from the destructor doesn't try the same files again.
        asides.swap(asides_);
    }
    std::error_code ignored;
    for (const std::string& aside : asides)
        std::filesystem::remove(platform::PathOf(aside), ignored);
}

void ReviewReport::PageDone(const PageRecord& page) {
    PageRecord facts = page.Facts();
    PageRecord pictures;
    if (page.thumbnailFile.empty() && page.thumbnail.width > 0) {
        pictures.thumbnail = page.thumbnail;  // a run that did not make them on its threads
        pictures.preview = page.preview;
        MakeReviewPictures(pictures);
    }
    // The pictures come from the record made just above if that encoding gave a thumbnail, and
    // otherwise from the page itself. The local record has no aside paths, so PlacePicture writes
    // its bytes directly.
    const PageRecord& made = pictures.thumbnailFile.empty() ? page : pictures;
    ReportEntry entry;
    const PageDoubt doubt = CheckPage(facts);
    entry.check = doubt.reasons;
    entry.weight = doubt.weight;
    if (!made.thumbnailFile.empty()) {
        MakePictureFolders(!made.previewFile.empty());
        entry.thumbnail = ThumbnailName(page.input, page.page);
        if (!PlacePicture(entry.thumbnail, made.thumbnailAside, made.thumbnailFile)) {
            // The name is kept only if the file is in place, so the report shows the page without
            // a picture rather than with a broken one.
            entry.thumbnail.clear();
        }
        if (!made.previewFile.empty()) {
            entry.preview = PreviewName(page.input, page.page);
            if (!PlacePicture(entry.preview, made.previewAside, made.previewFile)) {
                entry.preview.clear();
            }
        }
    } else if (page.thumbnail.width > 0 && thumbnailError_.empty()) {
        thumbnailError_ = "a thumbnail could not be encoded";
    }
    entry.page = std::move(facts);
    pages_.push_back(std::move(entry));
}

void ReviewReport::AddPage(const ReportEntry& entry, const std::string& thumbnail,
                           const std::string& preview) {
    // The copy keeps the entry's facts, reasons and JSON text. Its picture names belong to the
    // other report's folder, so they are cleared and set again only for files that were copied.
    ReportEntry added = entry;
    added.thumbnail.clear();
    added.preview.clear();
    if (!thumbnail.empty() || !preview.empty()) MakePictureFolders(!preview.empty());
    if (!thumbnail.empty()) {
        const std::string name = ThumbnailName(entry.page.input, entry.page.page);
        if (CopyPicture(thumbnail, name)) added.thumbnail = name;
    }
    if (!preview.empty()) {
        const std::string name = PreviewName(entry.page.input, entry.page.page);
        if (CopyPicture(preview, name)) added.preview = name;
    }
    pages_.push_back(std::move(added));
}

void ReviewReport::SetRunEnd(std::vector<std::string> notices, std::vector<RunProblem> problems) {
    endNotices_ = std::move(notices);
    problems_ = std::move(problems);
}

bool ReviewReport::Write(std::string& error) {
    error.clear();
    // Pages that were prepared but never reached PageDone have left files under temporary names;
    // they go here, even when the earlier report is then left as it was.
    RemoveAsides();
    if (pages_.empty() && problems_.empty() && earlierFound_ && thumbnailError_.empty()) {
        // Nothing was done: the earlier report stands as it was.
        leftAsItWas_ = true;
        written_ = static_cast<int>(earlier_.size());
        kept_ = written_;
        toCheck_ =
            static_cast<int>(std::count_if(earlier_.begin(), earlier_.end(),
                                           [](const ReportEntry& e) { return !e.check.empty(); }));
        return true;
    }
    CreateFolderPath(folder_, false);

    // The pages in list order: for each input, the pages told now, or else those of the earlier
    // report; then the earlier report's pages of inputs this run did not list.
    std::unordered_map<std::string, std::vector<const ReportEntry*>> told, before;
    std::vector<std::string> order = inputs_;
    for (const ReportEntry& entry : pages_) {
        std::vector<const ReportEntry*>& pages = told[entry.page.input];
        if (pages.empty()) order.push_back(entry.page.input);
        pages.push_back(&entry);
    }
    for (const ReportEntry& entry : earlier_) {
        std::vector<const ReportEntry*>& pages = before[entry.page.input];
        if (pages.empty()) order.push_back(entry.page.input);
        pages.push_back(&entry);
    }
    std::vector<const ReportEntry*> pages;
    std::set<std::string> placed;
    kept_ = 0;
    for (const std::string& input : order) {
        // An input can be in order up to three times, and its first place counts. With inputs a,
        // b, told pages of b and c, and earlier pages of a and d, order is a, b, b, c, a, d and
        // the report runs a, b, c, d, with a and d counted as kept.
        if (!placed.insert(input).second) continue;
        if (const auto now = told.find(input); now != told.end()) {
            pages.insert(pages.end(), now->second.begin(), now->second.end());
        } else if (const auto then = before.find(input); then != before.end()) {
            pages.insert(pages.end(), then->second.begin(), then->second.end());
            kept_ += static_cast<int>(then->second.size());
        }
    }
    written_ = static_cast<int>(pages.size());
    // A kept page's picture from a report of an older version takes the page's own name.
    const std::set<const ReportEntry*> listed(pages.begin(), pages.end());
    // Has to run before the shown names are gathered and the HTML is built, as both read the
    // thumbnail name set here through the pointers in pages.
    for (auto& [index, name] : oldNames_) {
        ReportEntry& entry = earlier_[index];
        if (listed.count(&entry) == 0) continue;
        const std::string own = ThumbnailName(entry.page.input, entry.page.page, ".png");
        std::error_code renamed;
        std::filesystem::rename(platform::PathOf(folder_ + name), platform::PathOf(folder_ + own),
                                renamed);
        if (renamed) continue;
        entry.thumbnail = own;
        // An empty name marks the file as moved. Names still set at the end, of unlisted pages or
        // failed renames, are deleted by the last loop over oldNames_.
        name.clear();
    }

    std::set<std::string> shown;
    toCheck_ = 0;
    for (const ReportEntry* entry : pages) {
        for (const std::string* name : {&entry->thumbnail, &entry->preview}) {
            if (!name->empty()) shown.insert(*name);
        }
        if (!entry->check.empty()) ++toCheck_;
    }
    const std::string html = report::ReportHtml(pages, endNotices_, problems_);
    // A file that cannot be written is not left from before either (another run's page): what
    // is there belongs to this run.
    std::vector<std::string> failed;
    for (const auto& [path, text] :
         {std::pair{folder_ + "report.json", ReportFileJson(pages, problems_)},
          std::pair{IndexPath(), html}}) {
        // Each file is tried on its own, so a failure of report.json doesn't keep index.html from
        // being written.
        if (!WriteText(path, text)) {
            std::error_code ignored;
            std::filesystem::remove(path, ignored);
            failed.push_back(path);
        }
    }
    // The pictures of earlier pages that are gone from the report go with them.
    std::error_code ignored;
    for (const ReportEntry& entry : earlier_) {
        for (const std::string* name : {&entry.thumbnail, &entry.preview}) {
            // A page told anew uses the same picture names as its earlier entry, so the check
            // against shown is what keeps its fresh picture from being deleted here.
            if (!name->empty() && shown.count(*name) == 0) {
                std::filesystem::remove(platform::PathOf(folder_ + *name), ignored);
            }
        }
    }
    for (const auto& [index, name] : oldNames_) {
        if (!name.empty()) std::filesystem::remove(platform::PathOf(folder_ + name), ignored);
    }
    if (thumbnailsFailed_ > 1) {
        // With three failures the text reads "<first path> and 2 more pictures", with two "and 1
        // more picture". Setting the count back to 1 keeps a second Write from adding the same
        // words again.
        thumbnailError_ += " and " + std::to_string(thumbnailsFailed_ - 1) + " more picture" +
                           (thumbnailsFailed_ == 2 ? "" : "s");
        thumbnailsFailed_ = 1;
    }
    if (!thumbnailError_.empty()) failed.push_back(thumbnailError_);
    for (const std::string& what : failed) error += (error.empty() ? "" : ", ") + what;
    return failed.empty();
}

}  // namespace marvane
