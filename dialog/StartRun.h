// What Start does with the fields: the message that stops it, or the run it asks for; and,
// after a run that was stopped, the files it did, so that the same run started again goes on
// where it stopped.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "batch/session/RunSession.h"
#include "engine/Engine.h"

namespace marvane::dialog {

/// The fields as the controls hold them when Start is pressed (UTF-8).
struct StartFields {
    std::string inputSpec;
    std::string outputFolder;
    std::string logFile;
    uint32_t optionFlags = 0;
    /// A corrections file to apply ("Apply corrections…"); empty for an ordinary run.
    std::string correctionsFile;
};

/// Which field the focus goes to with a message.
enum class Field { InputSpec, OutputFolder };

struct StartRefused {
    std::string text;
    std::string caption;
    Field focus = Field::InputSpec;
};

class ResumePoint;

/// The run Start asks for, or why it does not start.
struct StartDecision {
    std::optional<StartRefused> refused;
    RunRequest request;       ///< when not refused
    std::string logFilePath;  ///< the log of the run, trimmed and cut; empty: no log
};

/// Trims and cuts the fields, checks that input and output are given, and builds the run: the
/// border model, every core, progress by pages, the review beside the log (or the output
/// folder), and the files a stopped run of the same request did.
StartDecision DecideStart(const StartFields& fields, const BorderSettings& settings,
                          ResumePoint& resume);

/// Remembers where a stopped run stopped.
class ResumePoint {
public:
    /// The files done before by earlier runs of the same options; forgets a run of others.
    std::vector<std::string> DoneBeforeFor(const RunOptions& options);
    /// After a run ended: a stopped run leaves the files it did (but those it failed on) to
    /// the next run of the same options; any other end forgets them.
    void After(const RunResult& result, const RunOptions& options, const RunPlan* plan);
    const std::vector<std::string>& DoneBefore() const { return doneBefore_; }

private:
    /// What makes two starts the same run: the fields and options it was given.
    static std::string KeyOf(const RunOptions& options);
    std::string stoppedRun_;
    std::vector<std::string> doneBefore_;
};

/// Where the dialog writes the review report of a run: beside its log, FILE.review, or without
/// a log beside the output folder, OUTPUT.review.
std::string ReviewFolderFor(const std::string& logFilePath, const std::string& outputFolder);

}  // namespace marvane::dialog
