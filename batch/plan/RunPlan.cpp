#include "batch/plan/RunPlan.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <exception>
#include <filesystem>
#include <optional>
#include <set>
#include <system_error>
#include <utility>
#include <vector>

#include "batch/log/LogFile.h"
#include "batch/output/OutputNames.h"
#include "batch/output/OutputPath.h"
#include "batch/plan/FileList.h"
#include "batch/platform/Platform.h"
#include "batch/platform/SystemReason.h"
#include "batch/run/Exceptions.h"

namespace marvane {

namespace fs = std::filesystem;

namespace {

// What keeps the specification's folder from being searched, as far as looking at it tells:
// it is missing, cannot be reached or is not a folder. Whether it can be read the listing tells.
std::string FolderProblem(const std::string& folder) {
    if (folder.empty()) return {};
    struct stat info {};
    if (platform::Stat(folder, &info) != 0) {
        if (errno == ENOENT) return "the folder " + folder + " does not exist";
        return "the folder " + folder + " cannot be reached: " + SystemReason(errno);
    }
    if (!S_ISDIR(info.st_mode)) return folder + " is not a folder";
    return {};
}

// The output folder, when it lies below the input folder in a run that searches sub-folders:
// the listing leaves it out, so that a run never takes earlier outputs for inputs. Empty when
// it does not (the input folder itself is the in-place case, asked about on its own).
std::string OutputFolderInside(const RunOptions& options, const std::string& inputFolder) {
    if (!options.recurse) return {};
    std::error_code error;
    // Compared by their parts, without the empty part a final separator gives.
    const auto parts = [&error](const fs::path& path) {
        std::vector<fs::path> kept;
        for (const fs::path& part : fs::weakly_canonical(path, error))
            if (!part.empty()) kept.push_back(part);
        return kept;
    };
    const std::vector<fs::path> in =
        parts(inputFolder.empty() ? fs::path(".") : platform::PathOf(inputFolder));
    if (error) return {};
    const std::vector<fs::path> out = parts(platform::PathOf(options.outputFolder));
    if (error || out.size() <= in.size()) return {};
    if (!std::equal(in.begin(), in.end(), out.begin())) return {};
    return options.outputFolder;
}

// What a run of the files not done yet tells, told as of the whole list: the files done before
// count among the files listed and done.
class WithDoneBefore : public RunListeners {
public:
    WithDoneBefore(RunListener& listener, int doneBefore) : doneBefore_(doneBefore) {
        Add(&listener);
    }
    void Update(const RunSnapshot& snapshot) override {
        RunSnapshot whole = snapshot;
        whole.inputFileCount += doneBefore_;
        whole.filesProcessed += doneBefore_;
        whole.filesDoneBefore += doneBefore_;
        whole.progressPosition += doneBefore_;
        whole.progressUpper += doneBefore_;
        RunListeners::Update(whole);
    }

private:
    int doneBefore_;
};

// Whether path lies inside folder (both as PathKey spells them).
bool IsBelow(const std::string& path, const std::string& folder) {
    const std::string prefix = folder.back() == '/' ? folder : folder + "/";
    return path.size() > prefix.size() && path.compare(0, prefix.size(), prefix) == 0;
}

// Why options.logFilePath cannot be the run's log (RunPlan::LogProblem).
std::string LogFileProblem(const RunOptions& options, const std::vector<FileJob>& files,
                           const std::string& reportFolder) {
    const std::string& log = options.logFilePath;
    if (log.empty()) return {};
    const std::string key = PathKey(log);
    if (!reportFolder.empty()) {
        std::string folder = reportFolder;
        if (folder.size() > 1 && folder.back() == '/') folder.pop_back();
        const std::string reportKey = PathKey(folder);
        if (reportKey == key) return "it is the review report's folder";
        if (IsBelow(key, reportKey)) {
            return "it lies in the review report's folder " + reportFolder +
                   ", whose files (report.json, index.html, the pictures) the report writes";
        }
        if (IsBelow(reportKey, key)) return "it is a folder of the review report's folder";
    }
    std::string outputFolder = options.outputFolder;
    if (outputFolder.size() > 1 && outputFolder.back() == '/') outputFolder.pop_back();
    const std::string outputFolderKey = outputFolder.empty() ? PathKey(".") : PathKey(outputFolder);
    if (outputFolderKey == key) return "it is the output folder";
    if (IsBelow(outputFolderKey, key)) return "it is a folder of the output folder";
    std::string kind = ExistingLogKind(log);
    if (!kind.empty()) return kind;

    // A list may hold a million files: most are told apart from the log by a name or a file
    // identity, and only the rest have their whole path worked out.
    const fs::path name = platform::PathOf(key).filename();
    const std::optional<platform::FileId> logId = platform::IdOf(log);
    const auto isLog = [&](const std::string& path) {
        if (logId) {
            if (const std::optional<platform::FileId> id = platform::IdOf(path))
                return *id == *logId;
        }
        return platform::PathOf(path).filename() == name && PathKey(path) == key;
    };
    const bool logInOutputTree = IsBelow(key, outputFolderKey);

    for (const FileJob& file : files) {
        if (isLog(file.input)) return "it is one of the input files";
        if (isLog(file.output)) return "it is the output file of " + file.input;
        if (logInOutputTree && IsBelow(PathKey(file.output), key)) {
            return "it is a folder of the output file " + file.output;
        }
    }
    return {};
}

}  // namespace

RunPlan::RunPlan(RunOptions options) : options_(std::move(options)) {
    const std::string folder = SplitSpec(options_.inputSpec).folder;
    inputProblem_ = FolderProblem(folder);
    if (!inputProblem_.empty()) return;
    try {
        ListingProblems unlisted;
        LeftOutFolder outputs{OutputFolderInside(options_, folder)};
        const FileList list =
            BuildFileList(options_.inputSpec, options_.recurse, &unlisted, &outputs);
        if (outputs.met) leftOut_ = outputs.path;
        for (const ListingProblem& problem : unlisted) {
            if (problem.unopened && !folder.empty() && problem.path == folder) {
                // The specification's own folder: nothing of it could be read. The system's
                // words for it are those of every other system call the run reports.
                const bool opens = platform::CanListFolder(folder) == 0;
                inputProblem_ = "the folder " + folder + " cannot be read: " +
                                (opens ? problem.reason : SystemReason(errno));
            }
            notListed_.push_back(problem.path + ": " + problem.reason);
        }
        files_.reserve(list.size());
        for (const FileListEntry& entry : list) {
            files_.push_back({entry.path, OutputPathFor(options_.outputFolder, entry.path,
                                                        folder.size(), options_.createSubFolders)});
        }
        if (options_.shards > 0) {
            // A shard lists what one run lists and keeps its own share.
            share_ =
                ShareOfList(files_, folder, options_.outputFolder, options_.shard, options_.shards);
        } else {
            share_ = {0, files_.size(), files_.size(), 0};
        }
    } catch (...) {
        files_.clear();
        notListed_.clear();
        share_ = {};
        listError_ = DescribeException(std::current_exception());
    }
}

bool RunPlan::ReplacesInputs() const {
    if (!options_.overwrite) return false;
    const std::string spec = SplitSpec(options_.inputSpec).folder;
    const fs::path inputFolder = spec.empty() ? fs::path(".") : platform::PathOf(spec);
    std::error_code error;
    const fs::path outputFolder = platform::PathOf(options_.outputFolder);
    if (fs::equivalent(inputFolder, outputFolder, error) && !error) return true;
    if (!options_.recurse) return false;

    // Only an output folder below the input folder can hold inputs as well.
    const fs::path in = fs::weakly_canonical(inputFolder, error);
    if (error) return false;
    const fs::path out = fs::weakly_canonical(outputFolder, error);
    if (error) return false;
    const auto [inEnd, outAt] = std::mismatch(in.begin(), in.end(), out.begin(), out.end());
    if (inEnd != in.end()) return false;

    for (const FileJob& file : files_) {
        if (fs::equivalent(platform::PathOf(file.input), platform::PathOf(file.output), error) &&
            !error)
            return true;
    }
    return false;
}

std::string RunPlan::LogProblem(const std::string& reportFolder) const {
    return LogFileProblem(options_, files_, reportFolder);
}

RunResult RunPlan::Run(RunListener& listener) const {
    RunResult result;
    if (!listError_.empty()) {
        result.error = listError_;
        return result;
    }
    try {
        if (options_.shards < 1 && !doneBefore_.empty()) {
            // Only the files not done yet are run; the others count as done before.
            const std::set<std::string> done(doneBefore_.begin(), doneBefore_.end());
            std::vector<FileJob> left;
            for (const FileJob& file : files_)
                if (!done.count(file.input)) left.push_back(file);
            const int skipped = static_cast<int>(files_.size() - left.size());
            WithDoneBefore told(listener, skipped);
            result = RunFiles(left, options_, told);
            result.listed += skipped;
            result.filesSkipped += skipped;
            result.succeeded += skipped;
        } else if (options_.shards < 1) {
            result = RunFiles(files_, options_, listener);
        } else {
            const auto begin = files_.begin() + static_cast<std::ptrdiff_t>(share_.begin);
            const auto end = files_.begin() + static_cast<std::ptrdiff_t>(share_.end);
            result = RunFiles(std::vector<FileJob>(begin, end), options_, listener);
            result.shareBegin = share_.begin;
            result.shareEnd = share_.end;
            result.listedTotal = share_.listed;
            result.listDigest = share_.listDigest;
        }
        result.notListed = notListed_;
        result.leftOut = leftOut_;
    } catch (...) {
        // The thread library itself: a run keeps its own errors. An output in hand has been
        // let go on the way here, and its temporary file with it.
        result = RunResult{};
        result.error = DescribeException(std::current_exception());
    }
    return result;
}

RunResult RunBatch(const RunOptions& options, RunListener& listener) {
    return RunPlan(options).Run(listener);
}

}  // namespace marvane
