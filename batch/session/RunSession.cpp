#include "batch/session/RunSession.h"

#include <cctype>
#include <exception>
#include <utility>

#include "batch/log/LogFile.h"
#include "batch/plan/FileList.h"
#include "batch/run/Exceptions.h"
#include "batch/run/OrderedRun.h"
#include "batch/text/RunSummary.h"

namespace marvane {

// Everything the run tells goes to the front end's listener and the review, and the library's
// reports and the failures become problems on the way, told before what follows them.
class RunSession::Relay : public RunListeners {
public:
    explicit Relay(RunSession& session) : session_(session) {}

    void Update(const RunSnapshot& snapshot) override {
        session_.collector_.Moved(snapshot);
        if (snapshot.finished) session_.collector_.Flush();
        Pass();
        RunListeners::Update(snapshot);
    }
    void Report(const TiffReport& report) override {
        RunListeners::Report(report);
        session_.collector_.Report(report);
        Pass();
    }
    void FileFailed(const std::string& input, const std::string& output, FileOutcome outcome,
                    const std::string& reason) override {
        RunListeners::FileFailed(input, output, outcome, reason);
        session_.collector_.FileFailed(input, output, outcome, reason);
        Pass();
    }
    void PageDone(const PageRecord& page) override {
        if (IsGuarded(page) && ++session_.guarded_ <= static_cast<int>(kGuardedPagesNamed)) {
            // By name only, so that the notice stays short; the review has the whole paths.
            const size_t cut = page.input.find_last_of('/');
            session_.firstGuarded_.push_back(
                (cut == std::string::npos ? page.input : page.input.substr(cut + 1)) + " page " +
                std::to_string(page.page + 1));
        }
        RunListeners::PageDone(page);
    }
    /// What is still pending once the run has ended.
    void End() {
        session_.collector_.Flush();
        Pass();
    }

private:
    void Pass() {
        for (RunProblem& problem : session_.collector_.Take()) {
            RunListeners::Problem(problem);
            session_.problems_.push_back(std::move(problem));
        }
    }

    RunSession& session_;
};

std::string RefusalNotice(RunRefusal refusal, const std::string& path, const std::string& reason) {
    switch (refusal) {
        case RunRefusal::LogUnusable:
            return LogUnusableNotice(path, reason);
        case RunRefusal::Corrections:
            return CorrectionsRefusedNotice(path, reason);
        case RunRefusal::LogUncreatable:
            return LogUncreatableNotice(path, reason);
        case RunRefusal::InputFolder:
        case RunRefusal::ReplacesInputs:
        case RunRefusal::Review:
            break;
    }
    return {};
}

std::string NoticeSentence(const EndNotice& notice, size_t named) {
    std::string text = notice.text;
    if (!text.empty())
        text[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
    if (!notice.lines.empty()) {
        text += ": ";
        for (size_t i = 0; i < notice.lines.size() && i < named; ++i)
            text += (i == 0 ? "" : "; ") + notice.lines[i];
        if (notice.lines.size() > named)
            text +=
                "; and " + std::to_string(notice.lines.size() - named) + " more (see the problems)";
    }
    return text + '.';
}

RunSession::RunSession(RunRequest request) : request_(std::move(request)) {}

RunSession::~RunSession() = default;

bool RunSession::Prepare(RunSessionListener& listener) {
    RunOptions options = request_.options;
    if (options.dryRun) options.logFilePath.clear();  // a dry run writes no log
    if (!request_.reviewFolder.empty()) ReviewReport::AskForPictures(options);
    // The files a corrections file names are written again, whatever overwriting says.
    if (Correcting()) options.overwrite = true;
    // Every question before the run is answered from the plan's one listing of the input tree.
    plan_ = std::make_unique<RunPlan>(options);
    RunPlan& plan = *plan_;
    if (!plan.InputProblem().empty()) {
        listener.Refused(RunRefusal::InputFolder, options.inputSpec, plan.InputProblem());
        return false;
    }
    // A dry run writes nothing, so it replaces nothing either.
    if (!options.dryRun && plan.ReplacesInputs() && !listener.ReplaceInputs()) {
        listener.Refused(RunRefusal::ReplacesInputs, options.outputFolder, {});
        return false;
    }
    plan.SetDoneBefore(request_.doneBefore);
    if (const std::string problem = plan.LogProblem(request_.reviewFolder); !problem.empty()) {
        listener.Refused(RunRefusal::LogUnusable, options.logFilePath, problem);
        return false;
    }
    if (Correcting()) {
        // Checked before anything is written: a correction that cannot be applied changes nothing.
        std::string error;
        if (!LoadCorrections(request_.correctionsPath, plan.Files(), corrections_, error)) {
            listener.Refused(RunRefusal::Corrections, request_.correctionsPath, error);
            return false;
        }
    }
    if (options.shards > 0 && !options.logFilePath.empty()) {
        // A shard logs beside the run's log, as the front end prepares it.
        if (!listener.BeginShare(plan)) return false;
    } else {
        // An earlier log stays until the run's first line; a run that does nothing keeps it.
        plan.SetFreshLog();
        std::string reason;
        if (!options.logFilePath.empty() && !CheckLogFile(options.logFilePath, &reason)) {
            listener.Refused(RunRefusal::LogUncreatable, options.logFilePath, reason);
            return false;
        }
    }
    if (!request_.reviewFolder.empty()) {
        review_ = std::make_unique<ReviewReport>(request_.reviewFolder);
        if (!review_->Prepare()) {
            review_.reset();
            if (request_.reviewRequired) {
                listener.Refused(RunRefusal::Review, request_.reviewFolder, {});
                return false;
            }
            plan.SetThumbnailWidth(0);
            plan.SetPreviews(0, nullptr);
        } else {
            if (!review_->EarlierProblem().empty())
                listener.EarlierReviewUnread(request_.reviewFolder, review_->EarlierProblem());
            // The pages of the files the run does not do again stay as the earlier review has
            // them, in their places in the list.
            const ListShare& share = plan.Share();
            std::vector<std::string> inputs;
            inputs.reserve(share.end - share.begin);
            for (size_t i = share.begin; i < share.end && i < plan.Files().size(); ++i)
                inputs.push_back(plan.Files()[i].input);
            review_->SetInputs(std::move(inputs));
        }
    }
    return true;
}

RunResult RunSession::Run(RunListener& listener,
                          const std::function<RunResult(const RunPlan&, RunListener&)>& run) {
    Relay relay(*this);
    relay.Add(&listener);
    if (review_) relay.Add(review_.get());
    RunResult result;
    try {
        if (Correcting())
            result = RunCorrections(corrections_, plan_->Options(), relay);
        else
            result = run ? run(*plan_, relay) : plan_->Run(relay);
    } catch (...) {
        result = RunResult{};
        result.error = DescribeException(std::current_exception());
    }
    relay.End();
    return result;
}

RunEnd RunSession::Finish(const RunResult& result, bool resumable) {
    const RunOptions& ran = plan_->Options();
    RunEnd end;
    const auto tell = [&end](std::string text, std::vector<std::string> lines = {}) {
        if (!text.empty()) end.notices.push_back({std::move(text), std::move(lines)});
    };
    tell(LeftOutNotice(result));
    for (std::string& notice : EndNotices(result)) tell(std::move(notice));
    if (resumable && result.cancelled) tell(ResumeNotice());
    if (std::vector<std::string> lines = PassedOverLines(result); !lines.empty()) {
        std::string heading = PassedOverHeading(lines.size());
        tell(std::move(heading), std::move(lines));
    }
    if (!ran.dryRun) tell(NothingToDoNotice(result, request_.overwriteWords));
    if (!result.error.empty()) tell(StoppedEarlyNotice(result.error));
    if (result.logFailed) tell(LogNotWrittenNotice(ran.logFilePath));
    // A shard's share may be empty while the list is not, and so may the files corrected.
    if (plan_->Files().empty() && result.notListed.empty()) {
        const SpecParts spec = SplitSpec(ran.inputSpec);
        tell(NothingMatchedNotice(spec.folder, spec.pattern, ran.recurse));
    }
    end.summary = SummaryLine(result, ran.logFilePath, ran.dryRun);
    if (review_) {
        std::vector<std::string> sentences;
        for (const EndNotice& notice : end.notices)
            sentences.push_back(NoticeSentence(notice, kNoticeLinesNamed));
        review_->SetRunEnd(std::move(sentences), problems_);
        end.reviewWritten = review_->Write(end.reviewError);
    }
    end.guardNotice =
        GuardNotice(guarded_, firstGuarded_, review_ && end.reviewWritten, request_.reviewPlace);
    return end;
}

}  // namespace marvane
