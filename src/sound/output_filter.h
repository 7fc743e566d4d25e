#pragma once

#include <cstdint>

// The console's own output circuit, which the clean output ends with. Its
// high-passes also take away the constant level a tune leaves behind.
enum class OutputFilterKind {
    kFamicom,  // one first-order high-pass near 37 Hz
    kNes,      // first-order high-passes near 90 Hz and 440 Hz, a low-pass near 14 kHz
};

class OutputFilter {
public:
    OutputFilter(OutputFilterKind kind, int sampleRate);

    // One level in, one 16-bit sample out (clamped).
    std::int16_t Next(double level);
    // Back to rest: no level has come in yet.
    void Reset();

private:
    struct HighPass {
        double factor = 0.0;
        double lastIn = 0.0;
        double lastOut = 0.0;
        double Next(double in) {
            lastOut = factor * (lastOut + in - lastIn);
            lastIn = in;
            return lastOut;
        }
    };

    OutputFilterKind kind_;
    HighPass first_;
    HighPass second_;
    double lowPassFactor_ = 1.0;
    double lowPassOut_ = 0.0;
};
