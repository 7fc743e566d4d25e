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

// What sorvel-cli's exit code says: done, an operation failed, the command
// line was wrong; 128 + the signal (130 for Ctrl-C) after an interruption.
inline constexpr int kExitSuccess = 0;
inline constexpr int kExitFailure = 1;
inline constexpr int kExitUsage = 2;

// --song's own bound; the file's song count (or the list's length) is checked after loading.
inline constexpr int kMaxSongOption = 1'000'000;
// "--song 7 is out of range: 'x.nsf' has songs 1 to 5" (entries for a list).
std::string SongOutOfRange(int song, const std::string& path, int count, const char* unit = "songs");

// Each prints "sorvel-cli: message" to stderr and returns its exit code.
int Fail(const std::string& message);         // kExitFailure
int UsageError(const std::string& message);   // kExitUsage
int Interrupted(const std::string& message);  // InterruptExitCode()
