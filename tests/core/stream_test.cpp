/*
 * Checks the path of samples from the two devices through the player's stream into a mixer buffer
 * and out of the sink. RunFrame writes at most one block, and only after the write cursor has
 * entered a new block, so tests alternate RunFrame with Pull, which moves the cursors on.
 */
#include <gtest/gtest.h>

#include "output/dsound.h"
#include "output/offline_sink.h"
#include "output/sound_buffer.h"
#include "support/player_fixture.h"

namespace {

// A player streaming into the mixer, with the sink pulled by the test.
class Stream : public PlayerTest {
protected:
    void SetUp() override {
        auto owned = std::make_unique<OfflineSink>(1024);
        // Ownership moves into the mixer on the next line; this plain pointer stays usable as long
        // as the mixer lives.
        sink = owned.get();
        mixer = std::make_unique<CDSOUND>(std::move(owned), &log);
        ASSERT_TRUE(mixer->Init());
        MakePlayer(true, mixer.get());
        ASSERT_TRUE(player->Load(FixturePath("idle.nsf")));
        player->Stream().SetRingEnabled(true);
    }
    // The mixer belongs to this class and is destroyed before the base class's members, so the
    // player that uses it has to be released here.
    void TearDown() override { player.reset(); }

    // Plays `frames` of output, moving the buffer's cursors on.
    std::vector<std::int16_t> Pull(std::size_t frames) {
        // Output is interleaved stereo, two samples per frame.
        std::vector<std::int16_t> out(frames * 2);
        sink->Pull(out.data(), frames);
        return out;
    }

    OfflineSink* sink = nullptr;
    std::unique_ptr<CDSOUND> mixer;
};

TEST_F(Stream, TheBufferHoldsTenBlocksAtTheSamplingRate) {
    SoundBuffer* buffer = player->Stream().Buffer();
    ASSERT_NE(buffer, nullptr);
    // 2205 samples of 2 bytes, ten times, are 44100 bytes or half a second of mono sound.
    EXPECT_EQ(buffer->Bytes(), 2205u * 2 * 10);
    EXPECT_EQ(buffer->Frequency(), 44100u);
    EXPECT_EQ(buffer->Channels(), 1);
    EXPECT_TRUE(buffer->IsPlaying());
}

TEST_F(Stream, OneBlockIsWrittenWhenTheWriteCursorEntersANewBlock) {
    deviceA->sampleValue = 1000;
    player->RunFrame();  // the write cursor sits in block 0: not the last block (1), so fill block 1
    EXPECT_EQ(deviceA->samples, 2205);
    EXPECT_EQ(deviceA->blocks, 1);
    player->RunFrame();  // same block: nothing more
    EXPECT_EQ(deviceA->samples, 2205);

    Pull(2205 * 2);  // play on by two blocks
    player->RunFrame();
    // Two blocks have played, yet one frame adds just one block.
    EXPECT_EQ(deviceA->samples, 2 * 2205);
    EXPECT_EQ(deviceA->frames, 3);
}

TEST_F(Stream, StreamedSamplesReachTheOutputAndTheRing) {
    deviceA->sampleValue = 30000;
    deviceB->sampleValue = 10000;
    player->RunFrame();
    // 30000 + 10000 = 40000 is clamped to the 16-bit maximum.
    EXPECT_EQ(player->Stream().Ring()[0], 32767);
    // The index wraps at 1024: 2205 - 2 * 1024 = 157.
    EXPECT_EQ(player->Stream().RingIndex(), 2205u % 1024u);
    const auto played = Pull(2205 * 2);  // block 0 (silence), then block 1
    EXPECT_EQ(played[0], 0);
    // 2 * 2205 samples skip block 0, and 200 more land 100 frames into block 1.
    EXPECT_EQ(played[2 * 2205 + 200], 32767);

    deviceA->sampleValue = -30000;
    deviceB->sampleValue = -10000;
    player->RunFrame();
    // Adding 1023 modulo 1024 steps back to the newest entry without going below zero.
    EXPECT_EQ(player->Stream().Ring()[(player->Stream().RingIndex() + 1023) % 1024], -32768);
}

TEST_F(Stream, StoppedStreamWritesNothingButFramesGoOn) {
    player->SetPlaying(false);
    EXPECT_FALSE(player->Stream().Buffer()->IsPlaying());
    for (int i = 0; i < 3; ++i) player->RunFrame();
    EXPECT_EQ(deviceA->samples, 0);
    EXPECT_EQ(deviceA->frames, 3);
    EXPECT_EQ(deviceB->playingCalls.back(), false);
}

TEST_F(Stream, VolumeAndSongStartReachTheBuffer) {
    player->SetVolume(0);
    EXPECT_EQ(player->Stream().Buffer()->Volume(), -4000);
    player->StartSong(1);
    EXPECT_EQ(player->Stream().Buffer()->Volume(), 0);
}

TEST_F(Stream, WithoutTheRingNothingIsCopied) {
    player->Stream().SetRingEnabled(false);
    // A nonzero sample, so that a copy into the ring would show.
    deviceA->sampleValue = 5;
    player->RunFrame();
    EXPECT_EQ(player->Stream().RingIndex(), 0u);
    EXPECT_EQ(player->Stream().Ring()[0], 0);
}

}  // namespace
