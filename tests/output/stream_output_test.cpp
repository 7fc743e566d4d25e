/*
 * Drives a stream built on a null mixer through its calls: there is no buffer, the fill callback
 * does not run and the ring index stays 0, while the volume is still stored.
 */
#include "output/stream_output.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

TEST(StreamOutput, WithoutAMixerNothingIsStreamedYetTheVolumeIsKept) {
    StreamOutput stream(nullptr, 735, 44100);
    EXPECT_EQ(stream.Buffer(), nullptr);
    stream.SetRingEnabled(true);
    stream.SetPlaying(false);
    stream.SetPlaying(true);
    int fills = 0;
    EXPECT_FALSE(stream.FillAhead([&fills](std::int16_t*, std::size_t) { ++fills; }));
    EXPECT_EQ(fills, 0);
    EXPECT_EQ(stream.RingIndex(), 0u);
    stream.SetVolume(-1234);
    EXPECT_EQ(stream.Volume(), -1234);
}

}  // namespace
