#include "sound/apu.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "sound/apu_meter.h"
#include "sound/apu_noise_table.h"
#include "support/fake_machine.h"
#include "support/pitch.h"

namespace {

constexpr int kRate = 44100;

using Writes = std::vector<std::pair<int, int>>;

// A CAPU together with everything the player would build it on.
struct ApuRig {
    explicit ApuRig(int sampleRate = kRate) : rate(sampleRate) { Rebuild(); }

    // A new device on the same machine, memory, registers and state.
    void Rebuild() {
        apu.reset();
        apu = std::make_unique<CAPU>(DeviceContext{machine, memory, registers, state, rate});
    }
    void Write(const Writes& writes) {
        for (const auto& [address, value] : writes) apu->Write(address, value);
    }
    std::vector<int> Samples(int count) {
        std::vector<int> out(static_cast<std::size_t>(count));
        for (auto& sample : out) sample = apu->NextSample();
        return out;
    }
    // Mutes every channel but one.
    void Solo(int channel) {
        for (int c = 0; c < CAPU::kChannelCount; ++c) apu->SetChannelEnabled(c, c == channel);
    }

    int rate;
    FakeMachine machine;
    MemoryImage memory;
    ApuRegisterFile registers{};
    SoundState state;
    std::unique_ptr<CAPU> apu;
};

int MaxOf(const std::vector<int>& samples) {
    return *std::max_element(samples.begin(), samples.end());
}
int MinOf(const std::vector<int>& samples) {
    return *std::min_element(samples.begin(), samples.end());
}

int MaxAbs(const std::vector<int>& samples, std::size_t from = 0) {
    int peak = 0;
    for (std::size_t i = from; i < samples.size(); ++i) peak = std::max(peak, std::abs(samples[i]));
    return peak;
}

// Pulse 1 at period 253 ($4002 = $FD), 50 % duty, constant volume 15, length halted.
const Writes kPulse1A440 = {{0x4015, 0x01}, {0x4000, 0xBF}, {0x4002, 0xFD}, {0x4003, 0x00}};
// Triangle at period 253, linear counter halted at 127.
const Writes kTriangleA220 = {{0x4015, 0x04}, {0x4008, 0xFF}, {0x400A, 0xFD}, {0x400B, 0x00}};
// Noise at constant volume 15, length halted.
Writes Noise(int period) {
    return {{0x4015, 0x08}, {0x400C, 0x3F}, {0x400E, period}, {0x400F, 0x00}};
}

// ---------------------------------------------------------------- timing

struct WriteTimingCase {
    int cycle;
    int firstAffectedSample;  // 1-based, counted from the block start
};

class ApuWriteTiming : public ::testing::TestWithParam<WriteTimingCase> {};

// Each sample moves the channel clocks by 458772480 / 44100 = 10403 device
// units (1/256 cycle): a write at cycle c lands on the first sample n with
// n * 10403 > c * 256. The two cycles sit just after 1000 * 10402 and just
// after 1000 * 10403, so a step one off either way moves one of them.
TEST_P(ApuWriteTiming, WriteLandsOnFirstSampleWhoseClockPassesIt) {
    ApuRig rig;
    rig.Write(kPulse1A440);
    rig.Samples(1);
    rig.apu->EndBlock();  // clocks back to cycle 0

    rig.machine.cycles = GetParam().cycle;
    rig.Write({{0x4015, 0x00}});
    const auto samples = rig.Samples(GetParam().firstAffectedSample + 10);

    const auto firstSilent = std::find(samples.begin(), samples.end(), 0) - samples.begin() + 1;
    EXPECT_EQ(firstSilent, GetParam().firstAffectedSample);
}

INSTANTIATE_TEST_SUITE_P(ClockStep, ApuWriteTiming,
                         ::testing::Values(WriteTimingCase{40633, 1000},    // 10402048
                                           WriteTimingCase{40637, 1001}));  // 10403072

// Stamps wrap every 2^24 cycles: an event the block left waiting when the
// clock wrapped must still land on the next block's first sample.
TEST(ApuBlocks, EventsTheBlockDidNotReachLandOnTheNextBlocksFirstSample) {
    ApuRig rig;
    rig.Write(kPulse1A440);
    rig.Samples(1);
    rig.machine.cycles = 0x00FFFFF0;
    rig.apu->EndBlock();

    rig.machine.cycles = 0x00FFFFFF;
    rig.Write({{0x4015, 0x00}});
    const auto block = rig.Samples(500);
    EXPECT_EQ(std::count(block.begin(), block.end(), 0), 0) << "the write was not reached";

    rig.machine.cycles = 0x01000000 + 1000;
    rig.apu->EndBlock();
    EXPECT_EQ(rig.apu->NextSample(), 0);
}

TEST(ApuBlocks, FullQueueLosesTheWriteForThatChannelOnly) {
    ApuRig rig;
    rig.Samples(1);  // applies the device's own reset writes

    for (int i = 0; i < 2999; ++i) rig.Write({{0x4002, 0x01}});
    rig.Write({{0x4002, 0x02}});  // the 3000th fills pulse 1's queue
    rig.Write({{0x4002, 0x03}});  // lost for pulse 1
    rig.Write({{0x400A, 0x77}, {0x4015, 0x03}, {0x4003, 0x08}});

    EXPECT_EQ(rig.apu->Read(0x4002), 0x03) << "the mirror keeps every write";
    EXPECT_EQ(rig.apu->Read(0x4015) & 0x01, 0x01) << "the status sees lost writes too";

    rig.Samples(1);
    const ApuSynthState& synth = rig.state.apuSynth;
    EXPECT_EQ(synth.pulse[0].timerLow, 0x02);
    EXPECT_FALSE(synth.pulse[0].enabled);
    EXPECT_EQ(synth.pulse[0].length, 0);
    EXPECT_TRUE(synth.pulse[1].enabled);
    EXPECT_EQ(synth.triangle.timerLow, 0x77);
}

// ---------------------------------------------------------------- pulse

TEST(ApuPulse, HalfDutyAtVolume15SwingsBetweenPlusAndMinus1920) {
    ApuRig rig;
    rig.Write(kPulse1A440);
    const auto samples = rig.Samples(kRate);

    const auto high = std::count(samples.begin(), samples.end(), 1920);
    const auto low = std::count(samples.begin(), samples.end(), -1920);
    EXPECT_EQ(high + low, kRate);
    EXPECT_NEAR(static_cast<double>(high) / kRate, 0.5, 0.01);
}

struct PitchCase {
    std::string name;
    Writes writes;
    double hz;
};

class ApuPitch : public ::testing::TestWithParam<PitchCase> {};

// Period 253: pulse 894886 / 254 = 3523 steps a second, 8 per cycle
// (440.4 Hz); triangle 11186078 / 254 / 200 = 220 cycles a second.
TEST_P(ApuPitch, Period253SoundsAtTheExpectedPitch) {
    ApuRig rig;
    rig.Write(GetParam().writes);
    EXPECT_NEAR(MeasureHz(rig.Samples(8 * kRate), kRate), GetParam().hz, 0.5);
}

INSTANTIATE_TEST_SUITE_P(
    A440, ApuPitch,
    ::testing::Values(PitchCase{"pulse1", kPulse1A440, 440.0},
                      PitchCase{
                          "pulse2", {{0x4015, 0x02}, {0x4004, 0xBF}, {0x4006, 0xFD}, {0x4007, 0x00}}, 440.0},
                      PitchCase{"triangle", kTriangleA220, 220.0}),
    [](const auto& caseInfo) { return caseInfo.param.name; });

class ApuDuty : public ::testing::TestWithParam<std::pair<int, double>> {};

TEST_P(ApuDuty, DutyBitsSetTheHighShare) {
    const auto [dutyBits, highShare] = GetParam();
    ApuRig rig;
    rig.Write({{0x4015, 0x01}, {0x4000, (dutyBits << 6) | 0x3F}, {0x4002, 0xFD}, {0x4003, 0x00}});
    const auto samples = rig.Samples(kRate);
    const auto high = std::count_if(samples.begin(), samples.end(), [](int s) { return s > 0; });
    EXPECT_NEAR(static_cast<double>(high) / kRate, highShare, 0.01);
}

INSTANTIATE_TEST_SUITE_P(DutyTable, ApuDuty,
                         ::testing::Values(std::pair{0, 0.125}, std::pair{1, 0.25}, std::pair{2, 0.5},
                                           std::pair{3, 0.75}));

struct RangeCase {
    int period;
    int sweep;
    bool sounds;
};

class ApuPulseRange : public ::testing::TestWithParam<RangeCase> {};

TEST_P(ApuPulseRange, PeriodsOutsideTheRangeAreSilent) {
    const auto [period, sweep, sounds] = GetParam();
    ApuRig rig;
    rig.Write(
        {{0x4015, 0x01}, {0x4000, 0xBF}, {0x4001, sweep}, {0x4002, period & 0xFF}, {0x4003, period >> 8}});
    EXPECT_EQ(MaxAbs(rig.Samples(2000)), sounds ? 1920 : 0);
}

INSTANTIATE_TEST_SUITE_P(Periods, ApuPulseRange,
                         ::testing::Values(RangeCase{7, 0x00, false}, RangeCase{8, 0x00, true},
                                           RangeCase{1024, 0x00, true}, RangeCase{1025, 0x00, false},
                                           RangeCase{1100, 0x00, false}, RangeCase{1100, 0x08, true}));

class ApuSweep : public ::testing::TestWithParam<std::pair<int, int>> {};

// Sweep $89: enabled, divider period 0, negate, shift 1. Pulse 1 subtracts
// one more than pulse 2.
TEST_P(ApuSweep, NegatedSweepOfPeriod256) {
    const auto [pulse, expected] = GetParam();
    const int base = 0x4000 + 4 * pulse;
    ApuRig rig;
    rig.Write({{0x4015, 0x03}, {base, 0xBF}, {base + 1, 0x89}, {base + 2, 0x00}, {base + 3, 0x01}});
    rig.Samples(1);
    ASSERT_EQ(rig.apu->PulsePeriod(pulse), 256);

    for (int i = 0; i < kRate / 60 && rig.apu->PulsePeriod(pulse) == 256; ++i) rig.Samples(1);
    EXPECT_EQ(rig.apu->PulsePeriod(pulse), expected);
}

INSTANTIATE_TEST_SUITE_P(OnesVersusTwosComplement, ApuSweep,
                         ::testing::Values(std::pair{0, 127}, std::pair{1, 128}));

class ApuEnvelope : public ::testing::TestWithParam<std::pair<int, int>> {};

// Envelope period 0 decays one step per 1/240 s: silent after about 1/16 s
// unless bit 5 loops it back to full volume.
TEST_P(ApuEnvelope, DecaysToSilenceOrLoops) {
    const auto [control, lateMax] = GetParam();
    ApuRig rig;
    rig.Write({{0x4015, 0x01}, {0x4000, control}, {0x4002, 0xFD}, {0x4003, 0x08}});
    const auto samples = rig.Samples(6000);
    EXPECT_EQ(MaxAbs({samples.begin(), samples.begin() + 100}), 1920);
    EXPECT_EQ(MaxAbs(samples, 3000), lateMax);
}

INSTANTIATE_TEST_SUITE_P(Loop, ApuEnvelope, ::testing::Values(std::pair{0x80, 0}, std::pair{0xA0, 1920}));

struct LengthCase {
    std::string name;
    Writes before;  // $4017 writes ahead of starting the note
    int timerHigh;  // $4003: the length index sits in bits 3-7
    int soundingSamples;
};

class ApuLength : public ::testing::TestWithParam<LengthCase> {};

// 735 samples per 1/60 s frame at 60 Hz; in five-step mode the first clock
// still comes at 60 Hz, then 48 Hz (918.75 samples). Only $4017 changes the
// mode: the $4015 write that follows it does not.
TEST_P(ApuLength, NoteLastsItsLengthInSequencerClocks) {
    ApuRig rig;
    rig.Write(GetParam().before);
    rig.Write({{0x4015, 0x0F}, {0x4000, 0x9F}, {0x4002, 0xFD}, {0x4003, GetParam().timerHigh}});
    const auto samples = rig.Samples(100000);
    const auto sounding = std::find(samples.begin(), samples.end(), 0) - samples.begin();
    EXPECT_NEAR(static_cast<double>(sounding), GetParam().soundingSamples, 3);
}

INSTANTIATE_TEST_SUITE_P(
    Frames, ApuLength,
    ::testing::Values(LengthCase{"ten_frames", {}, 0x10, 7350},
                      LengthCase{"index1_is_127_frames", {}, 0x08, 127 * 735},
                      LengthCase{"five_step", {{0x4017, 0x80}}, 0x10, 735 + 8269},
                      LengthCase{"five_step_then_four", {{0x4017, 0x80}, {0x4017, 0x00}}, 0x10, 7350}),
    [](const auto& caseInfo) { return caseInfo.param.name; });

// ---------------------------------------------------------------- triangle

TEST(ApuTriangle, HoldsItsLastLevelWhenStoppedWhilePulsesDropToZero) {
    ApuRig rig;
    rig.Write(kTriangleA220);
    const int last = rig.Samples(1010).back();
    ASSERT_NE(last, 0);

    rig.Write({{0x4015, 0x00}});
    for (int sample : rig.Samples(2000)) ASSERT_EQ(sample, last);

    ApuRig pulse;
    pulse.Write(kPulse1A440);
    pulse.Samples(100);
    pulse.Write({{0x4015, 0x00}});
    EXPECT_EQ(MaxAbs(pulse.Samples(100)), 0);
}

class ApuTriangleModulation : public ::testing::TestWithParam<std::pair<int, int>> {};

// The DPCM level, even with DPCM muted, scales the triangle by
// (level / 4 + 16384) / 16384: $40 (8192) gives an eighth more.
TEST_P(ApuTriangleModulation, DpcmLevelRaisesTheTriangle) {
    const auto [dpcmLevel, peak] = GetParam();
    ApuRig rig;
    rig.apu->SetChannelEnabled(4, false);
    rig.Write(kTriangleA220);
    rig.Write({{0x4011, dpcmLevel}});
    const auto samples = rig.Samples(2000);
    EXPECT_EQ(MaxOf(samples), peak);
    EXPECT_EQ(MinOf(samples), -peak);
}

INSTANTIATE_TEST_SUITE_P(Levels, ApuTriangleModulation,
                         ::testing::Values(std::pair{0x00, 2048}, std::pair{0x40, 2304},
                                           std::pair{0x7F, 2556}));

// ---------------------------------------------------------------- noise

TEST(ApuNoise, TableIsTheSameOnEveryBuild) {
    const apu::NoiseTable table = apu::BuildNoiseTable();
    EXPECT_EQ(table[0], -1058);
    EXPECT_EQ(table[1], 98);
    EXPECT_EQ(table[2], 193);
    EXPECT_EQ(table[3], -905);
    EXPECT_EQ(*std::max_element(table.begin(), table.end()), 2048);
    EXPECT_EQ(*std::min_element(table.begin(), table.end()), -2048);
}

class ApuNoiseRepeat : public ::testing::TestWithParam<std::pair<int, int>> {};

// At a sample rate equal to the step rate every sample is one table step.
TEST_P(ApuNoiseRepeat, ModeBitSetsTheRepeatLength) {
    const auto [period, repeat] = GetParam();
    ApuRig rig(447443);  // the step rate of period index 0
    rig.Write(Noise(period));
    const auto samples = rig.Samples(apu::kNoiseTableSize + 200);

    for (std::size_t i = 0; i + repeat < samples.size(); ++i) {
        ASSERT_EQ(samples[i], samples[i + repeat]) << "step " << i;
    }
    bool repeatsAt93 = true;
    for (std::size_t i = 0; i + 93 < samples.size(); ++i) repeatsAt93 &= samples[i] == samples[i + 93];
    EXPECT_EQ(repeatsAt93, repeat == 93);
}

INSTANTIATE_TEST_SUITE_P(ShortAndLong, ApuNoiseRepeat,
                         ::testing::Values(std::pair{0x80, 93}, std::pair{0x00, 32760}));

TEST(ApuNoise, SlowestPeriodSteps875TimesASecond) {
    ApuRig rig;
    rig.Write(Noise(0x0F));
    rig.Samples(kRate);
    EXPECT_EQ(rig.state.apuSynth.noise.position, 875);
}

// ---------------------------------------------------------------- DPCM

TEST(ApuDpcm, DirectLoadSetsTheLevel) {
    ApuRig rig;
    rig.Solo(4);
    rig.Write({{0x4011, 0x40}});
    for (int sample : rig.Samples(100)) ASSERT_EQ(sample, 8192);
}

// $4013 = 1: 136 bits remaining, and the bit that takes them below 0 still
// plays. From idle the first 8 are the zero bits left in the current byte;
// the rest come from $C000, filled with $55 (alternating, low bit first).
TEST(ApuDpcm, SampleOfLength1Plays137Bits) {
    ApuRig rig;
    for (int a = 0xC000; a < 0xC100; ++a) rig.memory[static_cast<std::uint16_t>(a)] = 0x55;
    rig.Solo(4);
    rig.Write({{0x4011, 0x40}, {0x4010, 0x0F}, {0x4013, 0x01}, {0x4015, 0x10}});

    std::vector<int> levels;  // the level after each bit
    int previous = 8192;
    for (int sample : rig.Samples(2000)) {
        if (sample != previous) levels.push_back(sample);
        previous = sample;
    }
    ASSERT_EQ(levels.size(), 137u);
    EXPECT_EQ(levels[7], 8192 - 8 * 256);
    EXPECT_EQ(levels[8], levels[7] + 256);
    EXPECT_EQ(levels.back(), 6400);
}

// $4012 = $FF starts at $FFC0; after $FFFF the sample continues at $C000.
TEST(ApuDpcm, SampleRunningPastFFFFContinuesAtC000) {
    ApuRig rig;
    for (int a = 0xFFC0; a <= 0xFFFF; ++a) rig.memory[static_cast<std::uint16_t>(a)] = 0xFF;
    rig.memory[0x0000] = 0xFF;  // where a plain 16-bit wrap would land
    rig.Solo(4);
    // $4013 = 4: 521 bits: 8 idle bits, 512 rising bits from $FFC0-$FFFF, one from $C000.
    rig.Write({{0x4011, 0x00}, {0x4010, 0x0F}, {0x4012, 0xFF}, {0x4013, 0x04}, {0x4015, 0x10}});
    const auto samples = rig.Samples(1000);
    EXPECT_EQ(MaxOf(samples), 16383);
    EXPECT_EQ(samples.back(), 16383 - 256);
}

TEST(ApuDpcm, MutedChannelIsSilentButKeepsModulatingTheTriangle) {
    ApuRig rig;
    rig.Write(kTriangleA220);
    rig.Write({{0x4011, 0x40}});
    EXPECT_EQ(MaxOf(rig.Samples(1000)), 2304 + 8192);

    rig.apu->SetChannelEnabled(4, false);
    EXPECT_EQ(MaxOf(rig.Samples(1000)), 2304);
}

// ---------------------------------------------------------------- status and registers

struct StatusCase {
    std::string name;
    Writes writes;
    int status;
};

class ApuStatusRead : public ::testing::TestWithParam<StatusCase> {};

TEST_P(ApuStatusRead, ReflectsWritesAtOnce) {
    ApuRig rig;
    rig.Write(GetParam().writes);
    EXPECT_EQ(rig.apu->Read(0x4015), GetParam().status);
}

INSTANTIATE_TEST_SUITE_P(
    Bits, ApuStatusRead,
    ::testing::Values(StatusCase{"after_reset", {}, 0x00},
                      StatusCase{"pulse1", {{0x4015, 0x01}, {0x4003, 0x08}}, 0x01},
                      StatusCase{"pulse1_disabled", {{0x4003, 0x08}}, 0x00},
                      StatusCase{"pulse2", {{0x4015, 0x02}, {0x4007, 0x08}}, 0x02},
                      StatusCase{"triangle", {{0x4015, 0x04}, {0x4008, 0x01}, {0x400B, 0x08}}, 0x04},
                      StatusCase{
                          "triangle_no_linear", {{0x4015, 0x04}, {0x4008, 0x00}, {0x400B, 0x08}}, 0x00},
                      StatusCase{"noise", {{0x4015, 0x08}, {0x400F, 0x08}}, 0x08},
                      StatusCase{"dpcm", {{0x4015, 0x10}}, 0x10}),
    [](const auto& caseInfo) { return caseInfo.param.name; });

TEST(ApuStatus, LengthOf127FramesClearsOnThe127thEndFrame) {
    ApuRig rig;
    rig.Write({{0x4015, 0x01}, {0x4003, 0x08}});
    for (int frame = 0; frame < 126; ++frame) rig.apu->EndFrame();
    EXPECT_EQ(rig.apu->Read(0x4015) & 0x01, 0x01);
    rig.apu->EndFrame();
    EXPECT_EQ(rig.apu->Read(0x4015) & 0x01, 0x00);
}

TEST(ApuStatus, DmcTimerRaisesTheInterruptAtTheEndOfTheSample) {
    ApuRig rig;
    rig.Write({{0x4010, 0x8F}, {0x4013, 0x00}, {0x4015, 0x10}});  // interrupt on, 8 bits
    // 33144 bits a second clocked 15720 times a second: 8 bits take 4 calls.
    int calls = 1;
    while (!rig.apu->ClockDmc(0) && calls < 100) ++calls;
    EXPECT_EQ(calls, 4);
    EXPECT_EQ(rig.apu->Read(0x4015), 0x80) << "interrupt set, no longer active";
    EXPECT_FALSE(rig.apu->ClockDmc(0));

    rig.Write({{0x4015, 0x00}});
    EXPECT_EQ(rig.apu->Read(0x4015), 0x00);
}

TEST(ApuRegisters, ReadGivesTheLastValueWrittenUntilReset) {
    ApuRig rig;
    rig.Write({{0x4000, 0xBF}, {0x4013, 0x21}});
    EXPECT_EQ(rig.apu->Read(0x4000), 0xBF);
    EXPECT_EQ(rig.apu->Read(0x4013), 0x21);
    EXPECT_EQ(rig.registers[0], 0xBF) << "the mirror is the player's block";

    rig.apu->Reset();
    EXPECT_EQ(rig.apu->Read(0x4000), 0x00);
    EXPECT_EQ(rig.apu->Read(0x4013), 0x00);
}

// ---------------------------------------------------------------- meters and mixing

TEST(ApuMeter, PeaksScaleToTheMeter) {
    EXPECT_EQ(apu::PulseNoiseMeter(2048), 255);
    EXPECT_EQ(apu::PulseNoiseMeter(1920), 239);
    EXPECT_EQ(apu::PulseNoiseMeter(0), 0);
    EXPECT_EQ(apu::TriangleMeter(1), 255);
    EXPECT_EQ(apu::TriangleMeter(0), 0);
    EXPECT_EQ(apu::DpcmMeter(16383, true), 256);
    EXPECT_EQ(apu::DpcmMeter(16383, false), 0);
}

TEST(ApuMeter, TakeLevelReadsThePeakOnce) {
    ApuRig rig;
    rig.Write(kPulse1A440);
    rig.Samples(100);
    EXPECT_EQ(rig.apu->TakeLevel(0), 1920 * 255 / 2048);
    EXPECT_EQ(rig.apu->TakeLevel(0), 0);
    EXPECT_EQ(rig.apu->TakeLevel(1), 0);
    EXPECT_EQ(rig.apu->TakeLevel(5), 0);
}

TEST(ApuMeter, FullDpcmLevelReads256WhileActive) {
    ApuRig rig;
    for (int a = 0xC000; a < 0xC100; ++a) rig.memory[static_cast<std::uint16_t>(a)] = 0xFF;
    rig.Write({{0x4011, 0x7F}, {0x4010, 0x0F}, {0x4013, 0x01}, {0x4015, 0x10}});
    rig.Samples(300);
    EXPECT_EQ(rig.apu->TakeLevel(4), 256);
}

TEST(ApuMixing, RenderMakesTheSameSamplesWithoutTouchingPeaks) {
    const Writes chord = {{0x4015, 0x0F}, {0x4000, 0xBF}, {0x4002, 0xFD}, {0x4003, 0x00},
                          {0x4008, 0xFF}, {0x400A, 0x40}, {0x400B, 0x01}, {0x400C, 0x3F},
                          {0x400E, 0x04}, {0x400F, 0x00}, {0x4011, 0x30}};
    ApuRig sampled;
    ApuRig rendered;
    sampled.Write(chord);
    rendered.Write(chord);

    std::vector<std::int16_t> out(4000);
    EXPECT_EQ(rendered.apu->Render(out.data(), 4000), 4000);
    const auto expected = sampled.Samples(4000);
    EXPECT_TRUE(std::equal(out.begin(), out.end(), expected.begin()));
    for (int channel = 0; channel < CAPU::kChannelCount; ++channel) {
        EXPECT_EQ(rendered.apu->TakeLevel(channel), 0) << "channel " << channel;
    }
}

TEST(ApuMixing, ChannelNumbersBeyondTheApuChangeNothing) {
    const Writes chord = {{0x4015, 0x0F}, {0x4004, 0xBF}, {0x4006, 0xFD}, {0x4007, 0x00}, {0x4008, 0xFF},
                          {0x400A, 0x40}, {0x400B, 0x01}, {0x400C, 0x3F}, {0x400E, 0x04}, {0x400F, 0x00}};
    ApuRig plain;
    ApuRig poked;
    plain.Write(chord);
    poked.Write(chord);
    poked.apu->SetChannelEnabled(6, false);
    poked.apu->SetChannelEnabled(5, false);
    EXPECT_EQ(poked.Samples(3000), plain.Samples(3000));
}

// ---------------------------------------------------------------- long-lived state

class ApuLongLivedState : public ::testing::TestWithParam<bool> {};

// Reset and a new device both start with zero writes, which stop every
// channel; the triangle keeps holding the level it had reached.
TEST_P(ApuLongLivedState, TriangleLevelSurvives) {
    const bool newDevice = GetParam();
    ApuRig rig;
    rig.Write(kTriangleA220);
    const int last = rig.Samples(1010).back();
    ASSERT_NE(last, 0);
    const int position = rig.state.apuSynth.triangle.position;

    if (newDevice) {
        rig.Rebuild();
    } else {
        rig.apu->Reset();
    }
    for (int sample : rig.Samples(100)) ASSERT_EQ(sample, last);
    EXPECT_EQ(rig.state.apuSynth.triangle.position, position);
}

INSTANTIATE_TEST_SUITE_P(NewDeviceOrReset, ApuLongLivedState, ::testing::Bool());

}  // namespace
