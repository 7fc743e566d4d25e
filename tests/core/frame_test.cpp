#include <gtest/gtest.h>

#include "support/player_fixture.h"

namespace {

using Frames = PlayerTest;

TEST_F(Frames, NothingRunsOrSleepsWhileNothingIsLoaded) {
    player->RunFrame();
    EXPECT_EQ(clock.TotalSlept(), 0u);
    EXPECT_EQ(player->GetCpuCycles(), 0);
}

TEST_F(Frames, EachFrameCallsPlayOnceAndRunsExactlyTheFramesCycles) {
    ASSERT_TRUE(player->Load(FixturePath("idle.nsf")));
    const int afterInit = player->GetCpuCycles();
    EXPECT_GE(afterInit, 2 * CNSF::kInitCycles);
    EXPECT_LT(afterInit, 2 * CNSF::kInitCycles + 8);
    for (int frame = 1; frame <= 10; ++frame) {
        player->RunFrame();
        EXPECT_EQ(Ram(0x0202), frame);
        CpuRegisters regs;
        player->Cpu().GetRegisters(regs);
        EXPECT_EQ(regs.pc, CNSF::kPlayEntry);
        EXPECT_EQ(regs.a, 0);
    }
    // The overshoot of a slice is paid back by the next, so frames average out exactly.
    const int ran = player->GetCpuCycles() - afterInit;
    EXPECT_NEAR(ran, 10 * 30780, 8);
}

TEST_F(Frames, APlayThatNeverReturnsIsCutOffAndCalledAfreshEachFrame) {
    ASSERT_TRUE(player->Load(FixturePath("endless_play.nsf")));
    CpuRegisters regs;
    player->Cpu().GetRegisters(regs);
    const std::uint8_t stack = regs.s;
    const int frames = 600;
    for (int frame = 1; frame <= frames; ++frame) player->RunFrame();
    EXPECT_EQ(Ram(0x0202), frames & 0xFF);
    player->Cpu().GetRegisters(regs);
    // Each abandoned JSR leaves its return address on the stack, which wraps in page 1.
    EXPECT_EQ(regs.s, static_cast<std::uint8_t>(stack - 2 * frames));
    EXPECT_GT(Ram(0x0201), 0);  // PLAY really ran for most of each frame
}

TEST_F(Frames, FirstFrameStartsAPeriodAndWaitsUntilItIsDue) {
    ASSERT_TRUE(player->Load(FixturePath("idle.nsf")));
    player->RunFrame();
    EXPECT_EQ(clock.TotalSlept(), 16u);
    // 60 frames with time advancing only by the waits take one second.
    const std::uint32_t start = clock.NowMs();
    for (int i = 0; i < 60; ++i) player->RunFrame();
    EXPECT_EQ(clock.NowMs() - start, 1000u);
}

TEST_F(Frames, HeldSpacePlaysFourTimesAsFast) {
    ASSERT_TRUE(player->Load(FixturePath("idle.nsf")));
    player->SetFastPlay(true);
    player->RunFrame();  // starts a period
    const std::uint32_t start = clock.NowMs();
    for (int i = 0; i < 60; ++i) player->RunFrame();
    EXPECT_EQ(clock.NowMs() - start, 250u);
    EXPECT_EQ(Ram(0x0202), 61);
}

TEST_F(Frames, LateOrEarlyFramesRunAtOnceAndRestartThePeriod) {
    ASSERT_TRUE(player->Load(FixturePath("idle.nsf")));
    player->RunFrame();      // period starts, waits to 16 ms
    clock.Advance(25 + 17);  // the next frame (due at 33 ms) is 25 ms late
    const std::uint32_t slept = clock.TotalSlept();
    player->RunFrame();
    EXPECT_EQ(clock.TotalSlept(), slept);
    player->RunFrame();  // a fresh period: due 16 ms from now
    EXPECT_EQ(clock.TotalSlept(), slept + 16);

    player->SetFastPlay(true);
    player->RunFrame();  // a period begun at normal speed; fast play makes this frame due early
    player->SetFastPlay(false);
    const std::uint32_t before = clock.TotalSlept();
    for (int i = 0; i < 5; ++i) player->RunFrame();
    EXPECT_LE(clock.TotalSlept() - before, 5u * 19u);
}

}  // namespace
