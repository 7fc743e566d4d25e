#pragma once

#include <algorithm>
#include <array>
#include <cstdint>

#include "sound/band_limited_steps.h"
#include "sound/saturating_add.h"
#include "sound/step_track.h"

// The contract every sound chip fulfils, in every engine. The player holds
// two: device A (the APU) and device B (the expansion chip or a null device).
class CSOUNDDEV {
public:
    virtual ~CSOUNDDEV() = default;

    // Power-on register state; called before INIT of every song.
    virtual void Reset() = 0;
    // Once per emulated 1/60 s frame, after the CPU slices.
    virtual void EndFrame() {}
    // A CPU write the bus routes here; devices ignore addresses not theirs.
    virtual void Write(int address, int value) = 0;
    // A CPU read the bus routes here; the result is what the CPU sees.
    virtual std::uint8_t Read(int address) = 0;
    // Channel numbers at or beyond the device's channel count are ignored.
    virtual void SetChannelEnabled(int channel, bool enabled) = 0;
    virtual bool ClockDmc(int /*unused*/) { return false; }
    // Peak level 0-255 since the last call, then reset to 0.
    virtual int TakeLevel(int /*channel*/) { return 0; }
    // After each block of samples has been pulled: resynchronise with the CPU clock.
    virtual void EndBlock() {}
    virtual std::int16_t NextSample() { return 0; }
    // `count` samples in a row, exactly as that many NextSample calls would
    // give them. Devices override it when a block is cheaper than one call a sample.
    virtual void NextSamples(std::int16_t* out, int count) {
        for (int i = 0; i < count; ++i) out[i] = NextSample();
    }
    // Adds the next `count` samples to `out`, clamped to 16 bits: the same
    // samples NextSamples would make. A silent device leaves `out` alone.
    virtual void MixInto(std::int16_t* out, int count) {
        std::array<std::int16_t, 512> chunk;
        for (int done = 0; done < count;) {
            const int n = std::min(count - done, static_cast<int>(chunk.size()));
            NextSamples(chunk.data(), n);
            AddSaturated(out + done, chunk.data(), n);
            done += n;
        }
    }
    virtual int Render(std::int16_t* /*out*/, int /*count*/) { return 0; }
    // The clean output: the next `count` samples (at most steps.MaxBlock())
    // as level changes into `steps`, from its sample 0 on. A device that
    // knows when within a sample its levels change overrides it; this one
    // takes its NextSamples as output that is already smooth (FM, an
    // interpolated wave), without band-limited steps.
    virtual void AddSteps(BandLimitedSteps& steps, int count) {
        std::array<std::int16_t, 512> chunk;
        for (int done = 0; done < count;) {
            const int n = std::min(count - done, static_cast<int>(chunk.size()));
            NextSamples(chunk.data(), n);
            cleanTrack_.DirectLevels(steps, done, chunk.data(), n);
            done += n;
        }
    }
    // The most channels a device has (the Namco 106's eight).
    static constexpr int kMaxChannels = 8;
    // Each channel's output in the last NextSample, as it entered the
    // device's sum (the stems of a render); returns how many it wrote to
    // `out`. Only the one-sample path keeps them.
    virtual int LastChannelOutputs(std::int16_t* /*out*/) const { return 0; }
    // Output started or stopped (hardware and MIDI devices drive their own sound).
    virtual void SetPlaying(bool /*playing*/) {}

    // Whether anyone reads the levels: an offline render turns the meters
    // off, and TakeLevel reads 0 for what was made meanwhile.
    void SetMetering(bool on) { metering_ = on; }
    bool Metering() const { return metering_; }

private:
    bool metering_ = true;
    StepTrack cleanTrack_;  // the level AddSteps last gave
};
