#pragma once

#include <cstdint>

#include "sound/band_limited_steps.h"

// The triangle's clean output while it steps at least half the sample rate
// (notes from about 230 Hz up at 44100 Hz). Every image of the 96-step
// staircase then lies at or above half the rate, where the band-limited
// steps take it away anyway; what remains of the staircase below is the
// straight-line triangle through the middles of its holds. That line costs
// a slope added to each sample and a band-limited corner twice a period,
// instead of a band-limited step at every one of the 96 steps.
//
// The line's place in the waveform is counted in 1 / (512 * rate) of a
// waveform step: the hold of position p has its middle at 512 * rate * p,
// and a sample moves the place on by 512 times the channel's phase per
// sample. The line is at 0 at the middles of positions 0 and 48 and at
// +-2048 (times the DPCM's loudness) at those of 24 and 72, where it bends.
// It runs half a phase (1 / 512 of a sample) ahead of the waveform, as
// the staircase's steps do on average: they are placed at the phase below
// their time. Its level is known exactly at every sample from the place
// alone, so each corner, loudness change and switch aims at that exact
// level: rounding never adds up, however long a note lasts.
class TriangleRamp {
public:
    static constexpr int kFine = 256;  // places in 1 / (2 * rate) of a step

    explicit TriangleRamp(int sampleRate) : half_(std::int64_t{sampleRate} * kFine) {}

    // The line's place with the waveform at `position` (0-95), `phase` (0
    // to the rate) left to its next step and `perSample` phase a sample.
    std::int64_t PlaceOf(int position, int phase, int perSample) const {
        return 2 * half_ * position + half_ - 2 * kFine * std::int64_t{phase} + perSample;
    }

    // The place `samples` samples on at `perSample` phase a sample.
    static std::int64_t PlaceAfter(std::int64_t place, int perSample, int samples) {
        return place + 2 * kFine * std::int64_t{perSample} * samples;
    }

    bool On() const { return on_; }

    // The line takes over from the staircase at the start of sample
    // `sample` of the block, where the buffer holds the channel at `level`:
    // a band-limited step to the line (at most half a staircase step) and
    // a corner from standing to its slope.
    void Start(BandLimitedSteps& steps, int sample, std::int64_t place, int scale, int level);

    // The line through `count` samples from `sample` on, from `place` at
    // their start, at `perSample` phase a sample (96 times the frequency)
    // and a loudness of `scale` / 16384. A new loudness moves the level at
    // once (a few levels, given directly) and the slope from then on; a new
    // period bends the line with a corner.
    void Run(BandLimitedSteps& steps, int sample, int count, std::int64_t place, int perSample, int scale);

    // The staircase takes back over at the start of sample `sample` at
    // `level`: a band-limited step from the line (at most half a staircase
    // step) and a corner to standing. The buffer then holds `level` exactly.
    void Stop(BandLimitedSteps& steps, int sample, int level);

    // The highest level the line reached since the last call, for the meters.
    int TakePeak();

    // The line's level at `place` and loudness `scale`, in 1 << kUnitShift
    // of a level, rounded to the nearest.
    std::int64_t LevelAt(std::int64_t place, int scale) const;

private:
    // LevelAt for a place within one period.
    std::int64_t LevelWithin(std::int64_t within, int scale) const;
    // The slope's size, rounded to the nearest unit (the same either way).
    std::int32_t Magnitude(int perSample, int scale) const;
    // Where the line's place stands within one period, 0 to 192 * half_.
    std::int64_t Within(std::int64_t place) const;
    void NoteLevel(std::int64_t level);

    std::int64_t half_;  // places in half a waveform step: 256 * rate
    bool on_ = false;
    std::int64_t level_ = 0;      // where the buffer holds the channel, in 1 << kUnitShift
    std::int32_t slope_ = 0;      // the slope the samples are given
    std::int32_t magnitude_ = 0;  // its size at perSample_ and scale_
    int perSample_ = 0;           // the period and loudness slope_ was made for
    int scale_ = 0;
    std::int64_t peak_ = 0;
};
