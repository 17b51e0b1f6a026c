// The one reading of the listed inputs' directories: which files are skipped, which cannot be
// opened, and every page's place, layout and memory, read in list order on a thread of its own
// ahead of the run. Admission takes the pages from here, and the progress counts them here.
// Inside the run only.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "batch/output/OutputFile.h"
#include "batch/run/RunOptions.h"
#include "tiffio/PageFiles.h"
#include "tiffio/PreparedPage.h"
#include "tiffio/TiffMessages.h"

namespace marvane {

/// One listed file as the run goes through it.
struct FileWork {
    size_t index = 0;
    const FileJob* job = nullptr;
    TiffMessageLog openMessages;  ///< opening the input, which reads its first directory
    OpenFailure openFailure;      ///< why it could not be opened, when it could not
    CreateFailure createFailure;  ///< why its output could not be created, when it could not
    bool failed = false;          ///< its pages that still arrive are let go (told in order)
};

enum class Step {
    Skip,        ///< the output exists and overwriting is off
    OpenFailed,  ///< the input cannot be opened
    Page,        ///< one page of an input that is open
    ReadLater,   ///< the input is an earlier file's output: read it once that is in place
};

/// One step of the run as the survey found it: a page, or a file that has no pages to go
/// through.
struct SurveyedStep {
    Step step = Step::Page;
    std::shared_ptr<FileWork> file;
    bool firstOfFile = true;
    uint64_t sequence = 0;  ///< its place among the run's steps, from 0
    // Pages only.
    PageLocation where;  ///< with what its directory says
    bool lastPage = false;
    bool chainBroken = false;              ///< the pages after this one cannot be read
    TiffMessageLog nextDirectoryMessages;  ///< reading the directory after this page
    uint64_t workingBytes = 0;  ///< the most memory preparing the page takes, from its directory
};

/// Walks one input's pages, directory by directory; their pixels are read elsewhere.
class PageWalk {
public:
    /// The pictures each page makes for the report, which its share counts: the thumbnail and,
    /// when the run makes previews, a preview, since which pages get one is known only later.
    PageWalk(std::shared_ptr<FileWork> file, const RunOptions& options);

    /// The reports of opening go to the file's openMessages.
    bool Open();
    bool Done() const { return !pages_.IsOpen(); }
    /// The page the walk is at; the walk moves on to the next.
    SurveyedStep Next();

private:
    std::shared_ptr<FileWork> file_;
    uint32_t thumbnailWidth_;
    uint32_t previewSize_;
    TiffMessageSwitch messages_;
    InputPages pages_;
};

/// Goes through the list on a thread of its own, deciding for each file in list order what
/// Admission decided before: skipped when its output exists (or an earlier file writes it) and
/// overwriting is off, read later when it is an earlier file's output, otherwise opened and
/// walked. Keeps at most `ahead` pages surveyed beyond the one taken last; with page progress,
/// many more (thousands), whose pages it counts as it goes (skipped files and files read later
/// are walked for their count alone), so that the pages of all but the longest lists are known
/// from the start.
class ListSurvey {
public:
    ListSurvey(const std::vector<FileJob>& files, const RunOptions& options, size_t ahead);
    ~ListSurvey();
    ListSurvey(const ListSurvey&) = delete;
    ListSurvey& operator=(const ListSurvey&) = delete;

    /// The next step in list order, once it is surveyed; false at the end of the list (or
    /// when the survey stopped).
    bool Next(SurveyedStep& step);

    /// Calls look(step) for the steps surveyed beyond the one taken last, in order, until it
    /// returns false; the survey waits meanwhile.
    template <typename Look>
    void LookAhead(Look look) {
        const std::lock_guard<std::mutex> lock(lock_);
        for (const SurveyedStep& step : steps_)
            if (!look(step)) return;
    }

    /// Stops the survey; Next then returns false.
    void Stop();

    // The pages counted, with page progress.
    int Listed() const { return listed_.load(); }
    bool Known() const { return counted_.load() == files_.size(); }
    /// The pages of file index; -1 while not counted.
    int PagesOf(size_t index) const { return counts_[index].load(); }

private:
    void Survey();
    void SurveyFile(size_t index);
    // Counts the pages of a file that is not walked for the run; 0 when it cannot be opened.
    int CountPages(const std::string& path);
    void Counted(size_t index, int pages);
    // Waits for room, then puts the step beyond the others; false when the survey stops.
    bool Put(SurveyedStep step);

    const std::vector<FileJob>& files_;
    const RunOptions& options_;
    const size_t ahead_;
    std::unique_ptr<std::atomic<int>[]> counts_;
    std::atomic<int> listed_{0};
    std::atomic<size_t> counted_{0};

    std::mutex lock_;
    std::condition_variable changed_;
    std::deque<SurveyedStep> steps_;
    size_t pagesHeld_ = 0;  // pages among steps_
    bool ended_ = false;    // the survey put its last step
    bool stop_ = false;
    std::atomic<bool> stopping_{false};  // stop_, for the walks to look at without the lock
    uint64_t sequence_ = 0;
    std::set<std::string> claimed_;  // outputs that files before the next one will write
    std::thread thread_;
};

}  // namespace marvane
