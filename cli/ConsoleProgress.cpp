/*
 * Shows a run's progress on a stream, as a bar redrawn in place or as one line per file, and
 * prints messages between without tearing the bar. Update stores the counts and the current file,
 * which Draw and the libtiff messages then use. Print takes the bar away, writes its line and
 * draws the bar again; barShown_ records whether there is one to remove.
 */
#include "cli/ConsoleProgress.h"

#include <algorithm>

#include "batch/report/ReviewReport.h"
#include "batch/text/ShownText.h"

namespace marvane::cli {

namespace {

constexpr int kBarWidth = 24;

// libtiff names either the file or the routine that reports; routines have plain names.
bool LooksLikeFileName(const std::string& module) {
    return module.find_first_of("/.") != std::string::npos;
}

}  // namespace

// The stream and the flag are borrowed: both must outlive this object, and interrupt may be null.
// At least 20 columns are assumed, however small the width passed in.
ConsoleProgress::ConsoleProgress(std::FILE* stream, ProgressStyle style, int columns,
                                 const std::atomic<bool>* interrupt)
    : stream_(stream), style_(style), columns_(std::max(columns, 20)), interrupt_(interrupt) {}

void ConsoleProgress::Update(const RunSnapshot& snapshot) {
    if (snapshot.finished) {
        // Messages that come after the run's end then carry no file name.
        currentFile_.clear();
        return;
    }
    total_ = snapshot.inputFileCount;
    done_ = snapshot.filesProcessed;
    // Between files the bar goes on showing the file done last.
    if (!snapshot.currentFile.empty()) {
        currentFile_ = snapshot.currentFile;
        if (style_ == ProgressStyle::Lines) {
            // done_ counts finished files, so the current one is the next: with 2 of 10 done the
            // line starts with [3/10].
            std::fprintf(stream_, "[%d/%d] %s\n", done_ + 1, total_,
                         ShownText(currentFile_).c_str());
            std::fflush(stream_);
        }
    }
    Draw();
}

bool ConsoleProgress::CancelRequested() { return interrupt_ && interrupt_->load(); }

void ConsoleProgress::TiffError(const std::string& module, const std::string& text) {
    Print(MessageLine(currentFile_, module, text, false));
}

void ConsoleProgress::TiffWarning(const std::string& module, const std::string& text) {
    Print(MessageLine(currentFile_, module, text, true));
}

void ConsoleProgress::PageDone(const PageRecord& page) {
    if (page.decision.guardedSides != 0) Print("marvane-cli: warning: " + GuardWarning(page));
}

void ConsoleProgress::Finish() { Clear(); }

std::string ConsoleProgress::MessageLine(const std::string& currentFile, const std::string& module,
                                         const std::string& text, bool warning) {
    std::string line = "marvane-cli: ";
    if (warning) line += "warning: ";
    std::string body = text;
    if (LooksLikeFileName(module)) {
        // libtiff often repeats the file name at the start of the text.
        if (body.rfind(module + ": ", 0) == 0) body.erase(0, module.size() + 2);
        line += module + ": ";
    } else {
        if (!currentFile.empty()) line += currentFile + ": ";
        if (!module.empty()) line += module + ": ";
    }
    return line + body;
}

std::string ConsoleProgress::BarLine(int done, int total, const std::string& path, int columns) {
    // done must lie between 0 and total, or one of the two string lengths below goes negative. 3
    // of 8 fills 24 * 3 / 8 = 9 places; the product is taken in long long so that large counts do
    // not overflow.
    const int filled =
        total > 0 ? static_cast<int>(static_cast<long long>(kBarWidth) * done / total) : kBarWidth;
    std::string line = "[" + std::string(static_cast<size_t>(filled), '#') +
                       std::string(static_cast<size_t>(kBarWidth - filled), '.') + "] " +
                       std::to_string(done) + "/" + std::to_string(total) + " ";
    // The last column stays free: writing into it makes some terminals wrap.
    const size_t room = static_cast<size_t>(std::max(columns - 1, 0));
    if (line.size() + path.size() <= room) return line + path;
    if (line.size() + 3 >= room) return line.substr(0, room);
    // Keeps the end of the path, where the file name is. The tests above ensure that at least one
    // byte is left for it and that the subtraction cannot wrap.
    return line + "..." + path.substr(path.size() - (room - line.size() - 3));
}

void ConsoleProgress::Draw() {
    if (style_ != ProgressStyle::Bar || total_ == 0) return;
    const std::string line = BarLine(done_, total_, ShownText(currentFile_), columns_);
    // Returns to the first column and erases the line, so a shorter text leaves no remains of a
    // longer one.
    std::fprintf(stream_, "\r\033[K%s", line.c_str());
    std::fflush(stream_);
    barShown_ = true;
}

void ConsoleProgress::Clear() {
    if (!barShown_) return;
    std::fputs("\r\033[K", stream_);
    std::fflush(stream_);
    barShown_ = false;
}

void ConsoleProgress::Print(const std::string& line) {
    // Saved first, because Clear resets barShown_.
    const bool redraw = barShown_;
    Clear();
    // File names and libtiff's texts may hold line breaks and terminal escapes.
    std::fprintf(stream_, "%s\n", ShownText(line).c_str());
    std::fflush(stream_);
    if (redraw) Draw();
}

}  // namespace marvane::cli
