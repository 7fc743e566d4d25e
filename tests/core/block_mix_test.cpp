// Mixing a block at a time must give exactly the samples and meter levels
// that one sample at a time gives, on the APU and on every chip, whatever
// the block sizes and with channels muted on the way.
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "core/nsf.h"
#include "support/player_fixture.h"

namespace {

using Player = StandalonePlayer;

class BlockMix : public ::testing::TestWithParam<const char*> {};

TEST_P(BlockMix, MatchesOneSampleAtATime) {
    const std::string path = std::string(SORVEL_DEMO_DIR) + "/" + GetParam() + ".nsf";
    Player single;
    Player block;
    ASSERT_TRUE(single.nsf->Load(path));
    ASSERT_TRUE(block.nsf->Load(path));

    // Pulls that end inside, on and past the 256- and 512-sample chunks,
    // and frames that pull far more than one frame's worth.
    const std::array<int, 9> pulls = {1, 100, 255, 256, 257, 511, 735, 1100, 2048};
    std::vector<std::int16_t> expected;
    std::vector<std::int16_t> actual;
    for (int frame = 0; frame < 300; ++frame) {
        if (frame % 40 == 20) {
            // Mute one channel for a while: the APU's five, then the chip's first ones.
            const int channel = (frame / 40) % 8;
            for (Player* p : {&single, &block}) p->nsf->SetChannelEnabled(channel, false);
        } else if (frame % 40 == 35) {
            for (Player* p : {&single, &block}) {
                for (int channel = 0; channel < 16; ++channel) p->nsf->SetChannelEnabled(channel, true);
            }
        }
        single.nsf->RunEmulationFrame();
        block.nsf->RunEmulationFrame();

        const int count = pulls[frame % pulls.size()];
        expected.resize(count);
        actual.resize(count);
        for (auto& sample : expected) sample = single.nsf->NextMixedSample();
        block.nsf->NextMixedSamples(actual.data(), actual.size());
        ASSERT_EQ(expected, actual) << GetParam() << " frame " << frame;
        single.nsf->EndDeviceBlocks();
        block.nsf->EndDeviceBlocks();

        for (int channel = 0; channel < 16; ++channel) {
            ASSERT_EQ(single.nsf->TakeLevel(channel), block.nsf->TakeLevel(channel))
                << GetParam() << " frame " << frame << " channel " << channel;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Demos, BlockMix,
                         ::testing::Values("demo", "vrc6", "vrc7", "fds", "mmc5", "n106", "fme7"));
// The same tunes stopping at frame 240: the channels fall silent inside the run.
INSTANTIATE_TEST_SUITE_P(StoppingDemos, BlockMix,
                         ::testing::Values("stopping/demo-stops", "stopping/vrc6-stops",
                                           "stopping/vrc7-stops", "stopping/fds-stops", "stopping/mmc5-stops",
                                           "stopping/n106-stops", "stopping/fme7-stops"));

// Meters that nobody reads are not kept: the samples stay the same, the
// levels read 0, and they come back when metering is on again.
class Metering : public ::testing::TestWithParam<const char*> {};

TEST_P(Metering, OffLeavesTheSamplesAndReadsZero) {
    const std::string path = std::string(SORVEL_DEMO_DIR) + "/" + GetParam() + ".nsf";
    Player metered;
    Player unmetered;
    ASSERT_TRUE(metered.nsf->Load(path));
    ASSERT_TRUE(unmetered.nsf->Load(path));
    unmetered.nsf->SetMetering(false);
    std::vector<std::int16_t> expected(735);
    std::vector<std::int16_t> actual(735);
    int meteredSum = 0;
    for (int frame = 0; frame < 120; ++frame) {
        for (Player* p : {&metered, &unmetered}) p->nsf->RunEmulationFrame();
        metered.nsf->NextMixedSamples(expected.data(), expected.size());
        unmetered.nsf->NextMixedSamples(actual.data(), actual.size());
        ASSERT_EQ(expected, actual) << GetParam() << " frame " << frame;
        for (Player* p : {&metered, &unmetered}) p->nsf->EndDeviceBlocks();
        for (int channel = 0; channel < 13; ++channel) {
            meteredSum += metered.nsf->TakeLevel(channel);
            ASSERT_EQ(unmetered.nsf->TakeLevel(channel), 0) << GetParam() << " channel " << channel;
        }
    }
    EXPECT_GT(meteredSum, 0);

    // Turned on again (and kept by a new device pair), the meters read what is made.
    unmetered.nsf->SetMetering(true);
    unmetered.nsf->CreateDevices(unmetered.nsf->Engine());
    int sum = 0;
    for (int frame = 0; frame < 60; ++frame) {
        unmetered.nsf->RunEmulationFrame();
        unmetered.nsf->NextMixedSamples(actual.data(), actual.size());
        unmetered.nsf->EndDeviceBlocks();
        for (int channel = 0; channel < 13; ++channel) sum += unmetered.nsf->TakeLevel(channel);
    }
    EXPECT_GT(sum, 0) << GetParam();
}

INSTANTIATE_TEST_SUITE_P(Demos, Metering,
                         ::testing::Values("demo", "vrc6", "vrc7", "fds", "mmc5", "n106", "fme7"));

}  // namespace
