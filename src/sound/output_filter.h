#pragma once

#include <cstdint>

// The console's own output circuit, which the clean output ends with. Its
// high-passes also take away the constant level a tune leaves behind.
enum class OutputFilterKind {
    kFamicom,  // one first-order high-pass near 37 Hz
    kNes,      // first-order high-passes near 90 Hz and 440 Hz, a low-pass near 14 kHz
};

// A filter is fed either levels (Next) or changes of level (Run), not both.
class OutputFilter {
public:
    OutputFilter(OutputFilterKind kind, int sampleRate);

    // One level in, one 16-bit sample out (clamped). The first level is the
    // resting one: no offset and no click.
    std::int16_t Next(double level);

    // `count` samples out from as many changes of level, each `changes[i]`
    // times `unit`: level i is level i - 1 plus change i. The level before
    // the first change is the resting one. The high-pass works on changes
    // anyway, so the levels themselves are never needed.
    void Run(const std::int32_t* changes, double unit, std::int16_t* out, int count);

private:
    // First-order sections by the bilinear transform, the corner warped to
    // fall where it should: each is 3 dB down there at any sample rate.
    // The high-pass's input is the change since the last sample; its state
    // is kept before its gain, which the output takes once at the end.
    struct HighPass {
        double gain = 1.0;
        double feedback = 0.0;
        double state = 0.0;  // the output over the gain
        double Next(double change) {
            state = feedback * state + change;
            return gain * state;
        }
    };
    struct LowPass {
        double gain = 1.0;
        double feedback = 0.0;
        double lastIn = 0.0;
        double out = 0.0;
        double Next(double in) {
            out = gain * (in + lastIn) + feedback * out;
            lastIn = in;
            return out;
        }
    };
    static HighPass MakeHighPass(double corner, int sampleRate);
    static LowPass MakeLowPass(double corner, int sampleRate);
    // The NES's three sections, one change in.
    double NesNext(double change) {
        const double before = first_.gain * first_.state;
        const double high = second_.Next(first_.Next(change) - before);
        return lowPass_.Next(high);
    }

    OutputFilterKind kind_;
    HighPass first_;
    HighPass second_;
    LowPass lowPass_;
    double lastLevel_ = 0.0;  // for Next
    bool started_ = false;
};
