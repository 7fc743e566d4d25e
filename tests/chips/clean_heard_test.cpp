// The clean output walks a run that begins with writes nothing can hear
// (a latch, a register rewritten with its own value) together with the run
// before it. A write taken for unheard that does change the sound would be
// heard from that earlier run's start: these scripts rewrite registers with
// the values they hold, across a song's start that clears what they set, and
// the run loops must still give the one-sample reference's levels.
#include <gtest/gtest.h>

#include <cstddef>
#include <functional>
#include <vector>

#include "chip_setups.h"
#include "chips/fme7.h"
#include "chips/vrc6.h"
#include "sound/band_limited_steps.h"

namespace chip_test {
namespace {

constexpr int kFrame = 735;
constexpr int kFrameCycles = 29781;

// Writes at a cycle within the frame.
struct TimedWrites {
    int cycle;
    Writes writes;
};
// A frame: whether the song starts again before it (the device's Reset), then its writes.
struct Frame {
    bool reset;
    std::vector<TimedWrites> writes;
};

// The clean levels of the frames in turn, from the run loops (pulled in
// uneven pieces) and from the one-sample reference.
template <class Device>
void RenderBoth(const std::vector<Frame>& frames, std::vector<double>& runs, std::vector<double>& reference) {
    Rig<Device> block;
    Rig<Device> single;
    BandLimitedSteps blockSteps(kFrame);
    BandLimitedSteps singleSteps(kFrame);
    const auto keep = [](std::vector<double>& into) {
        return [&into](double level) { into.push_back(level); };
    };
    int cycle = 0;
    for (const Frame& frame : frames) {
        for (Rig<Device>* rig : {&block, &single}) {
            if (frame.reset) (*rig)->Reset();
            for (const TimedWrites& w : frame.writes) rig->WriteAt(cycle + w.cycle, w.writes);
        }
        cycle += kFrameCycles;
        block.machine.cycles = single.machine.cycles = cycle;
        for (int done = 0, piece = 97; done < kFrame; done += piece, piece = piece * 3 % 401 + 1) {
            const int n = std::min(piece, kFrame - done);
            block->AddSteps(blockSteps, n);
            blockSteps.Read(n, keep(runs));
        }
        single->AddStepsBySample(singleSteps, kFrame);
        singleSteps.Read(kFrame, keep(reference));
        block->EndBlock();
        single->EndBlock();
    }
}

struct HeardCase {
    const char* name;
    void (*render)(const std::vector<Frame>& frames, std::vector<double>& runs,
                   std::vector<double>& reference);
    std::vector<Frame> frames;
};

class CleanHeard : public ::testing::TestWithParam<HeardCase> {};

TEST_P(CleanHeard, RewrittenRegistersKeepTheReferencesLevels) {
    const HeardCase& c = GetParam();
    std::vector<double> runs;
    std::vector<double> reference;
    c.render(c.frames, runs, reference);
    ASSERT_EQ(runs.size(), reference.size());
    int changes = 0;
    for (std::size_t i = 0; i < runs.size(); ++i) {
        ASSERT_EQ(runs[i], reference[i]) << c.name << ": sample " << i;
        if (i > 0 && reference[i] != reference[i - 1]) ++changes;
    }
    EXPECT_GT(changes, 100) << c.name << " must sound";
}

// Channel A's period, volume and enable, rewritten at `cycle` with the values they hold.
TimedWrites Fme7ToneA(int cycle) {
    return {cycle, Fme7({{0, 0x40}, {1, 0x00}, {8, 15}, {7, 0x3E}})};
}

const HeardCase kCases[] = {
    // After a song's start the periods stand but their steps are gone, and
    // the tone is off: the same values written again are heard.
    {"Fme7SongStart",
     RenderBoth<CFME7>,
     {{false, {Fme7ToneA(0), Fme7ToneA(9000)}},
      {true, {{3000, Fme7({{8, 15}})}, {7000, Fme7({{7, 0x3E}})}, {15000, Fme7({{0, 0x40}})}}},
      {false, {Fme7ToneA(100), {20000, Fme7({{1, 0x00}})}}}}},
    // The same volume at many times, once with the envelope bit, and the
    // envelope's shape written again (which starts it again).
    {"Fme7Envelope",
     RenderBoth<CFME7>,
     {{false, {Fme7ToneA(0), {10, Fme7({{11, 0x02}, {12, 0x00}, {13, 14}})}}},
      {false, {{4000, Fme7({{8, 15}})}, {8000, Fme7({{8, 0x1F}})}, {12000, Fme7({{13, 14}})}}},
      {false, {{5000, Fme7({{8, 0x1F}, {12, 0x00}})}, {16000, Fme7({{13, 14}, {6, 7}})}}},
      {false, {{2000, Fme7({{8, 15}})}, {22000, Fme7({{8, 0x1F}})}}}}},
    // The VRC6's registers rewritten with their values, and a song's start
    // that clears them, after which the same values are new again.
    {"Vrc6",
     RenderBoth<CVRC6>,
     {{false, {{0, kVrc6AllChannels}, {9000, kVrc6AllChannels}}},
      {false, {{3000, {{0x9000, 0x7F}, {0xB000, 42}}}, {6000, {{0x9000, 0x3F}}}, {18000, kVrc6AllChannels}}},
      {true, {{5000, {{0xA000, 0x3F}}}, {11000, kVrc6AllChannels}, {14000, kVrc6AllChannels}}},
      {false, {{1000, {{0x9003, 0x00}, {0xB002, 0x01}}}, {25000, {{0xA002, 0x01}}}}}}},
};

INSTANTIATE_TEST_SUITE_P(Chips, CleanHeard, ::testing::ValuesIn(kCases), CaseName<HeardCase>);

}  // namespace
}  // namespace chip_test
