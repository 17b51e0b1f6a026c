// Runs one of our programs as a user would, in a test's folder, and keeps what it said.
#pragma once

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "batch/tests/TestFolder.h"

namespace marvane::testing {

struct ProgramRun {
    int status = -1;  ///< the exit status; -1 when the program did not exit (a signal)
    std::string out;
    std::string err;
};

/// Runs program with args (each quoted for the shell) in folder, with nothing on standard input;
/// what it writes goes through stdout.txt and stderr.txt in the folder.
inline ProgramRun RunProgram(const std::filesystem::path& folder, const std::string& program,
                             const std::vector<std::string>& args) {
    std::string command = "cd '" + folder.string() + "' && '" + program + "'";
    for (const std::string& arg : args) command += " '" + arg + "'";
    command += " >stdout.txt 2>stderr.txt </dev/null";
    const int raw = std::system(command.c_str());
    ProgramRun run;
    run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    run.out = ReadText(folder / "stdout.txt");
    run.err = ReadText(folder / "stderr.txt");
    return run;
}

}  // namespace marvane::testing
