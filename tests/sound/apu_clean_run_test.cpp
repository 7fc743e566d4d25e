// The APU's clean output made in runs (AddSteps) must give exactly the
// steps and meter levels that one sample at a time gives
// (AddStepsEachSample): random writes at random times and pull sizes, a
// table of the corners the run loops cut at, and the demo tunes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "base/clock.h"
#include "base/log.h"
#include "core/nsf.h"
#include "sound/apu.h"
#include "sound/band_limited_steps.h"
#include "support/fake_machine.h"
#include "support/player_fixture.h"
#include "support/test_support.h"

namespace {

constexpr int kFrameCycles = 29781;

// One APU and everything it is built on, with its own step buffer.
struct Side {
    explicit Side(int rate)
        : apu(std::make_unique<CAPU>(DeviceContext{machine, *memory, registers, state, rate})) {}

    FakeMachine machine;
    std::unique_ptr<MemoryImage> memory = std::make_unique<MemoryImage>();
    ApuRegisterFile registers{};
    SoundState state;
    std::unique_ptr<CAPU> apu;
    BandLimitedSteps steps{BandLimitedSteps::kTaps * 32};
};

// The levels of `count` samples of `apu` in blocks of at most `block`.
template <class Add>
std::vector<double> Levels(BandLimitedSteps& steps, int count, int block, Add&& add) {
    std::vector<double> levels;
    for (int done = 0; done < count;) {
        const int n = std::min({block, count - done, steps.MaxBlock()});
        add(steps, n);
        steps.Read(n, [&levels](double level) { levels.push_back(level); });
        done += n;
    }
    return levels;
}

// Two APUs fed the same: one pulled in runs, one a sample at a time; with
// the meters off (as a render has them) the run loops take their own paths.
struct Twins {
    explicit Twins(int rate, bool metersOn = true) : runs(rate), single(rate), meters(metersOn) {
        runs.apu->SetMetering(metersOn);
        single.apu->SetMetering(metersOn);
    }

    void Memory(std::uint16_t address, std::uint8_t value) {
        (*runs.memory)[address] = value;
        (*single.memory)[address] = value;
    }
    void Write(int cycle, int address, int value) {
        for (Side* side : {&runs, &single}) {
            side->machine.cycles = cycle;
            side->apu->Write(address, value);
        }
    }
    void Mute(int channel, bool on) {
        runs.apu->SetChannelEnabled(channel, on);
        single.apu->SetChannelEnabled(channel, on);
    }
    // Pulls `count` samples from both, the runs in blocks of `block`, and
    // checks they agree; returns how many samples differ from the one before.
    int Compare(int endCycle, int count, int block, const std::string& where) {
        for (Side* side : {&runs, &single}) {
            side->machine.cycles = endCycle;
            side->apu->EndFrame();
        }
        const std::vector<double> expected =
            Levels(single.steps, count, count,
                   [this](BandLimitedSteps& s, int n) { single.apu->AddStepsEachSample(s, n); });
        const std::vector<double> actual = Levels(
            runs.steps, count, block, [this](BandLimitedSteps& s, int n) { runs.apu->AddSteps(s, n); });
        EXPECT_EQ(expected, actual) << where;
        runs.apu->EndBlock();
        single.apu->EndBlock();
        for (int channel = 0; meters && channel < CAPU::kChannelCount; ++channel) {
            EXPECT_EQ(single.apu->TakeLevel(channel), runs.apu->TakeLevel(channel))
                << where << ", meter of channel " << channel;
        }
        int changes = 0;
        for (std::size_t i = 1; i < expected.size(); ++i) changes += expected[i] != expected[i - 1] ? 1 : 0;
        return changes;
    }

    Side runs;
    Side single;
    bool meters;
};

// ---------------------------------------------------------------- random writes

struct Port {
    int first;
    int last;
    int maxValue = 255;
};

struct RandomCase {
    const char* name;
    std::vector<Port> ports;
};

void PrintTo(const RandomCase& c, std::ostream* out) {
    *out << c.name;
}

class CleanRuns : public ::testing::TestWithParam<RandomCase> {};

TEST_P(CleanRuns, MatchOneSampleAtATime) {
    const RandomCase& c = GetParam();
    for (const auto& [rate, meters] :
         {std::pair{44100, true}, std::pair{11025, true}, std::pair{44100, false}, std::pair{11025, false}}) {
        std::mt19937 random(static_cast<unsigned>(rate));
        const auto pick = [&random](int first, int last) {
            return std::uniform_int_distribution<int>(first, last)(random);
        };
        Twins twins(rate, meters);
        for (int a = 0xC000; a <= 0xFFFF; ++a)
            twins.Memory(static_cast<std::uint16_t>(a), static_cast<std::uint8_t>(pick(0, 255)));
        int cycle = 0;
        int changes = 0;
        for (int frame = 0; frame < 160 && !HasFailure(); ++frame) {
            // Long frames now and then carry the stamps past their 32-bit wrap.
            const int frameCycles = pick(0, 9) == 0 ? 400000 : kFrameCycles;
            std::vector<int> times(static_cast<std::size_t>(pick(0, 14)));
            for (int& at : times) at = cycle + pick(0, frameCycles - 1);
            std::sort(times.begin(), times.end());
            for (const int at : times) {
                const Port& port =
                    c.ports[static_cast<std::size_t>(pick(0, static_cast<int>(c.ports.size()) - 1))];
                twins.Write(at, pick(port.first, port.last), pick(0, port.maxValue));
            }
            if (pick(0, 7) == 0) twins.Mute(pick(0, CAPU::kChannelCount - 1), pick(0, 1) == 1);
            cycle += frameCycles;
            changes += twins.Compare(
                cycle, pick(1, 1600), pick(1, 1024),
                std::string(c.name) + " at " + std::to_string(rate) + " Hz, frame " + std::to_string(frame));
        }
        EXPECT_GT(changes, 1000) << c.name << " at " << rate << " Hz made too little sound to compare"
                                 << (meters ? "" : ", meters off");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Writes, CleanRuns,
    ::testing::Values(
        // Sweeps, length loads and enables more often than the rest.
        RandomCase{"all registers",
                   {{0x4000, 0x4013},
                    {0x4001, 0x4001},
                    {0x4005, 0x4005},
                    {0x4003, 0x4003},
                    {0x4007, 0x4007},
                    {0x400E, 0x400E},
                    {0x4015, 0x4015},
                    {0x4015, 0x4015},
                    {0x4017, 0x4017}}},
        // Volumes often 0, so that channels sit silent while their waves move on.
        RandomCase{"fading",
                   {{0x4000, 0x4013},
                    {0x4003, 0x4003},
                    {0x4007, 0x4007},
                    {0x400F, 0x400F},
                    {0x4015, 0x4015},
                    {0x4015, 0x4015},
                    {0x4000, 0x4000, 0},
                    {0x4004, 0x4004, 0},
                    {0x400C, 0x400C, 0}}},
        // The noise and the DPCM under the triangle, the channels that meet.
        RandomCase{
            "noise, triangle and DPCM",
            {{0x4008, 0x400F}, {0x400E, 0x400E}, {0x4010, 0x4013}, {0x4015, 0x4015}, {0x4017, 0x4017}}}));

// ---------------------------------------------------------------- corners

struct TimedWrite {
    int cycle;
    int address;
    int value;
};

struct CornerCase {
    const char* name;
    int rate;
    std::vector<TimedWrite> writes;
    int frames;
};

void PrintTo(const CornerCase& c, std::ostream* out) {
    *out << c.name;
}

class CleanRunCorners : public ::testing::TestWithParam<CornerCase> {};

TEST_P(CleanRunCorners, MatchOneSampleAtATime) {
    const CornerCase& c = GetParam();
    for (const bool meters : {true, false}) {
        Twins twins(c.rate, meters);
        for (int a = 0xC000; a <= 0xFFFF; ++a) {
            twins.Memory(static_cast<std::uint16_t>(a), static_cast<std::uint8_t>(a * 37 ^ a >> 3));
        }
        const int perFrame = std::max(1, c.rate / 60);
        int changes = 0;
        auto next = c.writes.begin();
        const std::string where = c.name + std::string(meters ? "" : ", meters off");
        for (int frame = 0; frame < c.frames; ++frame) {
            const int end = (frame + 1) * kFrameCycles;
            for (; next != c.writes.end() && next->cycle < end; ++next) {
                twins.Write(next->cycle, next->address, next->value);
            }
            // Blocks that end inside the runs, one sample long now and then.
            changes += twins.Compare(end, perFrame, frame % 3 == 0 ? 1 : 97,
                                     where + " frame " + std::to_string(frame));
            if (HasFailure()) return;
        }
        EXPECT_GT(changes, 0) << where << " made no sound";
    }
}

constexpr int kCycle = 1000;  // a write early in the first frame

INSTANTIATE_TEST_SUITE_P(
    Table, CleanRunCorners,
    ::testing::Values(
        // Envelope period 3 decaying, the sweep lowering the period every other 120 Hz clock.
        CornerCase{"pulse sweeping and decaying",
                   44100,
                   {{kCycle, 0x4015, 0x01},
                    {kCycle, 0x4000, 0x83},
                    {kCycle, 0x4001, 0x9A},
                    {kCycle, 0x4002, 0x40},
                    {kCycle, 0x4003, 0x01}},
                   40},
        // A held note whose duty changes between its steps: the next change
        // of level then comes mid-sequence.
        CornerCase{"pulse duty changing mid-note",
                   44100,
                   {{kCycle, 0x4015, 0x01},
                    {kCycle, 0x4000, 0x3F},
                    {kCycle, 0x4002, 0x80},
                    {kCycle, 0x4003, 0x00},
                    {1 * kFrameCycles + 5000, 0x4000, 0xFF},
                    {2 * kFrameCycles + 777, 0x4000, 0x7F},
                    {4 * kFrameCycles + 12345, 0x4000, 0xBF},
                    {5 * kFrameCycles + 2222, 0x4000, 0x3F},
                    {7 * kFrameCycles + 8000, 0x4000, 0xFF},
                    {8 * kFrameCycles + 100, 0x4000, 0x7F}},
                   10},
        // Pulse 2 high up, its length running out half a second in; then a new note.
        CornerCase{"pulse 2 running out of length",
                   44100,
                   {{kCycle, 0x4015, 0x02},
                    {kCycle, 0x4004, 0x5F},
                    {kCycle, 0x4006, 0x1B},
                    {kCycle, 0x4007, 0x08},
                    {40 * kFrameCycles, 0x4007, 0x10}},
                   50},
        // The triangle louder as a DPCM sample plays under it, its linear counter running out.
        CornerCase{"triangle under a DPCM sample",
                   44100,
                   {{kCycle, 0x4015, 0x14},
                    {kCycle, 0x4008, 0x40},
                    {kCycle, 0x400A, 0x30},
                    {kCycle, 0x400B, 0x00},
                    {kCycle, 0x4011, 0x40},
                    {kCycle, 0x4010, 0x0F},
                    {kCycle, 0x4012, 0x10},
                    {kCycle, 0x4013, 0x20},
                    {kCycle, 0x4015, 0x14}},
                   30},
        // The triangle's line (above 230 Hz) and its staircase (below) in
        // turn as its period crosses, the DPCM playing under both; then muted
        // by $4015 while a line.
        CornerCase{"triangle crossing between its line and its staircase",
                   48000,
                   {{kCycle, 0x4015, 0x14},
                    {kCycle, 0x4008, 0xFF},
                    {kCycle, 0x400A, 0x60},
                    {kCycle, 0x400B, 0x00},
                    {kCycle, 0x4010, 0x0C},
                    {kCycle, 0x4012, 0x10},
                    {kCycle, 0x4013, 0x40},
                    {6 * kFrameCycles + 77, 0x400B, 0x01},
                    {12 * kFrameCycles + 5, 0x400B, 0x00},
                    {15 * kFrameCycles + 900, 0x400A, 0x20},
                    {20 * kFrameCycles + 3, 0x4015, 0x10}},
                   24},
        // At 11025 Hz the fastest DPCM takes three bits a sample; its sample
        // runs out within one and restarts with bits still due.
        CornerCase{"DPCM running out within a sample",
                   11025,
                   {{kCycle, 0x4010, 0x0F},
                    {kCycle, 0x4012, 0x00},
                    {kCycle, 0x4013, 0x01},
                    {kCycle, 0x4015, 0x10},
                    {5 * kFrameCycles, 0x4015, 0x00},
                    {6 * kFrameCycles, 0x4015, 0x10},
                    {9 * kFrameCycles, 0x4011, 0x7F},
                    {9 * kFrameCycles, 0x4015, 0x00},
                    {9 * kFrameCycles + 10, 0x4015, 0x10}},
                   14},
        // The fastest long noise, its envelope decaying to 0 and standing there.
        CornerCase{
            "fast noise decaying",
            44100,
            {{kCycle, 0x4015, 0x08}, {kCycle, 0x400C, 0x02}, {kCycle, 0x400E, 0x00}, {kCycle, 0x400F, 0x00}},
            40},
        // Slow, short and fast noise, their envelopes decaying from 15 to 0
        // and round again (the runs change the gain where the envelope fires).
        CornerCase{
            "slow noise decaying in a loop",
            44100,
            {{kCycle, 0x4015, 0x08}, {kCycle, 0x400C, 0x22}, {kCycle, 0x400E, 0x08}, {kCycle, 0x400F, 0x00}},
            40},
        CornerCase{
            "short noise decaying in a loop",
            48000,
            {{kCycle, 0x4015, 0x08}, {kCycle, 0x400C, 0x20}, {kCycle, 0x400E, 0x83}, {kCycle, 0x400F, 0x00}},
            40},
        CornerCase{
            "fast noise decaying in a loop",
            44100,
            {{kCycle, 0x4015, 0x08}, {kCycle, 0x400C, 0x21}, {kCycle, 0x400E, 0x01}, {kCycle, 0x400F, 0x00}},
            40},
        // Long noise moved far into its table, then switched to short mode
        // (the position past the short table's end), then slow.
        CornerCase{"noise from long to short mode",
                   44100,
                   {{kCycle, 0x4015, 0x08},
                    {kCycle, 0x400C, 0x3F},
                    {kCycle, 0x400E, 0x02},
                    {kCycle, 0x400F, 0x00},
                    {8 * kFrameCycles, 0x400E, 0x81},
                    {16 * kFrameCycles, 0x400E, 0x8C},
                    {20 * kFrameCycles, 0x400E, 0x05},
                    {24 * kFrameCycles, 0x400E, 0x01}},
                   30},
        // The fastest noise at a sample rate where a sample takes more steps
        // than the prefix sums reach past the table's end.
        CornerCase{
            "fast noise at 4000 Hz",
            4000,
            {{kCycle, 0x4015, 0x08}, {kCycle, 0x400C, 0x04}, {kCycle, 0x400E, 0x00}, {kCycle, 0x400F, 0x00}},
            30},
        // A five-step sequencer: its counters fire at other times.
        CornerCase{"five-step sequencer",
                   48000,
                   {{kCycle, 0x4017, 0x80},
                    {kCycle, 0x4015, 0x0F},
                    {kCycle, 0x4000, 0x84},
                    {kCycle, 0x4002, 0x80},
                    {kCycle, 0x4003, 0x30},
                    {kCycle, 0x4008, 0x20},
                    {kCycle, 0x400A, 0x80},
                    {kCycle, 0x400B, 0x18},
                    {kCycle, 0x400C, 0x05},
                    {kCycle, 0x400E, 0x04},
                    {kCycle, 0x400F, 0x20}},
                   30}));

// ---------------------------------------------------------------- the demos

class CleanRunDemos : public ::testing::TestWithParam<const char*> {};

// The demo's first ten seconds, its APU pulled in runs and a sample at a
// time; with the meters off (as a render has them) the meters are not compared.
void Demo(const char* name, bool meters) {
    struct Player : StandalonePlayer {
        BandLimitedSteps steps{1024};
    };
    const std::string path = std::string(SORVEL_DEMO_DIR) + "/" + name + ".nsf";
    Player runs;
    Player single;
    ASSERT_TRUE(runs.nsf->Load(path));
    ASSERT_TRUE(single.nsf->Load(path));
    runs.nsf->SetMetering(meters);
    single.nsf->SetMetering(meters);
    auto* const runsApu = dynamic_cast<CAPU*>(runs.nsf->DeviceA());
    auto* const singleApu = dynamic_cast<CAPU*>(single.nsf->DeviceA());
    ASSERT_NE(runsApu, nullptr);
    ASSERT_NE(singleApu, nullptr);
    const std::string where = name + std::string(meters ? "" : ", meters off");
    for (int frame = 0; frame < 600; ++frame) {
        runs.nsf->RunEmulationFrame();
        single.nsf->RunEmulationFrame();
        const int count = frame % 7 == 0 ? 1000 : 735;
        const std::vector<double> expected =
            Levels(single.steps, count, count,
                   [&](BandLimitedSteps& s, int n) { singleApu->AddStepsEachSample(s, n); });
        const std::vector<double> actual =
            Levels(runs.steps, count, count, [&](BandLimitedSteps& s, int n) { runsApu->AddSteps(s, n); });
        ASSERT_EQ(expected, actual) << where << " frame " << frame;
        runs.nsf->EndDeviceBlocks();
        single.nsf->EndDeviceBlocks();
        for (int channel = 0; meters && channel < CAPU::kChannelCount; ++channel) {
            ASSERT_EQ(singleApu->TakeLevel(channel), runsApu->TakeLevel(channel))
                << where << " frame " << frame << " channel " << channel;
        }
    }
}

TEST_P(CleanRunDemos, MatchOneSampleAtATime) {
    for (const bool meters : {true, false}) {
        Demo(GetParam(), meters);
        if (HasFailure()) return;
    }
}

INSTANTIATE_TEST_SUITE_P(Demos, CleanRunDemos, ::testing::Values("demo", "stopping/demo-stops", "vrc6"));

}  // namespace
