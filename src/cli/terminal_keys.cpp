/*
 * Reads single keys from the terminal on stdin without waiting. The constructor saves the old mode
 * and sets its own, Poll gathers bytes in pending_ and hands out one key a call, and the
 * destructor restores the mode.
 */
#include "cli/terminal_keys.h"

#include <unistd.h>

TerminalKeys::TerminalKeys() {
    if (!isatty(STDIN_FILENO)) return;
    if (tcgetattr(STDIN_FILENO, &saved_) != 0) return;
    termios raw = saved_;
    raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
    // With both values 0, read returns at once even when no key was pressed.
    raw.c_cc[VMIN] = 0;
    raw.c_cc[VTIME] = 0;
    interactive_ = tcsetattr(STDIN_FILENO, TCSANOW, &raw) == 0;
}

TerminalKeys::~TerminalKeys() {
    if (interactive_) tcsetattr(STDIN_FILENO, TCSANOW, &saved_);
}

std::optional<TerminalKeys::Key> TerminalKeys::Poll() {
    if (!interactive_) return std::nullopt;
    char buffer[64];
    const ssize_t n = read(STDIN_FILENO, buffer, sizeof buffer);
    if (n > 0) pending_.append(buffer, static_cast<std::size_t>(n));
    while (!pending_.empty()) {
        const char c = pending_[0];
        if (c == '\x1b') {
            // An arrow key is three bytes, such as Escape [ C. A shorter start is kept for the
            // next call, in case the rest is still coming, and dropped once a read brings nothing.
            if (pending_.size() < 3) {
                if (n <= 0) pending_.clear();  // a lone Escape
                return std::nullopt;
            }
            const char code = pending_[2];
            pending_.erase(0, 3);
            switch (code) {
                case 'C':
                    return Key::Right;
                case 'D':
                    return Key::Left;
                case 'A':
                    return Key::Up;
                case 'B':
                    return Key::Down;
                default:
                    continue;
            }
        }
        // Keys without a meaning here are dropped and the search goes on.
        pending_.erase(0, 1);
        if (c == ' ') return Key::Space;
        if (c == 'q' || c == 'Q') return Key::Quit;
    }
    return std::nullopt;
}
