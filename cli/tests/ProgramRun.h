// Runs one of our programs as a user would, in a test's folder, and keeps what it said.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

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

/// The path of one of our built programs, from MARVANE_BIN_DIR (which ctest sets); empty
/// when the test is not run through ctest.
inline std::string BuiltProgram(const std::string& name) {
    const char* bin = std::getenv("MARVANE_BIN_DIR");
    return bin ? std::string(bin) + "/" + name : std::string();
}

/// What a test that needs a built program says when it is not run through ctest.
inline constexpr const char* kRunThroughCtest = "run through ctest, which sets MARVANE_BIN_DIR";

/// Starts program with args in folder without waiting for it; what it writes is dropped. -1
/// when it could not be started.
inline pid_t StartProgram(const std::string& program, const std::filesystem::path& folder,
                          std::vector<std::string> args) {
    args.insert(args.begin(), program);
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const std::filesystem::path here = std::filesystem::current_path();
    std::filesystem::current_path(folder);
    pid_t pid = -1;
    const int failed = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    std::filesystem::current_path(here);
    posix_spawn_file_actions_destroy(&actions);
    return failed ? -1 : pid;
}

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
