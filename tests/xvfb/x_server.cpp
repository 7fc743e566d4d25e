/*
 * Runs an X server of its own for tests, with a window manager if asked, and drives it through
 * xdotool. The constructor starts Xvfb, learns the display number through a pipe and puts it in
 * DISPLAY, which processes started later inherit; xdotool calls reach this server only after that.
 * A failed start leaves its reason in error_. The destructor stops the manager before the server
 * it is connected to.
 */
#include "xvfb/x_server.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace {

pid_t Spawn(const char* program, char* const argv[], int keepFd = -1) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        // The child would otherwise keep the parent's open descriptors, the pipe's read end among
        // them; 0 to 2 stay open for its output.
        for (int fd = 3; fd < 256; ++fd) {
            if (fd != keepFd) ::close(fd);
        }
        ::execvp(program, argv);
        ::_exit(127);
    }
    return pid;
}

void Stop(pid_t pid) {
    // Neither 0 nor -1 (a failed fork) may reach kill, which would signal a whole process group or
    // every process it can.
    if (pid <= 0) return;
    ::kill(pid, SIGTERM);
    ::waitpid(pid, nullptr, 0);
}

}  // namespace

XServer::XServer(bool withWindowManager) {
    int fds[2];
    if (::pipe(fds) != 0) {
        error_ = "no pipe";
        return;
    }
    const std::string fd = std::to_string(fds[1]);
    char* serverArgs[] = {
        const_cast<char*>("Xvfb"),      const_cast<char*>("-displayfd"), const_cast<char*>(fd.c_str()),
        const_cast<char*>("-screen"),   const_cast<char*>("0"),          const_cast<char*>("1280x800x24"),
        const_cast<char*>("-nolisten"), const_cast<char*>("tcp"),        nullptr};
    // Xvfb writes its display number to the descriptor kept open here. The parent then closes its
    // own copy, or the read loop would never see the end of the pipe if Xvfb failed.
    server_ = Spawn("Xvfb", serverArgs, fds[1]);
    ::close(fds[1]);
    std::string number;
    char c = 0;
    while (::read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    ::close(fds[0]);
    if (number.empty()) {
        error_ = "Xvfb did not start";
        return;
    }
    display_ = ":" + number;
    ::setenv("DISPLAY", display_.c_str(), 1);
    if (!withWindowManager) return;
    char* wmArgs[] = {const_cast<char*>("openbox"), const_cast<char*>("--sm-disable"), nullptr};
    windowManager_ = Spawn("openbox", wmArgs);
    // The manager is there once it publishes its desktops.
    for (int i = 0; i < 100; ++i) {
        // Up to 100 tries 50 ms apart, so about five seconds plus the time of the calls.
        if (XdoTool("get_num_desktops >/dev/null")) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    error_ = "openbox did not start";
    display_.clear();
}

XServer::~XServer() {
    Stop(windowManager_);
    Stop(server_);
}

std::string XdoToolOutput(const std::string& args) {
    const std::string command = "xdotool " + args + " 2>/dev/null";
    std::string out;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[256];
        while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) out += buffer;
        ::pclose(pipe);
    }
    return out;
}

bool XdoTool(const std::string& args) {
    // The string passes through the shell, so callers quote where needed and may add redirections,
    // as the constructor does.
    const std::string command = "xdotool " + args;
    return std::system(command.c_str()) == 0;
}
