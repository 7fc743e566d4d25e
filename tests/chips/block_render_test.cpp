// Every software device must make the same samples, meters and read-backs
// whether it is pulled one sample at a time or a block at a time. Random
// register writes at random times, random pull sizes, mutes on the way and
// enough device time to wrap the 32-bit stamps find the corners the demos miss.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "chips/chip_rig.h"
#include "chips/fds.h"
#include "chips/fme7.h"
#include "chips/mmc5.h"
#include "chips/n106.h"
#include "chips/vrc6.h"
#include "fm/vrc7.h"
#include "sound/apu.h"
#include "support/fake_machine.h"

namespace {

using Random = std::mt19937;

// A range of addresses and the values written there.
struct Port {
    int first;
    int last;
    int maxValue = 255;
};

struct DeviceCase {
    std::string name;
    std::function<std::unique_ptr<CSOUNDDEV>(const DeviceContext&)> make;
    std::vector<Port> ports;  // addresses that take writes
    int channels;
    // Register number to ports[0], then a byte to ports[1], as one write.
    bool latched = false;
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

class BlockRender : public ::testing::TestWithParam<DeviceCase> {};

TEST_P(BlockRender, MatchesOneSampleAtATime) {
    const DeviceCase& c = GetParam();
    for (const int rate : c.rates) {
        Random random(static_cast<unsigned>(rate) + static_cast<unsigned>(c.channels));
        const auto pick = [&random](int first, int last) {
            return std::uniform_int_distribution<int>(first, last)(random);
        };
        Bench single(c, rate);
        Bench block(c, rate);
        // DPCM samples and wave data to play from.
        for (int a = 0xC000; a <= 0xFFFF; ++a) {
            const auto byte = static_cast<std::uint8_t>(pick(0, 255));
            (*single.memory)[static_cast<std::uint16_t>(a)] = byte;
            (*block.memory)[static_cast<std::uint16_t>(a)] = byte;
        }

        int cycle = 0;
        int changes = 0;  // samples that differ from the one before: the case must make sound
        std::vector<std::int16_t> expected;
        std::vector<std::int16_t> actual;
        // Writes at random times through `length` cycles from cycle `from` on.
        const auto writeSome = [&](int from, int length, int writes) {
            for (int w = 0; w < writes; ++w) {
                const Port& port =
                    c.ports[static_cast<std::size_t>(pick(0, static_cast<int>(c.ports.size()) - 1))];
                const int address = c.latched ? c.ports[0].first : pick(port.first, port.last);
                const int value = pick(0, c.latched ? c.ports[0].maxValue : port.maxValue);
                const int data = pick(0, 255);
                const int at = from + pick(0, length - 1);
                for (Bench* b : {&single, &block}) {
                    b->machine.cycles = at;
                    b->device->Write(address, value);
                    if (c.latched) b->device->Write(c.ports[1].first, data);
                }
            }
        };
        for (int frame = 0; frame < 160; ++frame) {
            // Writes at rising times through the frame; long frames now and
            // then carry the stamps past their 32-bit wrap.
            const int frameCycles = pick(0, 9) == 0 ? 400000 : 29781;
            writeSome(cycle, frameCycles, pick(0, 14));
            if (pick(0, 7) == 0) {
                const int channel = pick(0, c.channels - 1);
                const bool on = pick(0, 1) == 1;
                single.device->SetChannelEnabled(channel, on);
                block.device->SetChannelEnabled(channel, on);
            }
            cycle += frameCycles;
            single.machine.cycles = block.machine.cycles = cycle;
            single.device->EndFrame();
            block.device->EndFrame();

            const int count = pick(1, 1600);
            expected.resize(static_cast<std::size_t>(count));
            actual.resize(static_cast<std::size_t>(count));
            for (auto& sample : expected) sample = single.device->NextSample();
            for (int done = 0; done < count;) {
                const int n = std::min(pick(1, 700), count - done);
                block.device->NextSamples(actual.data() + done, n);
                done += n;
            }
            ASSERT_EQ(expected, actual) << c.name << " at " << rate << " Hz, frame " << frame;
            for (std::size_t i = 1; i < expected.size(); ++i)
                changes += expected[i] != expected[i - 1] ? 1 : 0;
            // Now and then a write comes between two pulls of one block, as
            // when a player pulls while the CPU runs: what the pulls moved on
            // decides when it is heard.
            if (pick(0, 3) == 0) {
                writeSome(cycle, frameCycles, 1);
                const int more = pick(1, 300);
                expected.resize(static_cast<std::size_t>(more));
                actual.resize(static_cast<std::size_t>(more));
                for (auto& sample : expected) sample = single.device->NextSample();
                block.device->NextSamples(actual.data(), more);
                ASSERT_EQ(expected, actual)
                    << c.name << " at " << rate << " Hz, frame " << frame << ", mid-block";
            }
            single.device->EndBlock();
            block.device->EndBlock();
            for (int channel = 0; channel < c.channels; ++channel) {
                ASSERT_EQ(single.device->TakeLevel(channel), block.device->TakeLevel(channel))
                    << c.name << " frame " << frame << " channel " << channel;
            }
        }
        EXPECT_GT(changes, 100) << c.name << " at " << rate << " Hz made too little sound to compare";
    }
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
                   {44100, 11025, 400000}},
        DeviceCase{
            "Mmc5", Make<CMMC5>, {{0x5000, 0x5007}, {0x5015, 0x5015}}, 2, false, {44100, 11025, 400000}},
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
                   {44100, 11025, 400000}}),
    chip_test::CaseName<DeviceCase>);

}  // namespace
