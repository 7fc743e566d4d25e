#pragma once

#include <array>
#include <cstdint>

#include "sound/apu_dpcm.h"
#include "sound/apu_dpcm_levels.h"
#include "sound/apu_event_queue.h"
#include "sound/apu_noise.h"
#include "sound/apu_pulse.h"
#include "sound/apu_status.h"
#include "sound/apu_triangle.h"
#include "sound/channel_steps.h"
#include "sound/device_context.h"
#include "sound/sound_device.h"
#include "sound/step_track.h"

// Device A of the software engine: the 2A03's two pulse channels, triangle,
// noise and DPCM, synthesised in integers one sample at a time.
//
// Register writes are not applied when the CPU makes them: each becomes one
// event per affected channel, stamped with the CPU time, and a channel
// applies it when its own sample clock passes the stamp. The CPU runs a whole
// frame at once, so this keeps the timing of writes within the frame.
//
// The channels' long-lived state sits in the SoundState handed over in the
// context, so a new device continues where the last one stopped.
class CAPU final : public CSOUNDDEV {
public:
    static constexpr int kChannelCount = 5;  // pulse 1, pulse 2, triangle, noise, DPCM

    explicit CAPU(const DeviceContext& context);

    void Reset() override;
    void EndFrame() override;
    void Write(int address, int value) override;
    std::uint8_t Read(int address) override;
    void SetChannelEnabled(int channel, bool enabled) override;
    bool ClockDmc(int unused) override;
    int TakeLevel(int channel) override;
    void EndBlock() override;
    std::int16_t NextSample() override;
    int LastChannelOutputs(std::int16_t* out) const override;
    void NextSamples(std::int16_t* out, int count) override;
    int Render(std::int16_t* out, int count) override;
    void AddSteps(BandLimitedSteps& steps, int count) override;
    // The same steps made one sample at a time, every channel in turn: the
    // reference the run loops of AddSteps are checked against.
    void AddStepsEachSample(BandLimitedSteps& steps, int count);

    // The timer period pulse 0 or 1 is playing, after any sweep.
    int PulsePeriod(int pulse) const;

private:
    enum Channel { kPulse1, kPulse2, kTriangle, kNoise, kDpcm };

    // Stamps the event with the CPU time and queues it; lost if the queue is full.
    void Post(Channel channel, std::uint8_t kind, std::uint8_t value, int decoded, int duty = 0);
    void PostEnable(std::uint8_t value);
    void PostFrameMode(std::uint8_t value);
    std::uint32_t Now() const;

    template <class Voice>
    void ApplyDueEvents(Channel channel, Voice& voice);
    // The same for the sample at device time `time`, telling when within it
    // the last event applied fell, in BandLimitedSteps::kPhases (0 when none).
    template <class Voice>
    int ApplyDueEventsTimed(Channel channel, Voice& voice, std::uint32_t time);
    // One sample of every channel, each handed to `use(channel, output)`.
    template <class Use>
    void SampleChannels(Use&& use);
    // At most kChunk samples, each channel on its own through the chunk.
    void NextChunk(std::int16_t* out, int count);
    // `count` samples of one channel from clock_ on, applying its events on
    // the way: `run(out, count, clock)` makes samples until an event is due.
    template <class Voice, class Run>
    void RunChannel(Channel channel, Voice& voice, std::int16_t* out, int count, Run&& run);
    // The same for the clean output: `run(first, count, clock, eventPhase)`
    // gives the level changes of samples first, first + 1, ... of the block,
    // a level the events changed from `eventPhase` of sample `first` on.
    template <class Voice, class Run>
    void RunChannelSteps(Channel channel, Voice& voice, int first, int count, Run&& run);
    // Each channel's writer for a clean block, from its track's level on.
    std::array<ChannelSteps, kChannelCount> StartSteps(BandLimitedSteps& steps) const;
    // Each channel's track back after a clean block, and its peak for the meters.
    void EndSteps(const std::array<ChannelSteps, kChannelCount>& channels);

    // A frame's samples at the usual rates fit one chunk, so that the runs
    // are cut by the channels' own events rather than by the chunk's end.
    static constexpr int kChunk = 1024;

    const CycleSource& cycles_;
    ApuRegisterFile& registers_;
    int sampleRate_;
    std::uint32_t clockStep_;  // device time per output sample

    std::array<ApuEventQueue, kChannelCount> queues_;
    std::uint32_t clock_ = 0;  // device time of the sample being made, the same for every channel
    std::array<bool, kChannelCount> audible_{};
    std::array<int, kChannelCount> peaks_{};
    std::array<StepTrack, kChannelCount> tracks_{};  // the clean output's levels
    ApuDpcmLevels dpcmLevels_;                       // the clean output's, from the DPCM to the triangle
    std::array<std::int16_t, kChannelCount> lastOutputs_{};

    std::array<ApuPulse, 2> pulse_;
    ApuTriangle triangle_;
    ApuNoise noise_;
    ApuDpcm dpcm_;
    ApuStatus status_;
};
