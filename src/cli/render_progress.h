#pragma once

#include <chrono>
#include <string>

// The progress of a render on stderr, when that is a terminal: percentage,
// elapsed and estimated time left, redrawn a few times a second and cleared
// at the end. Piped or redirected, it writes nothing.
class RenderProgress {
public:
    explicit RenderProgress(std::string label);
    ~RenderProgress();
    RenderProgress(const RenderProgress&) = delete;
    RenderProgress& operator=(const RenderProgress&) = delete;

    // After each rendered frame.
    void operator()(int done, int total);

private:
    std::string label_;
    bool terminal_;
    bool drawn_ = false;
    std::chrono::steady_clock::time_point start_;
    std::chrono::steady_clock::time_point lastDrawn_;
};
