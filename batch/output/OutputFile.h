// An output file's life, from its creation to its place under its own name. The promise kept
// here: no output is ever seen half-written, and no input is ever replaced by an output that
// lacks some of its pages.
#pragma once

#include <memory>
#include <set>
#include <string>

#include "batch/output/FileOutcome.h"
#include "batch/output/OutputNames.h"
#include "tiffio/PageFiles.h"
#include "tiffio/PreparedPage.h"
#include "tiffio/TiffMessages.h"

namespace marvane {

/// Whether a run counts path as an existing output: a file that can be opened for reading.
/// An unreadable file, or a folder, is no output.
bool OutputExists(const std::string& path);

/// Removes the temporary files in folder that were left by processes of this host that no
/// longer run (killed runs); never one of a run still going, nor one of another host.
void RemoveEndedRunsTemporaries(const std::string& folder);

/// Why an output could not be created or put in place, as the step that failed found it.
struct CreateFailure {
    enum class Step {
        None,    ///< nothing failed, or it was not found out
        Folder,  ///< a folder of its path could not be made: path, error (EEXIST: not a folder)
        FolderThere,  ///< a folder stands at the output's place
        ReadOnly,     ///< the output there is read-only
        Refused,      ///< the output there may not be replaced: error (0: it is no regular file)
        Begin,        ///< its temporary file could not be made beside it: error
        Write,        ///< its pages could not be written out whole: error (0: not known)
        Place,        ///< it could not be put in place under its name: error
        OtherInput,   ///< another of the run's inputs is there, which it would replace
    };
    Step step = Step::None;
    std::string path;
    int error = 0;
};

/// One output at a time, written under its temporary name and renamed over the output's name
/// only when complete.
///
/// Notes:
///  1. Until Finish puts the output in place, a file of the output's name stays as it was, and
///     an input that is its own output can be read whole.
///  2. An output that is not put in place (failed, abandoned, or destroyed unfinished) leaves
///     nothing behind, not even its temporary file.
///  3. The temporary file is hidden beside the output, under a name that no listing takes for
///     an input and that names the process writing it (TemporaryOutputName). The first output
///     made in a folder removes the temporary files there of runs on this host that have ended
///     (RemoveEndedRunsTemporaries).
///  4. An output path that is a symbolic link is written to the link's target; an output that
///     is replaced keeps its permissions.
class OutputFile {
public:
    /// messages receives libtiff's reports on writing the file (null: dropped); they name the
    /// output, never its temporary file.
    explicit OutputFile(TiffMessageSink* messages);
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    /// Makes the output's missing folders and begins its temporary file. False when the output
    /// cannot be created: its folder cannot be made or written to, a folder or anything but a
    /// regular file stands at its place, or an existing output may not be replaced (this user
    /// may not write it, or it is read-only, which replacing would go round the protection its
    /// owner gave it). replace: an output that exists may be replaced (overwriting is on);
    /// otherwise an output that appears during the run is kept (Finish answers Skipped).
    bool Create(const std::string& outputPath, bool replace = true);

    /// Appends a page; false when it could not be written (the reason has gone to messages).
    bool Append(const PreparedPage& page);
    /// Pages appended whole since Create.
    int PagesAppended() const { return pages_.PagesWritten(); }

    /// Ends the file and, when it is whole, puts it in place under the output's name.
    /// complete: every page of inputPath is in the output, none of them copied through whole
    /// for a layout that could not be cropped.
    /// Processed: in place. CreateFailed: the file could not be written out or put in place.
    /// Skipped: without replace, a file appeared at the output's place; it is kept.
    /// InputKept: the output is incomplete and would replace inputPath, its own input.
    FileOutcome Finish(const std::string& inputPath, bool complete);

    /// Lets the output in hand go unfinished; nothing happens when there is none.
    void Abandon();

    /// Why the last Create or Finish failed (CreateFailed), as it was found.
    const CreateFailure& Failure() const { return failure_; }

private:
    class OutputNameSink;

    std::unique_ptr<OutputNameSink> messages_;
    OutputPages pages_;
    std::string outputPath_;
    std::string writtenPath_;    ///< the output path, or the target of a link there
    std::string temporaryPath_;  ///< empty when no output is in hand
    bool replace_ = true;
    CreateFailure failure_;
    std::set<std::string> foldersCleaned_;  ///< of ended runs' temporary files
};

}  // namespace marvane
