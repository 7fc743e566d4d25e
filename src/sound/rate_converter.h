#pragma once

#include <array>
#include <cstdint>
#include <vector>

// A stream at one sample rate turned into another, band-limited: each output
// sample is the input's windowed-sinc interpolation at its time, so what lies
// above half of the lower rate is taken out instead of folding back. Used for
// a chip that runs at its own rate while the output runs at another.
//
// Output sample n stands for input time n * input rate / output rate, made
// kTaps / 2 input samples late: it needs only the input up to its own time,
// so input can be fed as it is made, block by block.
class RateConverter {
public:
    static constexpr int kTaps = 32;       // input samples an output sample is made from
    static constexpr int kPhases = 512;    // times between two input samples
    static constexpr int kUnitShift = 14;  // an input level of 1 comes out as 1 << kUnitShift

    // `allowAvx2` false keeps to the code every x86-64 processor runs (the
    // same samples; for tests of that path on machines with AVX2).
    RateConverter(int inputRate, int outputRate, bool allowAvx2 = true);

    // Input samples to feed before the next `count` output samples can be made.
    int InputsFor(int count) const;
    // `count` output samples (in 1 << kUnitShift units) into `out`, after
    // feeding exactly InputsFor(count) input samples from `input`.
    void Convert(const std::int16_t* input, int inputCount, std::int32_t* out, int count);

    // The output's lateness in output samples, rounded.
    int LatencyOutputSamples() const { return latency_; }

private:
    using Kernel = std::array<std::array<std::int16_t, kTaps>, kPhases>;
    static Kernel MakeKernel(double cutoff);

    // Convert's way from one output to the next, in locals (which the
    // stores to the output cannot be taken to change): Next gives an
    // output's kernel row and the window it weighs, then moves on.
    struct Walk {
        const Kernel* kernel;
        const std::int16_t* x;
        std::uint32_t phase;
        std::uint32_t rest;
        std::uint32_t outputRate;
        std::uint32_t stepEnd;
        std::uint32_t stepPhase;
        std::uint32_t stepRest;

        const std::int16_t* Next(const std::int16_t*& window) {
            const std::int16_t* const row = (*kernel)[phase].data();
            window = x;
            rest += stepRest;
            phase += stepPhase;
            if (rest >= outputRate) {
                rest -= outputRate;
                ++phase;
            }
            x += stepEnd;
            if (phase >= kPhases) {
                phase -= kPhases;
                ++x;
            }
            return row;
        }
    };
    // Outputs eight at a time while eight remain (only where the processor
    // has AVX2; defined on x86 alone): how many were made, `walk` moved on
    // past them.
    static int ConvertEightsAvx2(Walk& walk, std::int32_t* out, int count);

    bool avx2_;
    std::uint32_t inputRate_;
    std::uint32_t outputRate_;
    alignas(16) Kernel kernel_;  // rows on 16 bytes, for whole-vector loads
    int latency_;
    // The last kTaps input samples, then the ones fed for this call.
    std::vector<std::int16_t> window_;
    // Where the next output sample's time falls: just after input sample
    // `end_` (counted from the start), plus a fraction of one, kept as
    // (phase_ + phaseRest_ / outputRate_) / kPhases so that the kernel's
    // phase needs no division per sample.
    std::int64_t end_ = 0;
    std::uint32_t phase_ = 0;
    std::uint32_t phaseRest_ = 0;
    // One output sample's advance, in the same terms.
    std::uint32_t stepEnd_ = 0;
    std::uint32_t stepPhase_ = 0;
    std::uint32_t stepRest_ = 0;
    std::int64_t fed_ = 0;  // input samples fed so far
};
