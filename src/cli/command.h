#pragma once

#include <string>
#include <vector>

// One sub-command of sorvel-cli.
struct Command {
    const char* name;
    const char* usage;  // arguments after the name
    const char* help;   // what it does, and its options, one per line
    int (*run)(const std::vector<std::string>& args);
};

int RunInfo(const std::vector<std::string>& args);
int RunRender(const std::vector<std::string>& args);
int RunPlay(const std::vector<std::string>& args);

// Prints "sorvel-cli: message" to stderr and returns the failure exit code.
int Fail(const std::string& message);
