#pragma once

#include <sys/wait.h>

#include <cstdio>
#include <string>

#include "support/test_support.h"

// What a run of sorvel-cli gave: its exit code (-1 when a signal ended it),
// what it wrote to stdout and to stderr.
struct CliRun {
    int exitCode;
    std::string out;
    std::string err;
};

// Runs sorvel-cli through the shell: `args` are already shell-quoted, and
// `prefix` goes before the program (variables, a `cd ... &&`).
inline CliRun RunSorvelCli(const std::string& args, const std::string& prefix = "") {
    const TempDir dir;
    const auto errors = dir / "stderr";
    const std::string command =
        prefix + " '" + SORVEL_CLI_PATH + "' " + args + " 2>'" + errors.string() + "'";
    FILE* pipe = popen(command.c_str(), "r");
    std::string out;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) out += buffer;
    const int status = pclose(pipe);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out, ReadText(errors)};
}

// Single quotes for the shell.
inline std::string Quoted(const std::string& text) {
    std::string quoted = "'";
    for (const char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}
