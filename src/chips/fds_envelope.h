#pragma once

#include <algorithm>
#include <cstdint>

// One FDS envelope unit (volume or modulation): a gain of 0-63 that moves by
// one, 960 / (speed + 1) times a second, down (mode 0) or up (mode 1), or
// stands (modes 2 and 3, set directly).
//
// The synthesis units are stepped in sample time as the queued writes are
// replayed; the read-back copies are stepped in CPU time when the CPU reads
// $4090 or $4092, because the CPU runs ahead of the synthesis.
struct FdsEnvelope {
    static constexpr int kVolumeCeiling = 32;      // a volume gain above 32 counts as 32
    static constexpr int kModulationCeiling = 63;  // the modulation gain is used as it stands
    static constexpr int kStepsPerSecond = 960;
    static constexpr std::int64_t kCpuTimePerStep = 1792080;  // CPU clock of this engine
    static constexpr int kTimePerSample = 60;                 // timer units of one output sample

    int mode = 0;   // bits 6-7 of $4080 / $4084
    int speed = 0;  // 0-63
    int gain = 0;   // 0-63
    // Signed; 64 bits because CPU-time catch-up can span many seconds.
    std::int64_t timer = 0;
    std::uint32_t lastUpdate = 0;  // CPU cycles; used by the read-back copies only

    // A write to $4080 or $4084: bit 7 set loads the gain, clear loads the speed.
    void Load(int value) {
        mode = (value >> 6) & 3;
        if (value & 0x80) {
            gain = value & 0x3F;
        } else {
            speed = value & 0x3F;
        }
    }

    void StepGain() {
        if (mode == 0) {
            gain = std::max(gain - 1, 0);
        } else if (mode == 1) {
            if (gain < 32) ++gain;
            gain = std::min(gain, 63);
        }
    }

    int Result(int ceiling) const { return std::clamp(gain, 0, ceiling); }

    // One output sample's worth of time at `sampleRate`.
    int StepSampleTime(int sampleRate, int ceiling) {
        // 60 a sample against a step every (speed + 1) x rate / 16: 960 / (speed + 1) a second.
        timer += kTimePerSample;
        // At least 1, so that absurdly low rates cannot stall the loop.
        const std::int64_t period = std::max<std::int64_t>(std::int64_t{speed + 1} * sampleRate / 16, 1);
        while (timer > sampleRate) {
            timer -= period;
            StepGain();
        }
        return Result(ceiling);
    }

    // Whether a step can no longer move the gain: a standing mode, or the end a mode runs to.
    bool Standing() const { return mode >= 2 || (mode == 0 && gain == 0) || (mode == 1 && gain >= 32); }

    // `samples` StepSampleTime calls at once, for an envelope that is
    // Standing(): the timer takes off as many periods as the calls would.
    void SkipSampleTime(int samples, int sampleRate) {
        timer += std::int64_t{samples} * kTimePerSample;
        if (timer > sampleRate) {
            const std::int64_t period = std::max<std::int64_t>(std::int64_t{speed + 1} * sampleRate / 16, 1);
            timer -= (timer - sampleRate + period - 1) / period * period;
        }
    }

    // Catches up with the CPU at cycle count `now`.
    int StepCpuTime(std::uint32_t now, int ceiling) {
        timer += std::int64_t{now - lastUpdate} * kStepsPerSecond;
        lastUpdate = now;
        if (timer > 0) {
            // As many steps as "subtract while positive" would take; beyond 64
            // steps the gain cannot move any more.
            const std::int64_t period = (speed + 1) * kCpuTimePerStep;
            const std::int64_t steps = (timer + period - 1) / period;
            timer -= steps * period;
            for (std::int64_t i = 0; i < std::min<std::int64_t>(steps, 64); ++i) StepGain();
        }
        return Result(ceiling);
    }
};
