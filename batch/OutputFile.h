// An output file's life, from its creation to its place under its own name. The promise kept
// here: no output is ever seen half-written, and no input is ever replaced by an output that
// lacks some of its pages.
#pragma once

#include <memory>
#include <string>

#include "batch/Batch.h"
#include "tiffio/PageFiles.h"
#include "tiffio/PreparedPage.h"
#include "tiffio/TiffMessages.h"

namespace marvane {

/// Whether a run counts path as an existing output: a file that can be opened for reading.
/// An unreadable file, or a folder, is no output.
bool OutputExists(const std::string& path);

/// One output at a time, written under its temporary name and renamed over the output's name
/// only when complete.
///
/// Notes:
///  1. Until Finish puts the output in place, a file of the output's name stays as it was, and
///     an input that is its own output can be read whole.
///  2. An output that is not put in place (failed, abandoned, or destroyed unfinished) leaves
///     nothing behind, not even its temporary file.
///  3. The temporary file is hidden beside the output, under a name with a random part that no
///     listing takes for an input (TemporaryOutputName); one left by a killed run stays as it is.
class OutputFile {
public:
    /// messages receives libtiff's reports on writing the file (null: dropped); they name the
    /// output, never its temporary file.
    explicit OutputFile(TiffMessageSink* messages);
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    /// Makes the output's missing folders and begins its temporary file. False when the output
    /// cannot be created: its folder cannot be made or written to, or the output is a read-only
    /// file, which replacing would go round the protection its owner gave it.
    bool Create(const std::string& outputPath);

    /// Appends a page; false when it could not be written (the reason has gone to messages).
    bool Append(const PreparedPage& page);
    /// Pages appended whole since Create.
    int PagesAppended() const { return pages_.PagesWritten(); }

    /// Ends the file and, when it is whole, puts it in place under the output's name.
    /// complete: every page of inputPath is in the output.
    /// Processed: in place. CreateFailed: the file could not be written out or put in place.
    /// InputKept: the output is incomplete and would replace inputPath, its own input.
    FileOutcome Finish(const std::string& inputPath, bool complete);

    /// Lets the output in hand go unfinished; nothing happens when there is none.
    void Abandon();

private:
    class OutputNameSink;

    std::unique_ptr<OutputNameSink> messages_;
    OutputPages pages_;
    std::string outputPath_;
    std::string temporaryPath_;  ///< empty when no output is in hand
};

}  // namespace marvane
