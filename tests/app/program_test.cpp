// The real program, started as a process.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "base/profile.h"
#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;

struct ProgramRun {
    int status = -1;  // as waitpid gives it
    std::string out;
    std::string err;
};

// Reads both pipes to their end. A program that never ends is killed after
// `patience` ms (a safety net, not a measurement), so a fault fails the test
// instead of hanging it.
void ReadUntilExit(pid_t pid, int outFd, int errFd, std::string& out, std::string& err, int patience) {
    pollfd fds[2] = {{outFd, POLLIN, 0}, {errFd, POLLIN, 0}};
    std::string* texts[2] = {&out, &err};
    int open = 2;
    while (open > 0) {
        if (::poll(fds, 2, patience) <= 0) {
            ::kill(pid, SIGKILL);
            break;
        }
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0) continue;
            char buffer[4096];
            const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                texts[i]->append(buffer, static_cast<std::size_t>(n));
            } else {
                fds[i].fd = -1;
                --open;
            }
        }
    }
    ::close(outFd);
    ::close(errFd);
}

// Runs sorvel with `args` and the environment changed by `env` ("NAME=value"
// sets, "NAME" removes). With a `signal`, the child starts with the quit
// signals held back and gets `signal` at once: the program must take it
// whenever it comes, even before its windows exist.
ProgramRun RunSorvel(const std::vector<std::string>& args, const std::vector<std::string>& env,
                     int signal = 0) {
    int out[2];
    int err[2];
    if (::pipe(out) != 0 || ::pipe(err) != 0) return {};
    sigset_t quit;
    sigemptyset(&quit);
    for (const int s : {SIGTERM, SIGINT, SIGHUP}) sigaddset(&quit, s);
    sigset_t old;
    sigprocmask(SIG_BLOCK, &quit, &old);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(out[1], 1);
        ::dup2(err[1], 2);
        for (const std::string& e : env) {
            const auto eq = e.find('=');
            if (eq == std::string::npos) {
                ::unsetenv(e.c_str());
            } else {
                ::setenv(e.substr(0, eq).c_str(), e.substr(eq + 1).c_str(), 1);
            }
        }
        if (signal == 0) sigprocmask(SIG_SETMASK, &old, nullptr);
        std::vector<char*> argv{const_cast<char*>(SORVEL_APP_PATH)};
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    sigprocmask(SIG_SETMASK, &old, nullptr);
    ::close(out[1]);
    ::close(err[1]);
    if (signal != 0) ::kill(pid, signal);
    ProgramRun run;
    ReadUntilExit(pid, out[0], err[0], run.out, run.err, 30000);
    ::waitpid(pid, &run.status, 0);
    return run;
}

bool ExitedWith(const ProgramRun& run, int code) {
    return WIFEXITED(run.status) && WEXITSTATUS(run.status) == code;
}

// Qt's and fontconfig's own allocations at exit are none of ours.
const std::string kNoLeakCheck = "ASAN_OPTIONS=detect_leaks=0";

TEST(Program, HelpAndVersionPrintAndEndWithoutADisplay) {
    const ProgramRun help = RunSorvel({"--help"}, {"DISPLAY", "QT_QPA_PLATFORM", kNoLeakCheck});
    EXPECT_TRUE(ExitedWith(help, 0));
    EXPECT_NE(help.out.find("sorvel [ファイル]"), std::string::npos) << help.out;
    const ProgramRun version = RunSorvel({"--version"}, {"DISPLAY", "QT_QPA_PLATFORM", kNoLeakCheck});
    EXPECT_TRUE(ExitedWith(version, 0));
    EXPECT_EQ(version.out, "sorvel 0.1\n");
}

TEST(Program, WithoutADisplayItSaysSoInOneLine) {
    const ProgramRun run = RunSorvel({}, {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM=xcb", kNoLeakCheck});
    EXPECT_TRUE(ExitedWith(run, 1)) << run.status;
    EXPECT_EQ(run.err, "sorvel: 画面に接続できません (DISPLAY=未設定)\n");
}

TEST(Program, QuitSignalsEndItThroughTheNormalShutdown) {
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        TempDir home;
        fs::create_directories(home / "A");
        fs::copy_file(FixturePath("song_select.nsf"), home / "A" / "tune.nsf");
        const ProgramRun run = RunSorvel({(home / "A" / "tune.nsf").string()},
                                         {"SORVEL_HOME=" + home.Path().string(), "QT_QPA_PLATFORM=offscreen",
                                          "SDL_AUDIODRIVER=dummy", kNoLeakCheck},
                                         signal);
        EXPECT_TRUE(ExitedWith(run, 0)) << signal << ": " << run.status << " " << run.err;
        const ProfileFile ini(home / "sorvel.ini");
        EXPECT_EQ(ini.GetString("Path", "CURRENT_PATH", ""), (home / "A").string()) << signal;
        EXPECT_EQ(ini.GetInt("Sound", "SOUND_ENGINE", -1), 1) << signal;
    }
}

}  // namespace
