/*
 * Keeps one status line on stderr, rewriting it in place. The constructor starts the clock and
 * finds out once whether stderr is a terminal; each call may redraw, and the destructor wipes what
 * was drawn.
 */
#include "cli/render_progress.h"

#include <cstdio>

#include "cli/terminal_text.h"

namespace {
constexpr auto kRedrawEvery = std::chrono::milliseconds(100);
}  // namespace

RenderProgress::RenderProgress(std::string label)
    : label_(std::move(label)), terminal_(IsTerminal(stderr)), start_(std::chrono::steady_clock::now()) {}

RenderProgress::~RenderProgress() {
    if (drawn_) std::fputs("\r\x1b[K", stderr);
}

void RenderProgress::operator()(int done, int total) {
    if (!terminal_ || total <= 0) return;
    const auto now = std::chrono::steady_clock::now();
    // The first call and the finished state are drawn regardless of the interval.
    if (drawn_ && now - lastDrawn_ < kRedrawEvery && done < total) return;
    lastDrawn_ = now;
    drawn_ = true;
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(now - start_).count();
    // Assumes an even pace: 25 of 100 after 10000 ms leaves 10000 * 75 / 25 = 30000 ms. With
    // nothing done it would divide by zero.
    const long long left = done > 0 ? elapsed * (total - done) / done : 0;
    char line[256];
    std::snprintf(line, sizeof line, "%3d%%  %s elapsed, %s left  %s", static_cast<int>(100LL * done / total),
                  ClockText(static_cast<int>(elapsed)).c_str(), ClockText(static_cast<int>(left)).c_str(),
                  label_.c_str());
    // One column is left free so that the line does not wrap, as a carriage return could not get
    // back to its start.
    std::fprintf(stderr, "\r\x1b[K%s", FitColumns(line, TerminalColumns(stderr) - 1).c_str());
    std::fflush(stderr);
}
