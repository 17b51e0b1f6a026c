#include "batch/report/ReviewReport.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <utility>

#include "batch/output/OutputPath.h"
#include "batch/plan/FileList.h"
#include "batch/platform/Platform.h"
#include "batch/report/ReportParts.h"

namespace marvane {

namespace {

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

bool WriteWhole(const std::string& path, const char* bytes, size_t size) {
    const size_t cut = path.find_last_of('/');
    const std::string aside = path.substr(0, cut + 1) + TemporaryOutputName(path.substr(cut + 1));
    std::ofstream out(platform::PathOf(aside), std::ios::binary | std::ios::trunc);
    out.write(bytes, static_cast<std::streamsize>(size));
    out.close();
    std::error_code error;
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
    if (!folder_.empty() && folder_.back() != '/') folder_ += '/';
}

bool ReviewReport::Prepare() {
    CreateFolderPath(folder_, false);
    return WriteText(folder_ + "report.json", ReportJson({}));
}

std::string ReviewReport::IndexPath() const { return folder_ + "index.html"; }

int ReviewReport::Guarded() const {
    return static_cast<int>(std::count_if(pages_.begin(), pages_.end(), IsGuarded));
}

int ReviewReport::ToCheck() const {
    return static_cast<int>(std::count_if(views_.begin(), views_.end(), [](const auto& view) {
        return !view.doubt.reasons.empty();
    }));
}

bool ReviewReport::WritePicture(const char* folder, const std::vector<uint8_t>& bytes) {
    char file[32];
    std::snprintf(file, sizeof file, "%sp%06zu.jpg", folder, pages_.size() + 1);
    const std::string path = folder_ + file;
    if (WriteBytes(path, bytes)) return true;
    if (thumbnailsFailed_++ == 0) thumbnailError_ = path;
    std::error_code ignored;
    std::filesystem::remove(path, ignored);  // an earlier run's picture
    return false;
}

void ReviewReport::PagePrepared(PageRecord& page) { MakeReviewPictures(page); }

void ReviewReport::PageDone(const PageRecord& page) {
    PageRecord facts;
    facts.input = page.input;
    facts.output = page.output;
    facts.page = page.page;
    facts.width = page.width;
    facts.height = page.height;
    facts.writtenWidth = page.writtenWidth;
    facts.writtenHeight = page.writtenHeight;
    facts.decision = page.decision;
    facts.jpegBlocks = page.jpegBlocks;
    facts.gridSides = page.gridSides;
    facts.jpegReencoded = page.jpegReencoded;
    facts.exact = page.exact;
    PageRecord pictures;
    if (page.thumbnailFile.empty() && page.thumbnail.width > 0) {
        pictures.thumbnail = page.thumbnail;  // a run that did not make them on its threads
        pictures.preview = page.preview;
        MakeReviewPictures(pictures);
    }
    const PageRecord& made = pictures.thumbnailFile.empty() ? page : pictures;
    report::PageView view;
    view.doubt = CheckPage(facts);
    if (!made.thumbnailFile.empty()) {
        if (pages_.empty()) CreateFolderPath(folder_ + "thumbs/", false);
        if (!made.previewFile.empty() && !previewsFolder_) {
            CreateFolderPath(folder_ + "previews/", false);
            previewsFolder_ = true;
        }
        view.thumbnail = WritePicture("thumbs/", made.thumbnailFile);
        view.preview = !made.previewFile.empty() && WritePicture("previews/", made.previewFile);
    } else if (page.thumbnail.width > 0 && thumbnailError_.empty()) {
        thumbnailError_ = "a thumbnail could not be encoded";
    }
    pages_.push_back(std::move(facts));
    views_.push_back(std::move(view));
}

void ReviewReport::SetRunEnd(std::vector<std::string> notices, std::vector<RunProblem> problems) {
    endNotices_ = std::move(notices);
    problems_ = std::move(problems);
}

bool ReviewReport::Write(std::string& error) {
    CreateFolderPath(folder_, false);
    const std::string html = report::ReportHtml(pages_, views_, endNotices_, problems_);
    // A file that cannot be written is not left from before either (the empty report.json of
    // Prepare, another run's page): what is there belongs to this run.
    std::vector<std::string> failed;
    for (const auto& [path, text] :
         {std::pair{folder_ + "report.json", ReportJson(pages_)}, std::pair{IndexPath(), html}}) {
        if (!WriteText(path, text)) {
            std::error_code ignored;
            std::filesystem::remove(path, ignored);
            failed.push_back(path);
        }
    }
    if (thumbnailsFailed_ > 1) {
        thumbnailError_ += " and " + std::to_string(thumbnailsFailed_ - 1) + " more picture" +
                           (thumbnailsFailed_ == 2 ? "" : "s");
        thumbnailsFailed_ = 1;
    }
    if (!thumbnailError_.empty()) failed.push_back(thumbnailError_);
    error.clear();
    for (const std::string& what : failed) error += (error.empty() ? "" : ", ") + what;
    return failed.empty();
}

}  // namespace marvane
