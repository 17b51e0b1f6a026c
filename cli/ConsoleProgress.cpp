/*
 * Writes a run's progress and messages to one stream without letting a message land inside the
 * bar's line. Update takes over the counts, page and file name from the snapshots, and Draw builds
 * the bar from these stored values. Report prints at once when verbose; otherwise it holds the
 * library's first message until the program's own message joins it or Update sees that the run has
 * moved on. Messages pass through Print, which clears the bar, writes the line and draws the bar
 * again. Finish belongs after the last of these calls.
 */
#include "cli/ConsoleProgress.h"

#include <algorithm>

#include "batch/log/ShownText.h"
#include "batch/report/ReviewReport.h"
#include "batch/text/RunSummary.h"

namespace marvane::cli {

namespace {

// Cells between the brackets: with 3 of 9 files done, 24 * 3 / 9 gives 8 '#' and 16 '.'.
constexpr int kBarWidth = 24;

}  // namespace

ConsoleProgress::ConsoleProgress(std::FILE* stream, ProgressStyle style, int columns,
                                 const std::atomic<bool>* interrupt, bool verbose)
    : stream_(stream),
      style_(style),
      columns_(std::max(columns, 20)),
      interrupt_(interrupt),
      verbose_(verbose) {}

void ConsoleProgress::Update(const RunSnapshot& snapshot) {
    // The messages held back for a page are told once the run has left it.
    if (snapshot.currentPage != page_ || snapshot.progressPosition != position_ ||
        (!snapshot.currentFile.empty() && snapshot.currentFile != currentFile_) ||
        snapshot.finished) {
        // Comes before the fields change, because the held line takes its file and page from
        // currentFile_ and page_ as they were.
        FlushHeld();
        page_ = snapshot.currentPage;
        position_ = snapshot.progressPosition;
    }
    if (snapshot.finished) {
        // No file is in hand any more, so a later message is not put down to the last one.
        currentFile_.clear();
        return;
    }
    total_ = snapshot.inputFileCount;
    done_ = snapshot.filesProcessed;
    // Between files the bar goes on showing the file done last.
    if (!snapshot.currentFile.empty()) {
        currentFile_ = snapshot.currentFile;
        // One line a file, however often the run tells of it.
        if (style_ == ProgressStyle::Lines && currentFile_ != linePrinted_) {
            linePrinted_ = currentFile_;
            const std::string left = TimeLeft();
            // done_ counts finished files, so the one begun is the next: with 2 of 9 done it shows
            // [3/9].
            std::fprintf(stream_, "[%d/%d] %s%s\n", done_ + 1, total_,
                         ShownText(currentFile_).c_str(),
                         left.empty() ? "" : (" (" + left + ")").c_str());
            std::fflush(stream_);
        }
    }
    Draw();
}

bool ConsoleProgress::CancelRequested() { return interrupt_ && interrupt_->load(); }

void ConsoleProgress::Report(const TiffReport& report) {
    if (verbose_) {
        Print(MessageLine(currentFile_, report));
        return;
    }
    if (!report.own) {
        // The library's words: the first of a page is kept for its one line.
        if (held_.empty()) {
            // Without the file's name, which the line gives once.
            std::string body = report.text;
            // With in/a.tif in hand, the text "in/a.tif: bad tag" loses its first 8 + 2 characters
            // and "bad tag" is held.
            if (!currentFile_.empty() && body.rfind(currentFile_ + ": ", 0) == 0)
                body.erase(0, currentFile_.size() + 2);
            if (!report.module.empty() && !report.moduleIsFile) body = report.module + ": " + body;
            held_ = body;
        } else {
            ++heldMore_;
        }
        return;
    }
    std::string line = MessageLine(currentFile_, report);
    if (!held_.empty()) line += " (libtiff: " + held_ + ")" + MoreText();
    // Reset only after MoreText has read the count for the line above.
    held_.clear();
    heldMore_ = 0;
    Print(line);
}

std::string ConsoleProgress::MoreText() const {
    if (heldMore_ == 0) return {};
    return " (" + std::to_string(heldMore_) + " more message" + (heldMore_ == 1 ? "" : "s") +
           " of libtiff with --verbose)";
}

void ConsoleProgress::FlushHeld() {
    if (held_.empty()) return;
    std::string line = "marvane-cli: ";
    if (!currentFile_.empty()) line += currentFile_;
    // page_ counts from 0 and is -1 while no page is known, so 2 is told as page 3.
    if (page_ >= 0) line += " page " + std::to_string(page_ + 1);
    line += ": " + held_ + MoreText();
    held_.clear();
    heldMore_ = 0;
    Print(line);
}

void ConsoleProgress::PageDone(const PageRecord& page) {
    if (verbose_ && page.decision.guardedSides != 0)
        Print("marvane-cli: warning: " + GuardWarning(page));
}

// Printing a held message draws the bar again, so the bar is cleared last.
void ConsoleProgress::Finish() {
    FlushHeld();
    Clear();
}

std::string ConsoleProgress::MessageLine(const std::string& currentFile, const TiffReport& report) {
    std::string line = "marvane-cli: ";
    if (!report.error) line += "warning: ";
    const std::string& module = report.module;
    std::string body = report.text;
    if (report.moduleIsFile) {
        // libtiff often repeats the file name at the start of the text.
        if (body.rfind(module + ": ", 0) == 0) body.erase(0, module.size() + 2);
        line += module + ": ";
    } else {
        if (!currentFile.empty()) line += currentFile + ": ";
        if (!module.empty()) line += module + ": ";
    }
    return line + body;
}

std::string ConsoleProgress::BarLine(int done, int total, const std::string& path, int columns,
                                     const std::string& timeLeft) {
    // Multiplied in 64 bits before the division, which rounds down, so the bar is full only when
    // done reaches total; an empty list counts as full. done has to lie between 0 and total, or
    // one of the lengths below turns negative.
    const int filled =
        total > 0 ? static_cast<int>(static_cast<long long>(kBarWidth) * done / total) : kBarWidth;
    std::string line = "[" + std::string(static_cast<size_t>(filled), '#') +
                       std::string(static_cast<size_t>(kBarWidth - filled), '.') + "] " +
                       std::to_string(done) + "/" + std::to_string(total) + " ";
    if (!timeLeft.empty()) line += timeLeft + " ";
    // The last column stays free: writing into it makes some terminals wrap.
    const size_t room = static_cast<size_t>(std::max(columns - 1, 0));
    if (line.size() + path.size() <= room) return line + path;
    if (line.size() + 3 >= room) return line.substr(0, room);
    // Keeps the end of the path, where the file's name is: with 50 columns room is 49, and a line
    // of 31 characters leaves 49 - 31 - 3 = 15 for the path after the dots.
    return line + "..." + path.substr(path.size() - (room - line.size() - 3));
}

void ConsoleProgress::Draw() {
    if (style_ != ProgressStyle::Bar || total_ == 0) return;
    const std::string line = BarLine(done_, total_, ShownText(currentFile_), columns_, TimeLeft());
    // Goes back to the first column and erases to the line's end, so that a shorter text leaves
    // nothing of a longer one.
    std::fprintf(stream_, "\r\033[K%s", line.c_str());
    std::fflush(stream_);
    barShown_ = true;
}

std::string ConsoleProgress::TimeLeft() const {
    if (total_ == 0) return {};
    const double elapsed =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    const double left = SteadySecondsLeft(double(done_) / total_, elapsed);
    return left < 0 ? std::string() : Clock(left) + " left";
}

void ConsoleProgress::Clear() {
    if (!barShown_) return;
    std::fputs("\r\033[K", stream_);
    std::fflush(stream_);
    barShown_ = false;
}

void ConsoleProgress::Print(const std::string& line) {
    // Read before Clear, which resets barShown_.
    const bool redraw = barShown_;
    Clear();
    // File names and libtiff's texts may hold line breaks and terminal escapes.
    std::fprintf(stream_, "%s\n", ShownText(line).c_str());
    std::fflush(stream_);
    if (redraw) Draw();
}

}  // namespace marvane::cli
