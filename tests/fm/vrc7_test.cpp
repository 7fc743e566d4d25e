#include "fm/vrc7.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "fm_test_helpers.h"
#include "support/fake_machine.h"

namespace {

using namespace fmtest;

constexpr std::uint32_t kClockStep = 10389;  // 458181632 / 44100, device time per sample

// A CVRC7 on a fake machine, created in an empty current directory so that
// no stray "vrc7.ill" is picked up.
class Vrc7Test : public testing::Test {
protected:
    void SetUp() override {
        previous_ = std::filesystem::current_path();
        std::filesystem::current_path(dir_.Path());
        Rebuild();
    }
    void TearDown() override { std::filesystem::current_path(previous_); }

    void Rebuild() {
        device.reset();
        device = std::make_unique<CVRC7>(DeviceContext{machine, *memory, registers, state, kRate});
    }
    // One register write through both ports.
    void Poke(int reg, int value) {
        device->Write(0x9010, reg);
        device->Write(0x9030, value);
    }
    void Samples(int count) {
        for (int i = 0; i < count; ++i) device->NextSample();
    }
    const FmSynth& Synth() const { return *device->Synth(); }
    // A sine at full level on `channel` (user instrument, volume 0).
    void PlaySine(int channel) {
        for (int reg = 0; reg < 8; ++reg) Poke(reg, kPureSine[reg]);
        Poke(0x30 + channel, 0x00);
        Poke(0x10 + channel, 0x20);
        Poke(0x20 + channel, 0x19);  // key on, block 4, fnum 0x120
    }

    ScratchDir dir_;
    std::filesystem::path previous_;
    FakeMachine machine;
    std::unique_ptr<MemoryImage> memory = std::make_unique<MemoryImage>();
    ApuRegisterFile registers{};
    SoundState state;
    std::unique_ptr<CVRC7> device;
};

TEST_F(Vrc7Test, DataBeforeAnySelectGoesToRegisterZero) {
    device->Write(0x9030, 0xAB);
    Samples(1);
    EXPECT_EQ(Synth().regs[0x00], 0xAB);
}

TEST_F(Vrc7Test, SelectPicksTheRegisterAndOnlyTheTwoPortsCount) {
    Poke(0x15, 0x42);
    device->Write(0x19030, 0x43);  // only the low 16 bits of the address count
    device->Write(0x9020, 0x11);
    device->Write(0x9011, 0x12);
    device->Write(0x8030, 0x13);
    Samples(1);
    EXPECT_EQ(Synth().regs[0x15], 0x43);
    EXPECT_EQ(std::count(Synth().regs.begin(), Synth().regs.end(), 0), FmSynth::kRegisterCount - 1);
}

TEST_F(Vrc7Test, RegistersOutsideTheVrc7AreDropped) {
    for (const int reg : {0x0E, 0x08, 0x16, 0x26, 0x2F, 0x36, 0x3F, 0x40, 0xFF}) Poke(reg, 0x3F);
    Samples(1);
    EXPECT_TRUE(std::all_of(Synth().regs.begin(), Synth().regs.end(), [](std::uint8_t r) { return r == 0; }));
}

struct TimingCase {
    int cycles;        // CPU time of the write
    int appliedAfter;  // samples until it has been applied
};

class Vrc7Timing : public Vrc7Test, public testing::WithParamInterface<TimingCase> {};

TEST_P(Vrc7Timing, WriteWaitsUntilTheSampleClockPassesItsStamp) {
    machine.cycles = GetParam().cycles;
    Poke(0x12, 0x77);
    Samples(GetParam().appliedAfter - 1);
    EXPECT_EQ(Synth().regs[0x12], 0);
    Samples(1);
    EXPECT_EQ(Synth().regs[0x12], 0x77);
}

INSTANTIATE_TEST_SUITE_P(
    Stamps, Vrc7Timing,
    testing::Values(TimingCase{0, 1}, TimingCase{40, 1},  // 40 << 8 is below one step
                    TimingCase{41, 2}, TimingCase{static_cast<int>(kClockStep), 257},  // equal at 256: waits
                    TimingCase{29780, 734}));

TEST_F(Vrc7Test, EndBlockMovesTheClockToTheCpu) {
    machine.cycles = 1000;
    device->EndBlock();
    machine.cycles = 1041;  // 41 cycles later: more than one sample step
    Poke(0x11, 0x55);
    Samples(1);
    EXPECT_EQ(Synth().regs[0x11], 0);
    Samples(1);
    EXPECT_EQ(Synth().regs[0x11], 0x55);
}

TEST_F(Vrc7Test, EndBlockAfterTheCycleCountRestartsAppliesEverythingQueued) {
    machine.cycles = 100000;
    device->EndBlock();
    Poke(0x13, 0x21);
    Poke(0x14, 0x22);
    machine.cycles = 50;  // a new song restarted the CPU's count
    device->EndBlock();
    EXPECT_EQ(Synth().regs[0x13], 0x21);
    EXPECT_EQ(Synth().regs[0x14], 0x22);
}

TEST_F(Vrc7Test, TheWriteBeyondThreeThousandPendingIsLost) {
    device->Write(0x9010, 0x10);
    for (int i = 1; i < CVRC7::kQueueCapacity; ++i) device->Write(0x9030, i & 0x7F);
    device->Write(0x9030, 0xEE);  // the 3001st
    Samples(1);                   // everything is due: stamp 0
    EXPECT_EQ(Synth().regs[0x10], (CVRC7::kQueueCapacity - 1) & 0x7F);

    for (int i = 0; i < CVRC7::kQueueCapacity; ++i) device->Write(0x9030, 1);
    device->Write(0x9030, 0xEE);
    device->NextSample();  // consumes all of them, so the next write fits again
    device->Write(0x9030, 0xEF);
    Samples(1);
    EXPECT_EQ(Synth().regs[0x10], 0xEF);
}

TEST_F(Vrc7Test, ResetEmptiesTheQueueButLeavesTheSynthPlaying) {
    PlaySine(0);
    Samples(100);
    Poke(0x30, 0x0F);  // would turn channel 0 right down
    machine.cycles = 5000;
    device->Reset();
    Samples(100);
    EXPECT_EQ(device->TakeLevel(0), 255);
    EXPECT_EQ(Synth().regs[0x30], 0x00);
}

TEST_F(Vrc7Test, LatchSurvivesReset) {
    Poke(0x15, 0x01);
    Samples(1);
    device->Reset();
    device->Write(0x9030, 0x07);  // no new select
    Samples(1);
    EXPECT_EQ(Synth().regs[0x15], 0x07);
}

TEST_F(Vrc7Test, DisabledChannelCannotKeyOn) {
    device->SetChannelEnabled(2, false);
    Poke(0x32, 0x10);
    Poke(0x22, 0x1A);
    Samples(500);
    EXPECT_EQ(Synth().regs[0x22], 0x0A);  // key bit dropped, block kept
    EXPECT_EQ(device->TakeLevel(2), 2);

    device->SetChannelEnabled(2, true);
    Poke(0x22, 0x1A);
    Samples(500);
    EXPECT_EQ(device->TakeLevel(2), 255);
}

TEST_F(Vrc7Test, MutingKeysOffOnlyAtTheNextKeyWrite) {
    PlaySine(1);
    Samples(100);
    device->SetChannelEnabled(1, false);
    Samples(100);
    EXPECT_EQ(device->TakeLevel(1), 255);
    Poke(0x21, 0x19);  // the same key-on byte
    Samples(1);
    EXPECT_EQ(Synth().channels[1].carrier.envState, FmEnvelope::Release);
}

TEST_F(Vrc7Test, ChannelNumbersOutsideZeroToFiveAreIgnored) {
    device->SetChannelEnabled(6, false);
    device->SetChannelEnabled(-1, false);
    for (int channel = 0; channel < 6; ++channel) {
        PlaySine(channel);
        Samples(10);
        EXPECT_EQ(device->TakeLevel(channel), 255) << channel;
    }
    EXPECT_EQ(device->TakeLevel(6), 0);
    EXPECT_EQ(device->TakeLevel(-1), 0);
}

TEST_F(Vrc7Test, TakeLevelReadsTheCarrierWithoutClearing) {
    Samples(1);
    EXPECT_EQ(device->TakeLevel(0), 2);  // silent is 2, not 0
    PlaySine(0);
    Poke(0x30, 0x04);  // volume 4: 12 dB, 32 steps
    Samples(10);
    EXPECT_EQ(device->TakeLevel(0), 255 - ((32 * 255) >> 7));
    EXPECT_EQ(device->TakeLevel(0), 255 - ((32 * 255) >> 7));
}

TEST_F(Vrc7Test, SamplesAreTwiceTheSynthSaturated) {
    FmSynthPtr reference = FmCreate(FmBuildTables(CVRC7::kChipClock, kRate));
    FmLoadInstrumentSet(*reference, {});
    SetUserInstrument(*reference, kPureSine);
    for (int channel = 0; channel < 6; ++channel) {
        PlaySine(channel);
        FmWrite(*reference, 0x30 + channel, 0x00);
        FmWrite(*reference, 0x10 + channel, 0x20);
        FmWrite(*reference, 0x20 + channel, 0x19);
    }
    int highest = 0;
    for (int i = 0; i < 2000; ++i) {
        const int expected = std::clamp(2 * FmNextSample(*reference), -32768, 32767);
        const int got = device->NextSample();
        ASSERT_EQ(got, expected) << i;
        highest = std::max(highest, got);
    }
    EXPECT_EQ(highest, 32767);  // six channels in phase reach the limit
}

TEST_F(Vrc7Test, InstrumentFileIsTakenFromTheCurrentDirectory) {
    // Row 1 rewritten with a carrier that never attacks (ar 0).
    std::vector<std::uint8_t> set(kFmSetSize, 0);
    for (std::size_t i = 0; i < kVrc7Instruments.size(); ++i) {
        std::copy(kVrc7Instruments[i].begin(), kVrc7Instruments[i].end(),
                  set.begin() + static_cast<std::ptrdiff_t>(i * kFmRowSize));
    }
    set[kFmRowSize + 5] = 0x0F;
    WriteFile("vrc7.ill", set);

    Poke(0x30, 0x10);
    Poke(0x20, 0x19);
    Samples(2000);
    EXPECT_EQ(device->TakeLevel(0), 255);  // built in: loaded before the file existed

    Rebuild();
    Poke(0x30, 0x10);
    Poke(0x20, 0x19);
    Samples(2000);
    EXPECT_EQ(device->TakeLevel(0), 2);
}

TEST_F(Vrc7Test, ReadAnswersZero) {
    PlaySine(0);
    Samples(1);
    EXPECT_EQ(device->Read(0x9010), 0);
    EXPECT_EQ(device->Read(0x9030), 0);
}

}  // namespace

// Register selects written long before their data, and selects overwritten
// before any data: a block render must send every data byte to the register
// the one-sample-at-a-time render sends it to.
TEST_F(Vrc7Test, BlocksKeepEachDataByteWithItsSelect) {
    struct Access {
        int cycle;
        int address;
        int value;
    };
    const std::vector<Access> accesses{
        {10, 0x9010, 0x00},    {20, 0x9030, 0x21},    {30, 0x9010, 0x01},   {900, 0x9030, 0x21},
        {950, 0x9010, 0x02},   {960, 0x9010, 0x05},   {2000, 0x9030, 0xF0}, {2100, 0x9010, 0x06},
        {4000, 0x9030, 0x0F},  {4010, 0x9010, 0x10},  {4020, 0x9010, 0x30}, {6000, 0x9030, 0x00},
        {6010, 0x9010, 0x10},  {8000, 0x9030, 0x80},  {8200, 0x9010, 0x20}, {12000, 0x9030, 0x19},
        {12100, 0x9010, 0x33}, {20000, 0x9010, 0x30}, {25000, 0x9030, 0x07}};
    CVRC7 block(DeviceContext{machine, *memory, registers, state, kRate});
    for (const Access& access : accesses) {
        machine.cycles = access.cycle;
        device->Write(access.address, access.value);
        block.Write(access.address, access.value);
    }
    machine.cycles = 29781;
    device->EndFrame();
    block.EndFrame();
    std::vector<std::int16_t> expected(700);
    for (auto& sample : expected) sample = device->NextSample();
    std::vector<std::int16_t> actual(700);
    block.NextSamples(actual.data(), 700);
    EXPECT_EQ(actual, expected);
    EXPECT_EQ(block.Synth()->regs, Synth().regs);
    EXPECT_EQ(Synth().regs[0x30], 0x07);
    EXPECT_EQ(Synth().regs[0x20], 0x19);
    EXPECT_EQ(Synth().regs[0x33], 0x00);
    EXPECT_NE(std::count(expected.begin(), expected.end(), expected[0]), 700);  // it sounds
}
