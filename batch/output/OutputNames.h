// The names a run gives the files it writes before they are put in place, and the one
// spelling of a path by which runs, logs and reviews tell the same place.
#pragma once

#include <optional>
#include <string>

namespace marvane {

/// The process that writes a temporary file: its host (a short hash of the host name) and id.
struct TemporaryWriter {
    std::string host;
    long pid = 0;
};
TemporaryWriter ThisWriter();

/// Names of the temporary files that outputs are written to before they are put in place.
/// Such a name is never an output's or an input's name. It names its writer (this process
/// when none is given), so that a later run can tell the files of a run that has ended.
std::string TemporaryOutputName(const std::string& outputName);
std::string TemporaryOutputName(const std::string& outputName, const TemporaryWriter& writer);
bool IsTemporaryOutputName(const std::string& name);
/// The writer a temporary name names; none for other names and for older temporary names.
std::optional<TemporaryWriter> TemporaryWriterOf(const std::string& name);

/// One spelling for every path that names the same place, whether it exists yet or not.
std::string PathKey(const std::string& path);

}  // namespace marvane
