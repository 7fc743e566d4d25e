#pragma once

#include <termios.h>

#include <cstdint>
#include <optional>
#include <string>

// Keys read from the terminal without waiting, with the terminal in
// non-canonical, no-echo mode for the object's lifetime (restored after).
class TerminalKeys {
public:
    enum class Key { Right, Left, Up, Down, Space, Quit };

    TerminalKeys();
    ~TerminalKeys();
    TerminalKeys(const TerminalKeys&) = delete;
    TerminalKeys& operator=(const TerminalKeys&) = delete;

    bool Interactive() const { return interactive_; }
    // The next key waiting, if any.
    std::optional<Key> Poll();

private:
    bool interactive_ = false;
    std::string pending_;
    termios saved_{};
};

// A terminal reports no key release: Space counts as held while its key
// repeat keeps arriving, and as released once it has been quiet for a while.
class HeldKey {
public:
    static constexpr std::uint32_t kReleaseAfterMs = 600;  // longer than the usual repeat delay

    void Pressed(std::uint32_t nowMs) {
        held_ = true;
        lastMs_ = nowMs;
    }
    bool Held(std::uint32_t nowMs) {
        if (held_ && nowMs - lastMs_ > kReleaseAfterMs) held_ = false;
        return held_;
    }

private:
    bool held_ = false;
    std::uint32_t lastMs_ = 0;
};
