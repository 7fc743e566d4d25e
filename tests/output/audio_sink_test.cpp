/*
 * Checks that an OfflineSink hands out the mixer's sound only between Init and Close, and silence
 * before and after.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "output/dsound.h"
#include "output/offline_sink.h"
#include "output/sound_buffer.h"

namespace {

TEST(SinkOffline, PullsTheMixerOnlyWhileOpen) {
    auto owned = std::make_unique<OfflineSink>(512);
    // The mixer takes the sink over below, so this reference is good only while the mixer lives.
    OfflineSink& sink = *owned;
    EXPECT_EQ(sink.PeriodFrames(), 512u);
    CDSOUND mixer(std::move(owned), nullptr);
    auto buffer = mixer.CreateBuffer(8, 16, 44100, 2, BufferKind::Static);
    LockedRegion region;
    ASSERT_TRUE(buffer->Lock(0, 8, region));
    std::fill_n(static_cast<std::int16_t*>(region.first), 4, std::int16_t{-700});
    buffer->Unlock(region);
    buffer->Play(true);

    // Filled with 1, so the count of zeros proves that Pull writes silence and does not just leave
    // the array alone.
    std::vector<std::int16_t> out(2 * 16, 1);
    sink.Pull(out.data(), 16);  // not opened yet: silence
    EXPECT_EQ(std::count(out.begin(), out.end(), 0), 32);
    ASSERT_TRUE(mixer.Init());
    sink.Pull(out.data(), 16);
    EXPECT_EQ(std::count(out.begin(), out.end(), -700), 32);
    sink.Close();
    sink.Pull(out.data(), 16);
    EXPECT_EQ(std::count(out.begin(), out.end(), 0), 32);
    buffer.reset();
}

}  // namespace
