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

private:
    // First-order sections by the bilinear transform, the corner warped to
    // fall where it should: each is 3 dB down there at any sample rate.
    struct Section {
        double b0 = 1.0;
        double b1 = 0.0;
        double a1 = 0.0;
        double lastIn = 0.0;
        double lastOut = 0.0;
        double Next(double in) {
            lastOut = b0 * in + b1 * lastIn - a1 * lastOut;
            lastIn = in;
            return lastOut;
        }
    };
    static Section HighPass(double corner, int sampleRate);
    static Section LowPass(double corner, int sampleRate);

    OutputFilterKind kind_;
    Section first_;
    Section second_;
    Section lowPass_;
    bool started_ = false;  // the first level is the resting one: no offset and no click
};
