#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "fm/fm_synth.h"
#include "sound/chip_clock.h"
#include "sound/device_context.h"
#include "sound/rate_converter.h"
#include "sound/sound_device.h"
#include "sound/timed_write_queue.h"

// The Konami VRC7 in the software engine: six FM melody channels behind two
// write ports, $9010 (register select) and $9030 (register data). Writes are
// replayed in step with the samples and fed to an FmSynth.
//
// For the clean output the synth runs at the chip's own rate (its clock / 72)
// and is converted to the output rate band-limited: made at the output rate,
// the FM's upper partials would fold back as tones of their own.
class CVRC7 final : public CSOUNDDEV {
public:
    static constexpr int kChannelCount = 6;
    static constexpr std::uint32_t kChipClock = 3579545;
    static constexpr const char* kInstrumentFile = "vrc7.ill";  // looked for in the current directory
    static constexpr int kQueueCapacity = 3000;
    static constexpr int kNativeRate = static_cast<int>(kChipClock / 72);

    explicit CVRC7(const DeviceContext& context);

    // Empties the queue and restarts the clock; the synth plays on, so notes
    // and registers carry into the next song.
    void Reset() override;
    void Write(int address, int value) override;
    std::uint8_t Read(int /*address*/) override { return 0; }
    // A disabled channel cannot key on; it keys off at its next key write.
    void SetChannelEnabled(int channel, bool enabled) override;
    // The carrier's current loudness: 255 at full level, 2 when silent. Not a
    // peak, so nothing is cleared.
    int TakeLevel(int channel) override;
    void EndBlock() override;
    std::int16_t NextSample() override;
    int LastChannelOutputs(std::int16_t* out) const override;
    void NextSamples(std::int16_t* out, int count) override;
    // At the chip's own rate when made for the clean output.
    void AddSteps(BandLimitedSteps& steps, int count) override;

    // For inspection (tests, displays); null if the synth could not be made.
    const FmSynth* Synth() const { return synth_.get(); }

private:
    // Device time is 1/256 of a CPU cycle: 10389 per sample at 44100 Hz.
    using Queue = TimedWriteQueue<kQueueCapacity, 8, 256 * chips::kCpuClock>;

    static constexpr int kSelectPort = 0x9010;
    static constexpr int kDataPort = 0x9030;

    void Apply(const PendingWrite& write);

    const CycleSource& cycles_;
    Queue queue_;
    FmSynthPtr synth_;  // without it the device stays silent
    std::array<bool, kChannelCount> enabled_{};
    int latch_ = 0;  // the register selected through $9010; Reset keeps it

    // The clean output's conversion from the synth's rate (null otherwise),
    // the synth's samples for a block and their converted levels.
    std::unique_ptr<RateConverter> converter_;
    std::vector<std::int16_t> native_;
    std::vector<std::int32_t> converted_;
    std::int32_t lastLevel_ = 0;  // the last converted level given to the steps
};
