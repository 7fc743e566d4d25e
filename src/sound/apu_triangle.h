#pragma once

#include <array>
#include <cstdint>

#include "sound/apu_dpcm_levels.h"
#include "sound/apu_event_queue.h"
#include "sound/apu_state.h"
#include "sound/apu_tables.h"
#include "sound/apu_triangle_ramp.h"
#include "sound/channel_steps.h"
#include "sound/run_clock.h"
#include "sound/sample_runs.h"
#include "sound/step_track.h"

// Event kinds of the triangle channel, in register order.
enum class TriangleEvent : std::uint8_t {
    kControl,    // $4008: decoded = linear load
    kTimerLow,   // $400A
    kTimerHigh,  // $400B: decoded = length
    kEnable,     // $4015: decoded = enable bit
    kFrameMode,  // $4017: decoded = five-step bit
};

// The triangle channel: a 96-step waveform gated by length and linear
// counters, louder by up to a quarter as the DPCM level rises. When it stops
// it holds its last level instead of dropping to 0.
class ApuTriangle {
public:
    ApuTriangle(TriangleSynth& synth, int sampleRate);

    void Reset();
    void Apply(const ApuEvent& event);
    // dpcmLevel: the DPCM output level 0-16383.
    int Sample(bool audible, int dpcmLevel);
    // Samples in a row until `count` or a due event (see RunSamples);
    // dpcmLevels[k] is the DPCM level for out[k].
    // `dpcmStands`: the DPCM level is dpcmLevels[0] throughout.
    int Run(std::int16_t* out, int count, RunClock& clock, bool audible, const std::int16_t* dpcmLevels,
            bool dpcmStands);
    // The same sample for the clean output, as sample `sample` of the
    // block: each level change to `steps`.
    void CleanSample(bool audible, int dpcmLevel, int sample, ChannelSteps& steps);
    // The clean output of Run from sample `first` of the block on, at the
    // DPCM levels `dpcmLevels` gives.
    int CleanRun(int first, int count, RunClock& clock, bool audible, ApuDpcmLevels& dpcmLevels,
                 ChannelSteps& steps);

    // On by default: a note that steps at least half the sample rate comes
    // out as its band-limited line (TriangleRamp). Off keeps the
    // band-limited staircase at every note, the line's reference.
    void AllowLines(bool allow) { linesAllowed_ = allow; }

private:
    void ClockCounters();
    bool Silent(bool audible) const { return !synth_.enabled || !audible || synth_.length <= 0; }
    // Samples in which the length clock does not fire.
    int QuietSamples(bool audible) const;
    int Coast(std::int16_t* out, int count, RunClock& clock, bool audible, const std::int16_t* dpcmLevels,
              bool dpcmStands);
    // Coast's waveform in motion, the phase within 0 to the sample rate.
    void Play(std::int16_t* out, int count, const std::int16_t* dpcmLevels, bool dpcmStands);
    int CleanCoast(int first, int count, RunClock& clock, bool audible, ApuDpcmLevels& dpcmLevels,
                   ChannelSteps& steps);
    // Where CleanCoast's staircase stands: its place, level, loudness and
    // the times it went round since the run's start.
    struct Stairs {
        int position;
        int held;
        int scale;
        int rounds;
    };
    // WalkStairs where the DPCM level stands through the run, no meters are
    // kept and the processor has AVX2: each step's level from one scaled
    // waveform, each step added without a question.
    Stairs StandingStairs(ChannelSteps::Lean<true>& out, Stairs stairs, int first, int made, int step);
    template <class Out>
    Stairs WalkStairs(Out& out, Stairs stairs, ApuDpcmLevels::Reader& dpcm, int first, int made,
                      int step) const;
    // Whether the clean output draws the moving waveform as its line
    // (TriangleRamp): it steps at least half the sample rate, and at most
    // half a period a sample.
    bool Ramps() const;
    // `count` samples of the line from sample `sample` on, at loudness
    // `scale` and then as `dpcmLevels` (if given) changes it; the
    // staircase's phase and position are kept going beneath.
    void RampSamples(int sample, int count, ApuDpcmLevels* dpcmLevels, int scale, ChannelSteps& steps);
    // The line hands back to the staircase at sample `sample`, if it was drawn.
    void LeaveRamp(int sample, ChannelSteps& steps);
    void SetPeriod(int period);
    // The waveform at the loudness a standing DPCM level gives (`scale` / 16384).
    const std::array<std::int16_t, apu::kTriangleSteps>& ScaledWave(int scale);

    TriangleSynth& synth_;
    int sampleRate_;

    int period_ = 0;
    int stepRate_ = 0;  // waveform periods per second
    // Waveform steps per sample, split into whole steps and a remainder so
    // that a sample needs no loop.
    int stepWhole_ = 0;
    int stepFraction_ = 0;
    std::array<std::int16_t, apu::kTriangleSteps> scaledWave_{};
    int scaledFor_ = -1;  // the scale scaledWave_ was made for
    // Not reset with the channel: a line still drawn ends at the next
    // clean sample, from where it is.
    TriangleRamp ramp_;
    bool linesAllowed_ = true;
};
