#include "sound/timed_write_queue.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// At 1000 samples a second: 8 device units per sample, 8 per CPU cycle, so
// one cycle per sample; four records at most.
constexpr int kRate = 1000;
using Queue = TimedWriteQueue<4, 3, 8000>;

struct Log {
    std::vector<int> values;
    void operator()(const PendingWrite& write) { values.push_back(write.value); }
};

TEST(TimedWriteQueue, ClockStepIsUnitsPerSecondOverRate) {
    EXPECT_EQ(Queue(kRate).ClockStep(), 8u);
    EXPECT_EQ((TimedWriteQueue<1, 3, 14318176>(44100).ClockStep()), 324u);
}

TEST(TimedWriteQueue, RecordIsDueOnceTheClockHasPassedItsStamp) {
    Queue queue(kRate);
    Log log;
    queue.Post(0, 0x9000, 1);
    queue.Post(2, 0x9000, 2);  // stamp 16: equal to the clock after two samples, so it waits for the third
    queue.Post(2, 0x9000, 3);

    queue.Advance(log);  // clock 8
    EXPECT_EQ(log.values, (std::vector<int>{1}));
    queue.Advance(log);  // clock 16
    EXPECT_EQ(log.values, (std::vector<int>{1}));
    queue.Advance(log);  // clock 24
    EXPECT_EQ(log.values, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(queue.Count(), 0);
}

TEST(TimedWriteQueue, RecordCarriesAddressValueAndKind) {
    Queue queue(kRate);
    queue.Post(0, 0x14800, 0x1AB, false);  // only 16 address bits and 8 value bits count
    PendingWrite seen;
    queue.Advance([&seen](const PendingWrite& write) { seen = write; });
    EXPECT_EQ(seen.stamp, 0u);
    EXPECT_EQ(seen.address, 0x4800);
    EXPECT_EQ(seen.value, 0xAB);
    EXPECT_EQ(seen.isWrite, 0);
}

TEST(TimedWriteQueue, FullQueueDropsTheWriteUntilOneIsConsumed) {
    Queue queue(kRate);
    Log log;
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(queue.Post(static_cast<std::uint32_t>(i), 0, i));
    EXPECT_FALSE(queue.Post(0, 0, 99));
    queue.Advance(log);  // consumes the first
    EXPECT_TRUE(queue.Post(10, 0, 4));
    for (int i = 0; i < 20; ++i) queue.Advance(log);
    EXPECT_EQ(log.values, (std::vector<int>{0, 1, 2, 3, 4}));
}

TEST(TimedWriteQueue, ResyncMovesTheClockToTheCpuTimeAndKeepsWaitingRecords) {
    Queue queue(kRate);
    Log log;
    for (int i = 0; i < 50; ++i) queue.Advance(log);  // clock well ahead of cycle 10
    queue.Resync(10, log);
    EXPECT_EQ(queue.Clock(), 80u);
    queue.Post(12, 0, 7);   // stamp 96
    queue.Resync(11, log);  // clock 88: the record waits
    EXPECT_TRUE(log.values.empty());
    queue.Advance(log);  // clock 96, equal to the stamp
    EXPECT_TRUE(log.values.empty());
    queue.Advance(log);  // clock 104
    EXPECT_EQ(log.values, (std::vector<int>{7}));
}

TEST(TimedWriteQueue, ResyncAfterTheDeviceTimeWrappedAppliesEverythingInOrder) {
    Queue queue(kRate);
    Log log;
    const std::uint32_t wrapCycles = 1u << 29;  // cycles << 3 reaches 2^32 here
    queue.Resync(wrapCycles - 100, log);
    queue.Post(wrapCycles - 50, 0, 1);
    queue.Post(wrapCycles - 40, 0, 2);
    queue.Resync(wrapCycles + 5, log);  // device time 40, below the last block's
    EXPECT_EQ(log.values, (std::vector<int>{1, 2}));
    EXPECT_EQ(queue.Count(), 0);
    EXPECT_EQ(queue.Clock(), 40u);
}

TEST(TimedWriteQueue, ClearDropsWaitingRecordsAndRestartClockForgetsTheLastBlock) {
    Queue queue(kRate);
    Log log;
    queue.Resync(1000, log);
    queue.Post(1000, 0, 1);
    queue.Clear();
    queue.RestartClock();
    EXPECT_EQ(queue.Clock(), 0u);

    // With the last block time back at 0, cycle 0 is no wrap: the record waits for its sample.
    queue.Post(0, 0, 2);
    queue.Resync(0, log);
    EXPECT_TRUE(log.values.empty());
    queue.Advance(log);
    EXPECT_EQ(log.values, (std::vector<int>{2}));
}

TEST(TimedWriteQueue, TimedAdvanceTellsWhenWithinTheSampleTheLastWriteFell) {
    // 16 units a sample, 8 a cycle: cycle 2n + 1 is half way through sample n.
    TimedWriteQueue<4, 3, 16000> queue(kRate);
    Log log;
    EXPECT_EQ(queue.AdvanceTimed(log, 256), 0);  // nothing applied
    queue.Post(2, 0x9000, 1);                    // at the start of sample 1
    queue.Post(3, 0x9000, 2);                    // half way
    EXPECT_EQ(queue.AdvanceTimed(log, 256), 128);
    queue.Post(5, 0x9000, 3);
    queue.Post(5, 0x4800, 4, false);  // a read changes no level: the write's time counts
    EXPECT_EQ(queue.AdvanceTimed(log, 256), 128);
    queue.Post(7, 0x4800, 5, false);
    EXPECT_EQ(queue.AdvanceTimed(log, 256), 0);
    EXPECT_EQ(log.values, (std::vector<int>{1, 2, 3, 4, 5}));

    // A write left waiting from more than half the device time's range before counts as the sample's start.
    queue.Post(9, 0x9000, 6);
    queue.Resync(0x18000000, log);  // device time 0xC0000000
    EXPECT_EQ(queue.AdvanceTimed(log, 256), 0);
    EXPECT_EQ(log.values.back(), 6);
}

}  // namespace
