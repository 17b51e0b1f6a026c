#include "dialog/StartRun.h"

#include <set>

#include "dialog/FieldRules.h"
#include "dialog/Settings.h"
#include "dialog/Text.h"
#include "dialog/Texts.h"

namespace marvane::dialog {

StartDecision DecideStart(const StartFields& fields, const BorderSettings& settings,
                          ResumePoint& resume) {
    StartDecision decision;
    std::string input = TrimTrailingSpaces(CutToUtf16(fields.inputSpec, kMaxFieldLength));
    std::string output = TrimTrailingSpaces(CutToUtf16(fields.outputFolder, kMaxFieldLength));
    if (input.empty() || output.empty()) {
        decision.refused = StartRefused{MissingFieldsMessage(input.empty(), output.empty()),
                                        kMissingInformationCaption,
                                        input.empty() ? Field::InputSpec : Field::OutputFolder};
        return decision;
    }
    input = InputSpecForTyped(input);
    output = WithTrailingSeparator(output);
    const std::string logFilePath =
        TrimTrailingControls(CutToUtf16(fields.logFile, kMaxLogPathLength));
    const Options ticked = OptionsOf(fields.optionFlags);

    RunOptions& options = decision.request.options;
    options.inputSpec = input;
    options.outputFolder = output;
    options.logFilePath = logFilePath;
    options.recurse = ticked.recurse;
    options.createSubFolders = ticked.createSubFolders;
    // The files a corrections file names are written again, whatever Overwrite says.
    options.overwrite = ticked.overwrite || !fields.correctionsFile.empty();
    options.keepGoing = ticked.keepGoing;
    options.jobs = 0;
    options.settings = settings;
    options.pageProgress = true;
    options.exact = false;  // the dialog always uses the border model and keeps page content
    decision.request.reviewFolder = ReviewFolderFor(logFilePath, output);
    decision.request.correctionsPath = fields.correctionsFile;
    decision.request.overwriteWords = kOverwriteWords;
    decision.request.reviewPlace =
        logFilePath.empty() ? "beside the output folder" : "beside the log file";
    // After Stop, the same run started again goes on where it stopped, also with Overwrite.
    decision.request.doneBefore = resume.DoneBeforeFor(options);
    decision.logFilePath = logFilePath;
    return decision;
}

std::string ResumePoint::KeyOf(const RunOptions& options) {
    return options.inputSpec + '\n' + options.outputFolder + '\n' + char('0' + options.recurse) +
           char('0' + options.createSubFolders) + char('0' + options.overwrite) +
           char('0' + options.keepGoing);
}

std::vector<std::string> ResumePoint::DoneBeforeFor(const RunOptions& options) {
    if (KeyOf(options) != stoppedRun_) {
        stoppedRun_.clear();
        doneBefore_.clear();
    }
    return doneBefore_;
}

void ResumePoint::After(const RunResult& result, const RunOptions& options, const RunPlan* plan) {
    if (!result.cancelled || !plan) {
        stoppedRun_.clear();
        doneBefore_.clear();
        return;
    }
    // The run goes through its list in order: every file up to the last one it was done with
    // is done, but for those it failed on, which the next run tries again.
    std::set<std::string> done(doneBefore_.begin(), doneBefore_.end());
    if (!result.lastFile.empty()) {
        for (const FileJob& file : plan->Files()) {
            done.insert(file.input);
            if (file.input == result.lastFile) break;
        }
    }
    for (const PassedOver& failed : result.passedOver) done.erase(failed.input);
    if (result.stoppedOnFailure) done.erase(result.failedInput);
    doneBefore_.assign(done.begin(), done.end());
    stoppedRun_ = KeyOf(options);
}

std::string ReviewFolderFor(const std::string& logFilePath, const std::string& outputFolder) {
    if (!logFilePath.empty()) return logFilePath + ".review";
    std::string folder = outputFolder;
    while (folder.size() > 1 && (folder.back() == '/' || folder.back() == '\\')) folder.pop_back();
    // The root has nothing beside it: the report goes inside.
    if (folder == "/" || folder.empty()) return folder + "marvane.review";
    return folder + ".review";
}

}  // namespace marvane::dialog
