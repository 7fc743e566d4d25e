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
    // `allowAvx2` false keeps to the code every x86-64 processor runs (the
    // same samples; for tests of that path on machines with AVX2).
    OutputFilter(OutputFilterKind kind, int sampleRate, bool allowAvx2 = true);

    // One level in, one 16-bit sample out (clamped). The first level is the
    // resting one: no offset and no click.
    std::int16_t Next(double level);

    // `count` samples out from as many changes of level, each `changes[i]`
    // times `unit`: level i is level i - 1 plus change i. The level before
    // the first change is the resting one. The first section is a
    // high-pass, which works on changes anyway, so the levels themselves
    // are never needed.
    void Run(const std::int32_t* changes, double unit, std::int16_t* out, int count);

    // Run, taking the changes: each is cleared as it is read (the buffer
    // they came from is ready for the next block without a pass of its
    // own), and their sum comes back, wrapped to 32 bits.
    std::int32_t Take(std::int32_t* changes, double unit, std::int16_t* out, int count);
    // Take of changes kept in two parts: change i is changes[i] plus
    // more[i] (wrapped to 32 bits), and both are cleared. The parts are
    // added as they are read, without a pass of their own.
    std::int32_t Take(std::int32_t* changes, std::int32_t* more, double unit, std::int16_t* out, int count);

private:
    // First-order sections by the bilinear transform, the corner warped to
    // fall where it should: each is 3 dB down there at any sample rate.
    // The filter is linear, so each section's gain is taken out of its
    // recursion and all of them are applied once, with the rounding: per
    // sample and section there remain a multiply and an add or two.
    struct Feedbacks {
        double first = 0.0;
        double second = 0.0;  // the NES's only
        double low = 0.0;
    };
    struct State {            // the NES's
        double first = 0.0;   // the first high-pass, over its gain
        double second = 0.0;  // the second high-pass, over both gains
        double low = 0.0;     // the low-pass, over all three
    };
    static double AdvanceNes(const Feedbacks& f, State& s, double change);
    // Whether the filter has come to rest: its output rounds to 0, and a
    // change (a whole number of units) finds it exactly as from silence.
    static bool Resting(const State& s);
    static int QuietStart(const std::int32_t* changes, std::int16_t* out, int count);
    static int QuietStartAvx2(const std::int32_t* changes, std::int16_t* out, int count);
    template <bool kTake>
    static std::uint32_t RunNesFrom(const Feedbacks& f, State& s, double scale, std::int32_t* changes,
                                    std::int16_t* out, int i, int count, std::uint32_t total);
    template <bool kTake>
    std::uint32_t RunNes(std::int32_t* changes, double unit, std::int16_t* out, int count);
    // RunNes for AVX2 processors: the same arithmetic in the same order (no
    // fused multiply-adds), the conversions and the packing eight samples
    // wide, with three-operand instructions that spare the copies between
    // registers.
    template <bool kTake>
    std::uint32_t RunNesAvx2(std::int32_t* changes, double unit, std::int16_t* out, int count);
    // The Famicom's one high-pass in its look-ahead form: samples are
    // counted in eights from the start, and each eight outputs come from
    // the output before them and their own changes, y[k] = a^(k+1) y + the
    // sum over j <= k of a^(k-j) c[j] (that sum in three doubling steps),
    // so the eight are no chain of one another and go eight lanes wide. In
    // single precision, which a 16-bit output needs and which takes eight
    // lanes to an instruction; its rounding puts a sample of music one step
    // away from the double-precision recursion's once in 2000 to 4000. Fed
    // one at a time or in blocks of any size, its arithmetic is the same.
    static constexpr int kLanes = 8;
    struct LookAhead {
        float a = 0.0f;          // the feedback
        float a2 = 0.0f;         // its square
        float a4 = 0.0f;         // its fourth power
        float powers[kLanes]{};  // a to a^8: the output before's share in each of the eight
    };
    struct Group {
        float before = 0.0f;      // the output (over the gain) before the eight
        float changes[kLanes]{};  // their changes so far
        int lane = 0;             // how many have come
    };
    static float Lane(const LookAhead& f, const Group& g, int lane);
    static float Step(const LookAhead& f, Group& g, float change);
    // Resting, at the start of an eight: its output rounds to 0, and a
    // silent eight needs only the state's decay.
    static bool FamicomResting(const Group& g);
    template <bool kTake>
    std::uint32_t RunFamicom(std::int32_t* changes, double unit, std::int16_t* out, int count);
    // With kTwo (and kTake) the changes are those of Take's two parts.
    template <bool kTake, bool kTwo = false>
    std::uint32_t RunFamicomAvx2(std::int32_t* changes, std::int32_t* more, double unit, std::int16_t* out,
                                 int count);
    template <bool kTake>
    std::uint32_t RunKind(std::int32_t* changes, double unit, std::int16_t* out, int count);

    OutputFilterKind kind_;
    bool avx2_;
    Feedbacks feedback_;
    double gain_ = 1.0;  // the sections' gains together
    State state_;
    LookAhead lookAhead_;  // the Famicom's
    Group group_;
    double lastLevel_ = 0.0;  // for Next
    bool started_ = false;
};
