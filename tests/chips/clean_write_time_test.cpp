// In the clean output a level changed by a register write steps at the
// write's own time within the sample, not at the sample's start.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "chip_setups.h"
#include "chips/fme7.h"
#include "chips/n106.h"
#include "chips/vrc6.h"
#include "sound/band_limited_steps.h"

namespace chip_test {
namespace {

constexpr int kSamples = 200;

struct WriteTimeCase {
    const char* name;
    // The clean levels of kSamples samples: `sounding` at cycle 0, then
    // `change` at cycle `at`.
    std::vector<double> (*render)(const Writes& sounding, const Writes& change, int at);
    Writes sounding;
    Writes change;
    int unitsPerCycle;  // device time units of the chip's write queue
};

template <class Device>
std::vector<double> Render(const Writes& sounding, const Writes& change, int at) {
    Rig<Device> rig;
    rig.WriteAt(0, sounding);
    rig.WriteAt(at, change);
    BandLimitedSteps steps(kSamples);
    rig->AddSteps(steps, kSamples);
    std::vector<double> levels;
    steps.Read(kSamples, [&levels](double level) { levels.push_back(level); });
    return levels;
}

// Where the levels first pass half way from their level at sample kSettled
// (the start's steps behind, the change still ahead) to their last, in
// samples, between two samples by straight lines.
constexpr std::size_t kSettled = 30;
double HalfWay(const std::vector<double>& levels) {
    const double half = (levels[kSettled] + levels.back()) / 2;
    const bool falling = levels.back() < levels[kSettled];
    for (std::size_t i = kSettled + 1; i < levels.size(); ++i) {
        const double before = levels[i - 1] - half;
        const double after = levels[i] - half;
        if (falling ? after <= 0 : after >= 0) return static_cast<double>(i - 1) + before / (before - after);
    }
    ADD_FAILURE() << "the level never passes half way";
    return 0;
}

class CleanWriteTime : public ::testing::TestWithParam<WriteTimeCase> {};

TEST_P(CleanWriteTime, StepIsHalfWayAtTheWritesTimeWithinTheSample) {
    const WriteTimeCase& c = GetParam();
    const std::uint32_t step = c.unitsPerCycle * chips::kCpuClock / static_cast<std::uint32_t>(kRate);
    // The first cycle of the sample around cycle 2000, and one 20 cycles
    // (about half a sample) later in the same sample.
    const std::uint32_t units = 2000u * c.unitsPerCycle / step * step;
    const int start = static_cast<int>((units + c.unitsPerCycle - 1) / c.unitsPerCycle);
    const int later = start + 20;
    const double apart = 20.0 * c.unitsPerCycle / step;  // samples

    const auto atStart = c.render(c.sounding, c.change, start);
    const auto atLater = c.render(c.sounding, c.change, later);
    ASSERT_GT(std::abs(atStart[kSettled] - atStart.back()), 1000) << "the change must be heard";
    EXPECT_NEAR(HalfWay(atLater) - HalfWay(atStart), apart, 0.1);
    // And the write at the sample's start is half way where a step at that
    // sample's start is: kDelay samples late, plus the start's own fraction.
    const double startSample = static_cast<double>(start) * c.unitsPerCycle / step;
    EXPECT_NEAR(HalfWay(atStart), startSample + BandLimitedSteps::kDelay, 0.1);
}

INSTANTIATE_TEST_SUITE_P(Chips, CleanWriteTime,
                         ::testing::Values(
                             // Pulse 1 high for its first 700 samples (period $FFF); volume 15 -> 0.
                             WriteTimeCase{"Vrc6Volume",
                                           Render<CVRC6>,
                                           {{0x9000, 0x7F}, {0x9001, 0xFF}, {0x9002, 0x0F}},
                                           {{0x9000, 0x70}},
                                           8},
                             // The sawtooth's first accumulator step stands for 90 samples
                             // (period $FFF); the period written down to 0 silences it.
                             WriteTimeCase{"Vrc6SawtoothOff",
                                           Render<CVRC6>,
                                           {{0xB000, 0x3F}, {0xB001, 0xFF}, {0xB002, 0x0F}},
                                           {{0xB001, 0x00}, {0xB002, 0x00}},
                                           8},
                             // Tone A's first half lasts 1600 samples (period $FFF); volume 15 -> 0.
                             WriteTimeCase{"Fme7Volume", Render<CFME7>,
                                           Fme7({{0, 0xFF}, {1, 0x0F}, {8, 15}, {7, 0x3E}}), Fme7({{8, 0}}),
                                           16},
                             // Channel 7 at a crawl on the square wave's high half; volume 15 -> 0.
                             WriteTimeCase{"N106Volume",
                                           Render<CN106>,
                                           N106SquareWave() + N106Channel(7, 0x10, 0, 0x0F),
                                           {{0xF800, 0x7F}, {0x4800, 0x00}},
                                           256}),
                         CaseName<WriteTimeCase>);

}  // namespace
}  // namespace chip_test
