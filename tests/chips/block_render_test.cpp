// Every software device must make the same samples, meters and read-backs
// whether it is pulled one sample at a time or a block at a time, and the
// same clean output whether its run loops or the one-sample reference make
// it. Random register writes at random times, random pull sizes, mutes on
// the way and enough device time to wrap the 32-bit stamps find the corners
// the demos miss.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "chips/chip_rig.h"
#include "chips/chip_setups.h"
#include "chips/fds.h"
#include "chips/fme7.h"
#include "chips/mmc5.h"
#include "chips/n106.h"
#include "chips/vrc6.h"
#include "fm/vrc7.h"
#include "sound/apu.h"
#include "sound/band_limited_steps.h"
#include "support/fake_machine.h"

namespace {

using Random = std::mt19937;

// A range of addresses and the values written there.
struct Port {
    int first;
    int last;
    int maxValue = 255;
    int setBits = 0;  // set in every value written
};

struct DeviceCase {
    std::string name;
    std::function<std::unique_ptr<CSOUNDDEV>(const DeviceContext&)> make;
    std::vector<Port> ports;  // addresses that take writes
    int channels;
    // Register number to ports[0], then a byte to ports[1], as one write.
    bool latched = false;
    // The device's clean output one sample at a time, where it has run loops for it.
    void (*addStepsBySample)(CSOUNDDEV& device, BandLimitedSteps& steps, int count) = nullptr;
    // A high rate takes the slow waves' stretches between steps past where the MMC5's level stops sagging.
    std::vector<int> rates = {44100, 11025};
};

template <class Device>
std::unique_ptr<CSOUNDDEV> Make(const DeviceContext& context) {
    return std::make_unique<Device>(context);
}

// One device with everything it is built on.
struct Bench {
    Bench(const DeviceCase& c, int rate)
        : device(c.make(DeviceContext{machine, *memory, registers, state, rate})) {}
    FakeMachine machine;
    std::unique_ptr<MemoryImage> memory = std::make_unique<MemoryImage>();
    ApuRegisterFile registers{};
    SoundState state;
    std::unique_ptr<CSOUNDDEV> device;
};

// Two twin devices fed the same random frames.
class Twins {
public:
    Twins(const DeviceCase& c, int rate)
        : case_(c),
          random_(static_cast<unsigned>(rate) + static_cast<unsigned>(c.channels)),
          single(c, rate),
          block(c, rate) {
        // DPCM samples and wave data to play from.
        for (int a = 0xC000; a <= 0xFFFF; ++a) {
            const auto byte = static_cast<std::uint8_t>(Pick(0, 255));
            (*single.memory)[static_cast<std::uint16_t>(a)] = byte;
            (*block.memory)[static_cast<std::uint16_t>(a)] = byte;
        }
    }

    int Pick(int first, int last) { return std::uniform_int_distribution<int>(first, last)(random_); }

    // Writes at rising times through the frame, now and then a mute; long
    // frames now and then carry the stamps past their 32-bit wrap.
    void WriteFrame() {
        const DeviceCase& c = case_;
        const int frameCycles = Pick(0, 9) == 0 ? 400000 : 29781;
        Write(Pick(0, 14), frameCycles);
        if (Pick(0, 7) == 0) {
            const int channel = Pick(0, c.channels - 1);
            const bool on = Pick(0, 1) == 1;
            single.device->SetChannelEnabled(channel, on);
            block.device->SetChannelEnabled(channel, on);
        }
        cycle_ += frameCycles;
        single.machine.cycles = block.machine.cycles = cycle_;
        single.device->EndFrame();
        block.device->EndFrame();
    }

    // `writes` writes at random times through the next `cycles` cycles.
    void Write(int writes, int cycles) {
        const DeviceCase& c = case_;
        for (int w = 0; w < writes; ++w) {
            const Port& port =
                c.ports[static_cast<std::size_t>(Pick(0, static_cast<int>(c.ports.size()) - 1))];
            const int address = c.latched ? c.ports[0].first : Pick(port.first, port.last);
            const int value =
                c.latched ? Pick(0, c.ports[0].maxValue) : Pick(0, port.maxValue) | port.setBits;
            // A latched case's data port limits its bytes as the other ports do.
            const int data = c.latched ? Pick(0, c.ports[1].maxValue) | c.ports[1].setBits : Pick(0, 255);
            const int at = cycle_ + Pick(0, cycles - 1);
            for (Bench* b : {&single, &block}) {
                b->machine.cycles = at;
                b->device->Write(address, value);
                if (c.latched) b->device->Write(c.ports[1].first, data);
            }
        }
    }

    // The end of the block, and both devices' meters.
    void ExpectSameMeters(int frame) {
        single.device->EndBlock();
        block.device->EndBlock();
        for (int channel = 0; channel < case_.channels; ++channel) {
            ASSERT_EQ(single.device->TakeLevel(channel), block.device->TakeLevel(channel))
                << case_.name << " frame " << frame << " channel " << channel;
        }
    }

private:
    const DeviceCase& case_;
    Random random_;
    int cycle_ = 0;

public:
    Bench single;
    Bench block;
};

template <class Level>
int Changes(const std::vector<Level>& levels) {
    int changes = 0;
    for (std::size_t i = 1; i < levels.size(); ++i) changes += levels[i] != levels[i - 1] ? 1 : 0;
    return changes;
}

class BlockRender : public ::testing::TestWithParam<DeviceCase> {};

TEST_P(BlockRender, MatchesOneSampleAtATime) {
    const DeviceCase& c = GetParam();
    for (const int rate : c.rates) {
        Twins twins(c, rate);
        Bench& single = twins.single;
        Bench& block = twins.block;
        const auto pick = [&twins](int first, int last) { return twins.Pick(first, last); };
        int changes = 0;  // samples that differ from the one before: the case must make sound
        std::vector<std::int16_t> expected;
        std::vector<std::int16_t> actual;
        for (int frame = 0; frame < 160; ++frame) {
            twins.WriteFrame();
            const int count = pick(1, 1600);
            expected.resize(static_cast<std::size_t>(count));
            actual.resize(static_cast<std::size_t>(count));
            for (auto& sample : expected) sample = single.device->NextSample();
            // Some pieces are mixed into other samples (MixInto) instead: the
            // same samples added, clamped to 16 bits.
            std::vector<std::int16_t> heard = expected;
            for (int done = 0; done < count;) {
                const int n = std::min(pick(1, 700), count - done);
                if (pick(0, 2) == 0) {
                    for (int i = done; i < done + n; ++i) {
                        const int under = pick(-20000, 20000);
                        const std::size_t at = static_cast<std::size_t>(i);
                        actual[at] = static_cast<std::int16_t>(under);
                        heard[at] =
                            static_cast<std::int16_t>(std::clamp(under + expected[at], -32768, 32767));
                    }
                    block.device->MixInto(actual.data() + done, n);
                } else {
                    block.device->NextSamples(actual.data() + done, n);
                }
                done += n;
            }
            ASSERT_EQ(heard, actual) << c.name << " at " << rate << " Hz, frame " << frame;
            changes += Changes(expected);
            // Now and then a write comes between two pulls of one block, as
            // when a player pulls while the CPU runs: what the pulls moved on
            // decides when it is heard.
            if (pick(0, 3) == 0) {
                twins.Write(1, 29781);
                const int more = pick(1, 300);
                expected.resize(static_cast<std::size_t>(more));
                actual.resize(static_cast<std::size_t>(more));
                for (auto& sample : expected) sample = single.device->NextSample();
                block.device->NextSamples(actual.data(), more);
                ASSERT_EQ(expected, actual)
                    << c.name << " at " << rate << " Hz, frame " << frame << ", mid-block";
            }
            twins.ExpectSameMeters(frame);
        }
        EXPECT_GT(changes, 100) << c.name << " at " << rate << " Hz made too little sound to compare";
    }
}

class CleanBlockRender : public ::testing::TestWithParam<DeviceCase> {};

// The band-limited steps the run loops make, read back as levels, are the
// reference's to the last bit, however the block is cut.
TEST_P(CleanBlockRender, MatchesTheOneSampleReference) {
    const DeviceCase& c = GetParam();
    constexpr int kBlock = 1024;
    for (const int rate : c.rates) {
        Twins twins(c, rate);
        BandLimitedSteps singleSteps(kBlock);
        BandLimitedSteps blockSteps(kBlock);
        int changes = 0;
        std::vector<double> expected;
        std::vector<double> actual;
        const auto keep = [](std::vector<double>& into) {
            return [&into](double level) { into.push_back(level); };
        };
        for (int frame = 0; frame < 160; ++frame) {
            twins.WriteFrame();
            const int count = twins.Pick(1, 1600);
            expected.clear();
            actual.clear();
            for (int done = 0; done < count;) {
                const int n = std::min(kBlock, count - done);
                c.addStepsBySample(*twins.single.device, singleSteps, n);
                singleSteps.Read(n, keep(expected));
                done += n;
            }
            for (int done = 0; done < count;) {
                const int n = std::min(twins.Pick(1, 700), count - done);
                twins.block.device->AddSteps(blockSteps, n);
                blockSteps.Read(n, keep(actual));
                done += n;
            }
            ASSERT_EQ(expected, actual) << c.name << " at " << rate << " Hz, frame " << frame;
            changes += Changes(expected);
            twins.ExpectSameMeters(frame);
        }
        EXPECT_GT(changes, 1000) << c.name << " at " << rate << " Hz made too little sound to compare";
    }
}

template <class Device>
void AddStepsBySample(CSOUNDDEV& device, BandLimitedSteps& steps, int count) {
    static_cast<Device&>(device).AddStepsBySample(steps, count);
}

INSTANTIATE_TEST_SUITE_P(
    Devices, BlockRender,
    ::testing::Values(  // Sweeps, length loads and enables more often than the rest.
        DeviceCase{"Apu",
                   Make<CAPU>,
                   {{0x4000, 0x4013},
                    {0x4001, 0x4001},
                    {0x4005, 0x4005},
                    {0x4003, 0x4003},
                    {0x4007, 0x4007},
                    {0x4015, 0x4015},
                    {0x4015, 0x4015},
                    {0x4017, 0x4017}},
                   5},
        DeviceCase{"Vrc6", Make<CVRC6>, {{0x9000, 0x9002}, {0xA000, 0xA002}, {0xB000, 0xB002}}, 3},
        DeviceCase{"Fds",
                   Make<CFDS>,
                   {{0x4040, 0x407F}, {0x4080, 0x408A}, {0x4089, 0x4089}},
                   1,
                   false,
                   nullptr,
                   {44100, 11025, 400000}},
        DeviceCase{"Mmc5",
                   Make<CMMC5>,
                   {{0x5000, 0x5007}, {0x5015, 0x5015}},
                   2,
                   false,
                   nullptr,
                   {44100, 11025, 400000}},
        DeviceCase{"N106", Make<CN106>, {{0xF800, 0xF800}, {0x4800, 0x4800}}, 8},
        DeviceCase{"Fme7", Make<CFME7>, {{0xC000, 0xC000, 15}, {0xE000, 0xE000}}, 3, true},
        DeviceCase{"Vrc7", Make<CVRC7>, {{0x9010, 0x9010, 0x3F}, {0x9030, 0x9030}}, 6, true},
        // The same with the volume registers often zeroed (a decaying
        // envelope or volume 0), so that channels sit silent through runs
        // while their waves move on.
        DeviceCase{"ApuFading",
                   Make<CAPU>,
                   {{0x4000, 0x4013},
                    {0x4003, 0x4003},
                    {0x4007, 0x4007},
                    {0x400F, 0x400F},
                    {0x4015, 0x4015},
                    {0x4015, 0x4015},
                    {0x4000, 0x4000, 0},
                    {0x4004, 0x4004, 0},
                    {0x400C, 0x400C, 0}},
                   5},
        // Constant volumes over running length counters and unheard
        // envelopes, now and then back to envelope mode without a new
        // length, so that the runs that take those firings on the way must
        // keep the counters exact.
        DeviceCase{"ApuConstantVolume",
                   Make<CAPU>,
                   {{0x4000, 0x4013},
                    {0x4000, 0x4000, 0xCF, 0x10},
                    {0x4004, 0x4004, 0xCF, 0x10},
                    {0x400C, 0x400C, 0x0F, 0x10},
                    {0x4003, 0x4003},
                    {0x4007, 0x4007},
                    {0x400F, 0x400F},
                    {0x4015, 0x4015, 0, 0x0F}},
                   5},
        DeviceCase{
            "Vrc6Quiet",
            Make<CVRC6>,
            {{0x9000, 0x9002}, {0xA000, 0xA002}, {0xB000, 0xB002}, {0x9000, 0x9000, 0}, {0xB000, 0xB000, 0}},
            3},
        DeviceCase{"FdsFading", Make<CFDS>, {{0x4040, 0x407F}, {0x4080, 0x408A}, {0x4080, 0x4080, 0}}, 1},
        DeviceCase{"Mmc5Fading",
                   Make<CMMC5>,
                   {{0x5000, 0x5007}, {0x5015, 0x5015}, {0x5000, 0x5000, 0}},
                   2,
                   false,
                   nullptr,
                   {44100, 11025, 400000}}),
    chip_test::CaseName<DeviceCase>);

const std::vector<Port> kVrc6Ports = {{0x9000, 0x9002}, {0xA000, 0xA002}, {0xB000, 0xB002}};
const std::vector<Port> kN106Ports = {{0xF800, 0xF800}, {0x4800, 0x4800}};
const std::vector<Port> kN106RepeatingPorts = {{0xF800, 0xF800}, {0x4800, 0x4800, 0x0F, 0xF0}};
const std::vector<Port> kFme7Ports = {{0xC000, 0xC000, 15}, {0xE000, 0xE000}};
const std::vector<Port> kFme7RepeatingPorts = {{0xC000, 0xC000, 15}, {0xE000, 0xE000, 0x03, 0x10}};
const std::vector<Port> kVrc6RepeatingPorts = {
    {0x9000, 0x9002, 0x03, 0x30}, {0xA000, 0xA002, 0x03, 0x30}, {0xB000, 0xB002, 0x03, 0x30}};
const std::vector<int> kHighRates = {44100, 11025, 400000};
const std::vector<Port> kMmc5Ports = {{0x5000, 0x5007}, {0x5015, 0x5015}};
const std::vector<Port> kMmc5FadingPorts = {{0x5000, 0x5007}, {0x5015, 0x5015}, {0x5000, 0x5000, 0}};

// After a reset the RAM still holds bytes the chip no longer plays: storing
// the same tune again is a store of the RAM's own values that starts the
// wave and the channel anew, and the run loops must hear it.
TEST(N106CleanBlocks, StoringTheRamsOwnBytesAfterAResetIsHeard) {
    const DeviceCase c{"N106", Make<CN106>, kN106Ports, 8};
    constexpr int kCount = 2000;
    Bench single(c, 44100);
    Bench block(c, 44100);
    BandLimitedSteps singleSteps(kCount);
    BandLimitedSteps blockSteps(kCount);
    for (int round = 0; round < 2; ++round) {
        for (Bench* b : {&single, &block}) {
            if (round == 1) b->device->Reset();
            int cycle = 100;
            for (const chip_test::Access& write : chip_test::kN106Channel0) {
                b->machine.cycles = cycle += 7;
                b->device->Write(write.address, write.value);
            }
            b->machine.cycles = 29781;
            b->device->EndFrame();
        }
        std::vector<double> expected;
        std::vector<double> actual;
        static_cast<CN106&>(*single.device).AddStepsBySample(singleSteps, kCount);
        singleSteps.Read(kCount, [&expected](double level) { expected.push_back(level); });
        block.device->AddSteps(blockSteps, kCount);
        blockSteps.Read(kCount, [&actual](double level) { actual.push_back(level); });
        ASSERT_EQ(expected, actual) << "round " << round;
        EXPECT_GT(Changes(expected), 20) << "round " << round;
        for (Bench* b : {&single, &block}) b->device->EndBlock();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Devices, CleanBlockRender,
    ::testing::Values(
        DeviceCase{"Vrc6", Make<CVRC6>, kVrc6Ports, 3, false, AddStepsBySample<CVRC6>},
        DeviceCase{"Vrc6Quiet", Make<CVRC6>,
                   std::vector<Port>{{0x9000, 0x9002},
                                     {0xA000, 0xA002},
                                     {0xB000, 0xB002},
                                     {0x9000, 0x9000, 0},
                                     {0xB000, 0xB000, 0}},
                   3, false, AddStepsBySample<CVRC6>},
        DeviceCase{"N106", Make<CN106>, kN106Ports, 8, false, AddStepsBySample<CN106>},
        // Stores of one of sixteen values, so that many store what the RAM
        // holds already (the runs they begin are walked with the run before)
        // and the waves' offsets wrap past the RAM's end.
        DeviceCase{"N106Repeating", Make<CN106>, kN106RepeatingPorts, 8, false, AddStepsBySample<CN106>},
        DeviceCase{"Fme7", Make<CFME7>, kFme7Ports, 3, true, AddStepsBySample<CFME7>},
        // One of four values a write, so that many write what their register
        // holds already (the runs they begin are walked with the run before);
        // the FME-7's in envelope mode, its shape written again now and then.
        DeviceCase{"Fme7Repeating", Make<CFME7>, kFme7RepeatingPorts, 3, true, AddStepsBySample<CFME7>},
        DeviceCase{"Vrc6Repeating", Make<CVRC6>, kVrc6RepeatingPorts, 3, false, AddStepsBySample<CVRC6>},
        DeviceCase{"Mmc5", Make<CMMC5>, kMmc5Ports, 2, false, AddStepsBySample<CMMC5>, kHighRates},
        DeviceCase{"Mmc5Fading", Make<CMMC5>, kMmc5FadingPorts, 2, false, AddStepsBySample<CMMC5>}),
    chip_test::CaseName<DeviceCase>);

}  // namespace
