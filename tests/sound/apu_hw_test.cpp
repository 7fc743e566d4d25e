/*
 * Drives a CAPUHW through register writes and checks the buffers it controls, and in some tests
 * the mixed output too. HwRig joins the device to a real mixer and an offline sink. Writes go in
 * first, EndFrame then sends pending rates and volumes to the buffers, and Pull mixes sound
 * without advancing the device. A test that checks a value before calling Frames is therefore
 * asserting that the write itself took effect. Volumes are in hundredths of a decibel: 0 is full
 * and -10000 is silence.
 */
#include "sound/apu_hw.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "output/dsound.h"
#include "output/offline_sink.h"
#include "support/fake_machine.h"
#include "support/hw_rig.h"
#include "support/pitch.h"

namespace {

using Writes = std::vector<std::pair<int, int>>;

// A CAPUHW on a real mixer whose output the test pulls.
struct HwRig {
    // The raw sink pointer is taken before ownership moves into the mixer, and stays usable only
    // while the mixer lives. Init is checked with EXPECT because a constructor cannot use the
    // ASSERT macros, which return a value.
    HwRig() {
        auto owned = std::make_unique<OfflineSink>(735);
        sink = owned.get();
        mixer = std::make_unique<CDSOUND>(std::move(owned), nullptr);
        EXPECT_TRUE(mixer->Init());
        maker = std::make_unique<RefusingMaker>(*mixer);
        Rebuild();
    }
    // A new device on the same registers and state, with fresh buffers.
    void Rebuild(std::uint32_t seed = DeviceContext::kFixedNoiseSeed) {
        // The old device goes first, so two devices never work on the shared registers and state
        // at once. Its buffers go out of use too: fetch them again through Buffer after a rebuild.
        apu.reset();
        DeviceContext context{machine, memory, registers, state, 44100, maker.get()};
        context.noiseSeed = seed;
        context.report = &report;
        apu = std::make_unique<CAPUHW>(context);
        // Sets all five channel enable bits, so a test can start a channel without writing 0x4015
        // itself.
        apu->Write(0x4015, 0x1F);
    }
    void Write(const Writes& writes) {
        for (const auto& [address, value] : writes) apu->Write(address, value);
    }
    void Frames(int count) {
        for (int i = 0; i < count; ++i) apu->EndFrame();
    }
    // Dereferences without a check, so it must not be used for a channel whose buffer was refused;
    // CurrentBuffer gives null there.
    const SoundBuffer& Buffer(int channel) const { return *apu->CurrentBuffer(channel); }
    // The left channel of `frames` mixed output frames.
    std::vector<int> Pull(std::size_t frames) {
        std::vector<std::int16_t> stereo(frames * 2);
        sink->Pull(stereo.data(), frames);
        std::vector<int> left(frames);
        for (std::size_t i = 0; i < frames; ++i) left[i] = stereo[2 * i];
        return left;
    }
    // Returns a copy, which stays valid after a Rebuild. Samples are interleaved, so frame n of a
    // stereo buffer has its left sample at 2n and its right at 2n + 1.
    std::vector<std::int16_t> Contents(const SoundBuffer& buffer) const {
        auto& b = const_cast<SoundBuffer&>(buffer);
        LockedRegion region;
        EXPECT_TRUE(b.Lock(0, b.Bytes(), region));
        std::vector<std::int16_t> out(region.firstBytes / 2);
        std::memcpy(out.data(), region.first, region.firstBytes);
        b.Unlock(LockedRegion{});
        return out;
    }

    FakeMachine machine;
    MemoryImage memory;
    ApuRegisterFile registers{};
    SoundState state;
    OfflineSink* sink = nullptr;
    std::unique_ptr<CDSOUND> mixer;
    std::unique_ptr<RefusingMaker> maker;
    RecordingReport report;
    // Declared last so that it is destroyed first, while the maker, mixer, registers and state it
    // was given still exist.
    std::unique_ptr<CAPUHW> apu;
};

// Pulse 1 at period 253, duty 2, constant volume 15, length halted.
const Writes kPulse253 = {{0x4000, 0xBF}, {0x4001, 0x08}, {0x4002, 253}, {0x4003, 0xF8}};

TEST(ApuHw, PulseAndTrianglePlayAtTheirFormulaRates) {
    HwRig rig;
    rig.Write(kPulse253);
    rig.Frames(1);
    EXPECT_EQ(rig.Buffer(0).Frequency(), 17615u);  // 40 frames a cycle: 440.4 Hz
    EXPECT_EQ(rig.Buffer(0).Volume(), 0);
    EXPECT_NEAR(MeasureHz(rig.Pull(44100)), 440.4, 0.5);

    // The pulse is muted so that the next pitch measurement hears the triangle alone.
    rig.apu->SetChannelEnabled(0, false);
    rig.Write({{0x4008, 0xFF}, {0x400A, 253}, {0x400B, 0xF8}});
    rig.Frames(1);
    EXPECT_EQ(rig.Buffer(0).Volume(), -10000);
    EXPECT_EQ(rig.Buffer(2).Frequency(), 9688u);  // 44 frames a cycle: an octave below
    EXPECT_EQ(rig.Buffer(2).Volume(), 0);
    EXPECT_NEAR(MeasureHz(rig.Pull(44100)), 220.2, 0.3);
}

// A table entry of 583 gives 583 x 128 = 74624 Hz, and one of 14 gives 1792. Indexes 0 and 4 would
// exceed the limit and are held at it.
TEST(ApuHw, NoisePlaysAtItsTableRate) {
    // Index: the buffer's rate (table entry x 128), held at 100000 Hz at most.
    const std::vector<std::pair<int, std::uint32_t>> cases = {
        {0, 100000}, {4, 100000}, {5, 74624}, {9, 28160}, {15, 1792}};
    for (const auto& [index, hz] : cases) {
        HwRig rig;
        rig.Write({{0x400C, 0x3F}, {0x400E, index}, {0x400F, 0xF8}});
        rig.Frames(1);
        EXPECT_EQ(rig.Buffer(3).Frequency(), hz) << index;
        EXPECT_EQ(rig.Buffer(3).Volume(), 0) << index;
    }
}

// The level is volume x 2048 / 15 - 2048 in whole numbers: 8 gives 1092 - 2048 = -956. Volume 0 is
// a separate case, since the formula would leave it at -2048, still audible.
TEST(ApuHw, VolumesFollowTheDecibelFormula) {
    const std::vector<std::pair<int, int>> cases = {{15, 0}, {8, -956}, {1, -1912}, {0, -10000}};
    for (const auto& [volume, hundredths] : cases) {
        HwRig rig;
        rig.Write(kPulse253);
        rig.Write({{0x4000, 0xB0 | volume}});
        rig.Frames(1);
        EXPECT_EQ(rig.Buffer(0).Volume(), hundredths) << volume;
    }
}

TEST(ApuHw, EnvelopeDecaysOncePerQuarterFrameStep) {
    HwRig rig;
    // Envelope period 0 (a step every quarter frame), no loop: 15 - 4 after one frame.
    rig.Write({{0x4000, 0x80}, {0x4002, 253}, {0x4003, 0xF8}});
    rig.Frames(1);
    EXPECT_EQ(rig.Buffer(0).Volume(), 11 * 2048 / 15 - 2048);
    // With the first frame this makes 16 steps, one more than the 15 needed to reach 0, so a level
    // that wrapped round would show up here.
    rig.Frames(3);  // decayed to 0 and held there
    EXPECT_EQ(rig.Buffer(0).Volume(), -10000);
}

// Each duty has its own buffer, and the switch happens inside the write. The new buffer has to
// receive the rate and volume there and then, as no frame runs before they are checked.
TEST(ApuHw, DutySwitchKeepsFrequencyAndVolume) {
    HwRig rig;
    rig.Write({{0x4000, 0x3F}, {0x4002, 253}, {0x4003, 0xF8}});
    rig.Frames(1);
    const SoundBuffer* duty0 = &rig.Buffer(0);
    rig.Write({{0x4000, 0xBF}});
    const SoundBuffer* duty2 = &rig.Buffer(0);
    ASSERT_NE(duty2, duty0);
    EXPECT_FALSE(duty0->IsPlaying());
    EXPECT_TRUE(duty2->IsPlaying());
    EXPECT_EQ(duty2->Frequency(), 17615u);
    EXPECT_EQ(duty2->Volume(), 0);
    // The same duty again only changes the volume, at the next frame.
    rig.Write({{0x4000, 0xB8}});
    EXPECT_EQ(&rig.Buffer(0), duty2);
    rig.Frames(1);
    EXPECT_EQ(duty2->Volume(), -956);
    // A new song's reset makes the duty-0 buffer sound again, as its remembered duty says.
    rig.apu->Reset();
    EXPECT_EQ(&rig.Buffer(0), duty0);
    EXPECT_TRUE(duty0->IsPlaying());
}

// Unlike a duty change, a period change waits: after the write the buffer still has its full
// volume, and only EndFrame silences it.
TEST(ApuHw, PeriodZeroSilencesAtTheNextFrame) {
    HwRig rig;
    rig.Write(kPulse253);
    rig.Frames(1);
    rig.Write({{0x4002, 0}, {0x4003, 0xF8}});
    EXPECT_EQ(rig.Buffer(0).Volume(), 0);
    rig.Frames(1);
    EXPECT_EQ(rig.Buffer(0).Volume(), -10000);
}

// The period starts at 0x200 = 512, and each step adds half of it: 768, 1152, 1728. The next would
// be 2592, beyond the 2047 that the 11-bit period can hold.
TEST(ApuHw, UpwardSweepStopsAtTheTopOfTheRange) {
    HwRig rig;
    // Sweep on, shift 1, upward, length halted: the period grows until it is out of range.
    rig.Write({{0x4000, 0xBF}, {0x4001, 0x81}, {0x4002, 0x00}, {0x4003, 0xF2}});
    rig.Frames(2000);
    EXPECT_EQ(rig.Buffer(0).Volume(), -10000);
    EXPECT_EQ(rig.apu->Read(0x4015) & 1, 1);  // still counted as playing, as its length is
}

// A rate set during a mode switch is treated differently from one sent at a frame: an excessive
// one is dropped, not held at 100000 Hz. The new buffer then takes over the old one's 583 x 128 =
// 74624 Hz.
TEST(ApuHw, ShortNoiseSwitchKeepsThePreviousRateForARejectedOne) {
    HwRig rig;
    rig.Write({{0x400C, 0x3F}, {0x400E, 0x05}, {0x400F, 0xF8}});
    rig.Frames(1);
    const SoundBuffer* longNoise = &rig.Buffer(3);
    rig.Write({{0x400E, 0x80}});  // short mode, index 0: 1789696 Hz is out of range
    ASSERT_NE(&rig.Buffer(3), longNoise);
    EXPECT_FALSE(longNoise->IsPlaying());
    EXPECT_TRUE(rig.Buffer(3).IsPlaying());
    EXPECT_EQ(rig.Buffer(3).Frequency(), 74624u);
    EXPECT_EQ(rig.Buffer(3).Volume(), 0);
}

TEST(ApuHw, NoiseBuffersComeFromTheDevicesSeed) {
    HwRig rig;
    const auto first = rig.Contents(rig.Buffer(3));
    rig.Rebuild();
    EXPECT_EQ(rig.Contents(rig.Buffer(3)), first);
    rig.Rebuild(12345);
    EXPECT_NE(rig.Contents(rig.Buffer(3)), first);
    // Held for four frames, within -4096..4095.
    EXPECT_EQ(first[0], first[6]);
    for (std::int16_t v : first) ASSERT_TRUE(v >= -4096 && v <= 4095) << v;
}

TEST(ApuHw, DpcmSampleIsDecodedAndPlaysAtItsRate) {
    HwRig rig;
    // Address value 1 selects 0xC000 + 1 x 64 = 0xC040, and length value 0x10 selects 16 x 16 =
    // 256 bytes.
    for (int i = 0; i < 256; ++i) rig.memory[static_cast<std::uint16_t>(0xC040 + i)] = 0xFF;
    rig.memory[0xC040] = 0x01;  // up, then seven steps down
    rig.Write({{0x4010, 0x0F}, {0x4012, 0x01}, {0x4013, 0x10}});
    const SoundBuffer& dpcm = rig.Buffer(4);
    EXPECT_TRUE(dpcm.IsPlaying());
    EXPECT_EQ(dpcm.Frequency(), 33146u);
    EXPECT_EQ(dpcm.Volume(), 0);
    const auto samples = rig.Contents(dpcm);
    EXPECT_EQ(samples[0], 512);  // left
    EXPECT_EQ(samples[1], 512);  // right
    // Bits are taken lowest first, each moving the level by 512. The first byte ends at -3072; the
    // set bits after it need 38 steps to reach 16384, at frame 45, so frame 100 is well inside the
    // held part.
    EXPECT_EQ(samples[2 * 7], 512 - 7 * 512);
    EXPECT_EQ(samples[2 * 100], 16384);  // held at the top
    EXPECT_EQ(samples[2 * 2048], 0);     // 256 bytes: 2048 samples, the rest cleared

    // 16 x 7680 / 33146 = 3 frames.
    EXPECT_EQ(rig.apu->Read(0x4015) & 0x10, 0x10);
    // The quotient is about 3.7 and counts as 3 whole frames, so the sample still plays after two
    // and is over after the third.
    rig.Frames(2);
    EXPECT_TRUE(rig.apu->DpcmPlaying());
    rig.Frames(1);
    EXPECT_FALSE(rig.apu->DpcmPlaying());
    EXPECT_EQ(rig.apu->Read(0x4015) & 0x10, 0);
}

TEST(ApuHw, LoopingDpcmSampleRepeatsAtItsOwnLength) {
    HwRig rig;
    // A 0xFF byte climbs eight steps of 512 to 4096 and a 0x00 byte undoes them, so one wave takes
    // 16 frames and the 16 bytes last 128. Frame 135 is thus frame 7 of the second pass, and any
    // error in the repeat length would shift the later peaks.
    for (int i = 0; i < 16; i += 2) {
        rig.memory[static_cast<std::uint16_t>(0xC000 + i)] = 0xFF;
        rig.memory[static_cast<std::uint16_t>(0xC001 + i)] = 0x00;
    }
    rig.Write({{0x4010, 0x4F}, {0x4012, 0x00}, {0x4013, 0x01}});
    const auto samples = rig.Contents(rig.Buffer(4));
    // Every 16 frames the level climbs to 4096 and falls back to 0, up to the buffer's end.
    for (const std::size_t frame : {std::size_t{7}, std::size_t{135}, std::size_t{32615}}) {
        EXPECT_EQ(samples[2 * frame], 4096) << frame;
        EXPECT_EQ(samples[2 * (frame + 8)], 0) << frame;
        EXPECT_EQ(samples[2 * (frame + 16)], 4096) << frame;
        EXPECT_EQ(samples[2 * (frame + 17)], 3584) << frame;
    }
    rig.Frames(120);
    EXPECT_TRUE(rig.apu->DpcmPlaying());
    EXPECT_NEAR(MeasureHz(rig.Pull(44100)), 33146.0 / 16, 1.0);
}

// Both cases use address value 0, with which the looping sample does play, so it is the zero
// length or the zero control byte that prevents the start.
TEST(ApuHw, DpcmSampleNeedsALengthAndAControlByte) {
    const std::vector<Writes> cases = {
        {{0x4010, 0x0F}, {0x4013, 0x00}, {0x4012, 0x00}},
        {{0x4013, 0x10}, {0x4010, 0x00}, {0x4012, 0x00}},
    };
    for (const Writes& writes : cases) {
        HwRig rig;
        rig.Write(writes);
        EXPECT_FALSE(rig.apu->DpcmPlaying());
        EXPECT_FALSE(rig.Buffer(4).IsPlaying());
    }
}

// Clearing 0x10 ends even a looping sample at once. Setting it again restarts from the address,
// length and control values already held, with no need to write them again.
TEST(ApuHw, FourthBitOfTheEnableRegisterEndsAndRestartsTheSample) {
    HwRig rig;
    rig.Write({{0x4010, 0x4F}, {0x4012, 0x00}, {0x4013, 0x01}});
    rig.Write({{0x4015, 0x0F}});
    EXPECT_FALSE(rig.apu->DpcmPlaying());
    EXPECT_FALSE(rig.Buffer(4).IsPlaying());
    rig.Write({{0x4015, 0x1F}});
    EXPECT_TRUE(rig.apu->DpcmPlaying());
    EXPECT_TRUE(rig.Buffer(4).IsPlaying());
}

TEST(ApuHw, PauseStopsEveryBufferAndResumeRestartsOnlyASoundingSample) {
    HwRig rig;
    rig.Write(kPulse253);
    rig.Write({{0x4010, 0x0F}, {0x4012, 0x00}, {0x4013, 0x10}});  // one-shot, 3 frames long
    rig.Frames(1);
    rig.apu->SetPlaying(false);
    for (int channel = 0; channel < CAPUHW::kChannelCount; ++channel) {
        EXPECT_FALSE(rig.Buffer(channel).IsPlaying()) << channel;
    }
    EXPECT_EQ(rig.Pull(735), std::vector<int>(735, 0));
    rig.apu->SetPlaying(true);
    // The first four buffers run even when their channel is silent, as silence is a matter of
    // volume, so resuming restarts them all though only pulse 1 was set up.
    for (int channel = 0; channel < 4; ++channel) EXPECT_TRUE(rig.Buffer(channel).IsPlaying()) << channel;
    EXPECT_TRUE(rig.Buffer(4).IsPlaying());

    // One frame ran before the pause, so these two complete the sample's three. A resume that
    // restarted the buffer regardless would play the ended sample again.
    rig.Frames(2);  // the sample has ended
    rig.apu->SetPlaying(false);
    rig.apu->SetPlaying(true);
    EXPECT_FALSE(rig.Buffer(4).IsPlaying());
}

// The lengths are halted and the sample loops because channel 4 is checked only after nine frames,
// by which time a short one-shot sample would have ended.
TEST(ApuHw, MuteSilencesEachChannelAtTheNextFrame) {
    HwRig rig;
    rig.Write(kPulse253);
    rig.Write({{0x4004, 0xBF}, {0x4006, 253}, {0x4007, 0xF8}});
    rig.Write({{0x4008, 0xFF}, {0x400A, 253}, {0x400B, 0xF8}});
    rig.Write({{0x400C, 0x3F}, {0x400E, 0x05}, {0x400F, 0xF8}});
    rig.Write({{0x4010, 0x4F}, {0x4012, 0x00}, {0x4013, 0x01}});
    rig.Frames(1);
    for (int channel = 0; channel < CAPUHW::kChannelCount; ++channel) {
        EXPECT_EQ(rig.Buffer(channel).Volume(), 0) << channel;
        rig.apu->SetChannelEnabled(channel, false);
        rig.Frames(1);
        EXPECT_EQ(rig.Buffer(channel).Volume(), -10000) << channel;
        rig.apu->SetChannelEnabled(channel, true);
        rig.Frames(1);
    }
}

TEST(ApuHw, NewDeviceSendsItsFreshBuffersEverything) {
    HwRig rig;
    rig.Write(kPulse253);
    rig.Frames(1);
    // An engine switch: the dividers and "last sent" stay, the buffers are new.
    rig.Rebuild();
    EXPECT_EQ(rig.Buffer(0).Frequency(), 44100u);
    // These are the same values as before the rebuild. If the device merely compared them with
    // what it last sent, it would send nothing and the new buffer would stay at 44100 Hz.
    rig.Write(kPulse253);
    rig.Frames(1);
    EXPECT_EQ(rig.Buffer(0).Frequency(), 17615u);
    EXPECT_EQ(rig.Buffer(0).Volume(), 0);
}

TEST(ApuHw, StatusReadsLengthsAndClearsTheInterruptFlag) {
    HwRig rig;
    rig.Write({{0x4003, 0x08}, {0x400B, 0x08}, {0x4010, 0x80}});
    // 0x85 is the interrupt flag (0x80) with the lengths of the triangle (0x04) and pulse 1
    // (0x01). Reading clears only the flag, so the second read gives 0x05 and the order of the two
    // checks matters.
    EXPECT_EQ(rig.apu->Read(0x4015), 0x85);
    EXPECT_EQ(rig.apu->Read(0x4015), 0x05);
    rig.Write({{0x4015, 0x00}});
    EXPECT_EQ(rig.apu->Read(0x4015), 0x00);
    EXPECT_EQ(rig.apu->Read(0x4002), 0);  // other registers read back their last value
    rig.Write({{0x4002, 0x5A}});
    EXPECT_EQ(rig.apu->Read(0x4002), 0x5A);
}

TEST(ApuHw, RefusedBufferIsReportedOnceAndTheOtherChannelsPlay) {
    HwRig rig;
    // Buffers are made while the device is built, so the refusal has to be set before Rebuild.
    rig.maker->refusedBytes = 2560;  // every pulse buffer
    rig.Rebuild();
    ASSERT_EQ(rig.report.refused, std::vector<std::string>{"pulse 1 duty 0"});
    EXPECT_EQ(rig.apu->CurrentBuffer(0), nullptr);
    // The two writes to 0x4000 switch to duty 2 and back to duty 0. With the frame, pause and
    // resume that follow, they take pulse 1 through its buffer-handling paths while it has no
    // buffer.
    rig.Write(kPulse253);
    rig.Write({{0x4000, 0x3F}, {0x4008, 0xFF}, {0x400A, 253}, {0x400B, 0xF8}});
    rig.Frames(1);
    rig.apu->SetPlaying(false);
    rig.apu->SetPlaying(true);
    EXPECT_EQ(rig.Buffer(2).Volume(), 0);
    EXPECT_NEAR(MeasureHz(rig.Pull(44100)), 220.2, 0.3);
}

}  // namespace
