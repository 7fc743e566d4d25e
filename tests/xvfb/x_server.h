#pragma once

#include <sys/types.h>

#include <string>

// A private X server (Xvfb, which picks a free display itself), optionally
// with the openbox window manager, for the length of the real-window tests.
class XServer {
public:
    explicit XServer(bool withWindowManager);
    ~XServer();
    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;

    bool Ok() const { return !display_.empty(); }
    const std::string& Display() const { return display_; }  // ":N"
    const std::string& Error() const { return error_; }

private:
    pid_t server_ = -1;
    pid_t windowManager_ = -1;
    std::string display_;
    std::string error_;
};

// Runs xdotool with `args` on the current display; true when it succeeded.
bool XdoTool(const std::string& args);
// The same, giving what it printed.
std::string XdoToolOutput(const std::string& args);
