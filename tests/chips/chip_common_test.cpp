// Behaviour every software expansion chip shares: write timing, the end of
// block resynchronisation, muting and the level meters.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "chip_setups.h"
#include "chips/fds.h"
#include "chips/fme7.h"
#include "chips/mmc5.h"
#include "chips/n106.h"
#include "chips/vrc6.h"

namespace chip_test {
namespace {

using AnyRig = Rig<CSOUNDDEV>;

template <class Device>
std::unique_ptr<CSOUNDDEV> Make(const DeviceContext& context) {
    return std::make_unique<Device>(context);
}

struct ChipCase {
    std::string name;
    AnyRig::Maker make;
    int channels;
    Writes channel0;         // channel 0 sounding, never at 0
    Writes silenceChannel0;  // brings channel 0 (and the chip) to 0
    Writes allChannels;      // every channel sounding
    Writes tone;             // a tone of `hz` at any sample rate
    double hz;
    std::uint32_t clockStep;           // device units per sample at 44100 Hz
    int timeShift;                     // device units per CPU cycle, as a power of two
    bool pendingWritesSurviveRestart;  // applied at once (true) or discarded when the cycle count goes back
    bool muteHoldsOutput = false;      // the FDS holds its last output while muted
};

void PrintTo(const ChipCase& chip, std::ostream* out) {
    *out << chip.name;
}

std::string NameOf(const ::testing::TestParamInfo<ChipCase>& info) {
    return info.param.name;
}

const ChipCase kChips[] = {
    {.name = "Vrc6",
     .make = &Make<CVRC6>,
     .channels = 3,
     .channel0 = kVrc6Pulse1,
     .silenceChannel0 = {{0x9000, 0x70}},
     .allChannels = kVrc6AllChannels,
     .tone = kVrc6Pulse1,
     .hz = 218,
     .clockStep = 324,
     .timeShift = 3,
     .pendingWritesSurviveRestart = true},
    {.name = "Fds",
     .make = &Make<CFDS>,
     .channels = 1,
     .channel0 = kFdsHigh,
     .silenceChannel0 = {{0x4080, 0x80}},
     .allChannels = kFdsHigh,
     .tone = kFdsSquare + Writes{{0x4082, 0x2C}, {0x4083, 0x01}},  // frequency 300
     .hz = 128,
     .clockStep = 10403,
     .timeShift = 8,
     .pendingWritesSurviveRestart = true,
     .muteHoldsOutput = true},
    {.name = "Mmc5",
     .make = &Make<CMMC5>,
     .channels = 2,
     .channel0 = kMmc5Pulse1,
     .silenceChannel0 = {{0x5015, 0x00}},
     .allChannels = kMmc5AllChannels,
     .tone = kMmc5Pulse1,
     .hz = 440,
     .clockStep = 40,
     .timeShift = 0,
     .pendingWritesSurviveRestart = false},
    {.name = "N106",
     .make = &Make<CN106>,
     .channels = 8,
     .channel0 = kN106Channel0,
     .silenceChannel0 = {{0xF800, 0x47}, {0x4800, 0x00}},
     .allChannels = N106AllChannels(),
     .tone = kN106Channel0,
     .hz = 58.25,
     .clockStep = 10389,
     .timeShift = 8,
     .pendingWritesSurviveRestart = true},
    {.name = "Fme7",
     .make = &Make<CFME7>,
     .channels = 3,
     .channel0 = kFme7A,
     .silenceChannel0 = {{0xC000, 8}, {0xE000, 0}},
     .allChannels = kFme7AllChannels,
     .tone = kFme7A,
     .hz = 109.35,
     .clockStep = 649,
     .timeShift = 4,
     .pendingWritesSurviveRestart = true},
};

class ChipCommon : public ::testing::TestWithParam<ChipCase> {
protected:
    AnyRig MakeRig() { return AnyRig(GetParam().make); }
};

// --------------------------------------------------------------- timing

class ChipWriteTiming : public ::testing::TestWithParam<std::tuple<ChipCase, int>> {};

std::string TimingName(const ::testing::TestParamInfo<std::tuple<ChipCase, int>>& info) {
    return std::get<0>(info.param).name + "_sample" + std::to_string(std::get<1>(info.param));
}

// After EndBlock the device clock is the CPU time; sample n runs at that
// clock + n x step and applies the writes stamped before it.
TEST_P(ChipWriteTiming, WriteIsHeardAtTheFirstSampleWhoseClockPassesItsStamp) {
    const auto& [chip, sample] = GetParam();
    // The latest cycle whose stamp is still below the clock of `sample`; one
    // cycle later the write belongs to the sample after.
    const std::uint32_t units = static_cast<std::uint32_t>(sample) * chip.clockStep;
    const int latestCycle = static_cast<int>((units - 1) >> chip.timeShift);

    for (const int extra : {0, 1}) {
        AnyRig rig(chip.make);
        rig.Write(chip.channel0);
        rig.Samples(5000);  // the device clock runs far ahead of cycle 0
        const int blockStart = 100000;
        rig.machine.cycles = blockStart;
        rig->EndBlock();
        rig.WriteAt(blockStart + latestCycle + extra, chip.silenceChannel0);

        const auto out = rig.Samples(sample + 20);
        const auto firstSilent = std::find(out.begin(), out.end(), 0) - out.begin() + 1;
        EXPECT_EQ(firstSilent, sample + extra) << "cycle " << latestCycle + extra << " after the block start";
    }
}

INSTANTIATE_TEST_SUITE_P(Chips, ChipWriteTiming,
                         ::testing::Combine(::testing::ValuesIn(kChips), ::testing::Values(1, 1000)),
                         TimingName);

TEST_P(ChipCommon, WriteStampedExactlyAtTheClockWaitsForTheNextSample) {
    // 8 x 81 = 648 = 2 x 324 for the VRC6 and so on: pick, per chip, the
    // smallest cycle count that is a whole number of samples.
    const ChipCase& chip = GetParam();
    int samples = 1;
    while (((static_cast<std::uint32_t>(samples) * chip.clockStep) % (1u << chip.timeShift)) != 0) ++samples;
    const int cycle =
        static_cast<int>((static_cast<std::uint32_t>(samples) * chip.clockStep) >> chip.timeShift);

    auto rig = MakeRig();
    rig.Write(chip.channel0);
    rig.Samples(10);
    rig->EndBlock();  // clock back to cycle 0
    rig.WriteAt(cycle, chip.silenceChannel0);
    const auto out = rig.Samples(samples + 2);
    EXPECT_NE(out[static_cast<std::size_t>(samples) - 1], 0)
        << "stamp equal to the clock at sample " << samples;
    EXPECT_EQ(out[static_cast<std::size_t>(samples)], 0);
}

// A new song restarts the cycle count at 0 (and after 2^32 device units the
// stamps wrap): the writes still waiting at the next EndBlock are applied at
// once, except on the MMC5, which throws them away.
TEST_P(ChipCommon, EndBlockAfterTheCycleCountWentBackSettlesWaitingWrites) {
    const ChipCase& chip = GetParam();
    for (const bool wrapOfDeviceTime : {false, true}) {
        if (wrapOfDeviceTime && chip.timeShift == 0) continue;  // 2^32 cycles do not fit the cycle count
        SCOPED_TRACE(wrapOfDeviceTime ? "device time wrapped" : "cycle count restarted");
        const int wrapCycles = wrapOfDeviceTime ? (1 << (32 - chip.timeShift)) : 1000000;

        auto rig = MakeRig();
        rig.Write(chip.channel0);
        rig.Samples(10);
        rig.machine.cycles = wrapCycles - 100;
        rig->EndBlock();
        rig.WriteAt(wrapCycles - 90, chip.silenceChannel0);  // waits: no sample made yet
        rig.machine.cycles = wrapOfDeviceTime ? wrapCycles + 5 : 5;
        rig->EndBlock();

        const auto out = rig.Samples(2000);
        if (chip.pendingWritesSurviveRestart) {
            EXPECT_TRUE(AllZero(out));
        } else {
            EXPECT_EQ(std::count(out.begin(), out.end(), 0), 0);
        }
    }
}

// --------------------------------------------------------------- mute and meters

// The FDS holds its last output while muted instead (see its own tests).
class ChipMute : public ChipCommon {};

std::vector<ChipCase> ChipsThatMuteToSilence() {
    std::vector<ChipCase> chips;
    for (const ChipCase& chip : kChips) {
        if (!chip.muteHoldsOutput) chips.push_back(chip);
    }
    return chips;
}

TEST_P(ChipMute, MutingAChannelSilencesItAndOnlyIt) {
    const ChipCase& chip = GetParam();
    auto rig = MakeRig();
    rig.Write(chip.allChannels);
    rig.Samples(2000);
    for (int muted = 0; muted < chip.channels; ++muted) {
        SCOPED_TRACE("muted channel " + std::to_string(muted));
        rig->SetChannelEnabled(muted, false);
        for (int c = 0; c < chip.channels; ++c) rig->TakeLevel(c);  // start every meter afresh
        rig.Samples(8000);
        for (int c = 0; c < chip.channels; ++c) {
            if (c == muted) {
                EXPECT_EQ(rig->TakeLevel(c), 0);
            } else {
                EXPECT_GT(rig->TakeLevel(c), 0) << "channel " << c;
            }
        }
        rig->SetChannelEnabled(muted, true);
        rig.Samples(8000);
        EXPECT_GT(rig->TakeLevel(muted), 0);
    }
}

TEST_P(ChipCommon, MutingEveryChannelStopsTheChipAndOtherNumbersAreIgnored) {
    const ChipCase& chip = GetParam();
    auto rig = MakeRig();
    rig.Write(chip.allChannels);
    rig->SetChannelEnabled(-1, false);
    rig->SetChannelEnabled(chip.channels == 2 ? 3 : chip.channels, false);  // the MMC5's 2 is its PCM channel
    rig->SetChannelEnabled(12, false);
    const auto before = rig.Samples(4000);
    EXPECT_FALSE(AllZero(before));

    for (int c = 0; c < chip.channels; ++c) rig->SetChannelEnabled(c, false);
    const auto muted = rig.Samples(4000);
    const int expected = chip.muteHoldsOutput ? before.back() : 0;
    EXPECT_EQ(std::count(muted.begin(), muted.end(), expected), 4000);
}

TEST_P(ChipCommon, TakeLevelClearsThePeakAndOutOfRangeChannelsReadZero) {
    const ChipCase& chip = GetParam();
    auto rig = MakeRig();
    rig.Write(chip.channel0);
    rig.Samples(4000);
    EXPECT_GT(rig->TakeLevel(0), 0);
    EXPECT_EQ(rig->TakeLevel(0), 0);
    rig.Samples(4000);
    EXPECT_EQ(rig->TakeLevel(chip.channels), 0);
    EXPECT_EQ(rig->TakeLevel(-1), 0);
    EXPECT_EQ(rig->TakeLevel(8), 0);
}

TEST_P(ChipCommon, AddressesTheChipDoesNotServeReadZero) {
    auto rig = MakeRig();
    rig.Write(GetParam().allChannels);
    rig.Samples(10);
    for (const int address : {0x2000, 0x3FFF, 0x4016, 0x4017, 0x4100, 0x5100}) {
        EXPECT_EQ(rig->Read(address), 0) << std::hex << address;
    }
}

// --------------------------------------------------------------- sample rates

class ChipSampleRate : public ::testing::TestWithParam<std::tuple<ChipCase, int>> {};

std::string RateName(const ::testing::TestParamInfo<std::tuple<ChipCase, int>>& info) {
    return std::get<0>(info.param).name + "_" + std::to_string(std::get<1>(info.param));
}

TEST_P(ChipSampleRate, PitchDoesNotDependOnTheSampleRate) {
    const auto& [chip, rate] = GetParam();
    AnyRig rig(chip.make, rate);
    rig.Write(chip.tone);
    EXPECT_NEAR(MeasureHz(rig.Samples(3 * rate), rate), chip.hz, chip.hz * 0.01);
}

INSTANTIATE_TEST_SUITE_P(Chips, ChipSampleRate,
                         ::testing::Combine(::testing::ValuesIn(kChips),
                                            ::testing::Values(22050, 48000, 96000)),
                         RateName);

// The lowest rate the settings allow: slow, but every loop must still end.
TEST_P(ChipCommon, SixtySamplesASecondStillWork) {
    AnyRig rig(GetParam().make, 60);
    rig.Write(GetParam().allChannels);
    EXPECT_FALSE(AllZero(rig.Samples(600)));
}

INSTANTIATE_TEST_SUITE_P(Chips, ChipCommon, ::testing::ValuesIn(kChips), NameOf);
INSTANTIATE_TEST_SUITE_P(Chips, ChipMute, ::testing::ValuesIn(ChipsThatMuteToSilence()), NameOf);

}  // namespace
}  // namespace chip_test
