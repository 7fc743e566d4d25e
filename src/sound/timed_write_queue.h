#pragma once

#include <cstdint>

#include "sound/chip_clock.h"
#include "sound/fixed_ring.h"
#include "sound/run_clock.h"

// One CPU access to a chip, held back until the chip's sample clock reaches it.
// The layout matches two 32-bit words: the stamp, then address, value and flag.
struct PendingWrite {
    std::uint32_t stamp = 0;    // device time of the access
    std::uint16_t address = 0;  // CPU address
    std::uint8_t value = 0;     // byte written (nothing for a read)
    std::uint8_t isWrite = 0;   // 1 for a write, 0 for a read (only the Namco 106 queues reads)
};

// The timed register writes of the software expansion chips.
//
// The CPU runs a whole frame before the samples of that frame are made, so a
// write applied at once would land on the wrong sample. Instead each access
// is stamped with the CPU time in device units (cycles << TimeShift) and
// handed back when the device clock, which moves by one clock step per output
// sample, has passed the stamp. At the end of each block the clock jumps to
// the CPU time again.
//
// Capacity: records that may wait. TimeShift: device units per CPU cycle as a
// power of two. DeviceUnitsPerSecond: the clock step is this / sample rate.
template <int Capacity, int TimeShift, std::uint32_t DeviceUnitsPerSecond>
class TimedWriteQueue {
public:
    static_assert(TimeShift >= 0 && TimeShift < 32);

    explicit TimedWriteQueue(int sampleRate)
        : clockStep_(DeviceUnitsPerSecond / static_cast<std::uint32_t>(chips::UsableSampleRate(sampleRate))) {
    }

    static constexpr std::uint32_t DeviceTime(std::uint32_t cpuCycles) { return cpuCycles << TimeShift; }

    // Stamps the access with the CPU time; false, and the access is lost, when
    // `Capacity` records are already waiting.
    bool Post(std::uint32_t cpuCycles, int address, int value, bool isWrite = true) {
        PendingWrite record;
        record.stamp = DeviceTime(cpuCycles);
        record.address = static_cast<std::uint16_t>(address);
        record.value = static_cast<std::uint8_t>(value);
        record.isWrite = isWrite ? 1 : 0;
        return ring_.Push(record);
    }

    // One output sample: the clock moves on by one step and every access
    // stamped before it goes to `apply(const PendingWrite&)`, oldest first.
    // The comparison is plain unsigned, so a stamp equal to the clock waits.
    template <class Apply>
    void Advance(Apply&& apply) {
        clock_ += clockStep_;
        while (!ring_.Empty() && ring_.Oldest().stamp < clock_) ApplyOldest(apply);
    }

    // The same for a run of samples (sound/sample_runs.h): Advance for the
    // run's first sample, then a clock that stops the run where the next
    // waiting access falls due; EndRun takes over where the run stopped.
    template <class Apply>
    RunClock BeginRun(Apply&& apply) {
        Advance(apply);
        return RunFromHere();
    }

    // Advance for the clean output, which also hears when within the sample
    // a write falls: returns the time of the last write it applied, in
    // `phases` parts of the sample from its start, or 0 when none (reads
    // change no level). The sample spans the device times (clock - step, clock].
    template <class Apply>
    int AdvanceTimed(Apply&& apply, int phases) {
        clock_ += clockStep_;
        const std::uint32_t start = clock_ - clockStep_;
        std::uint32_t last = start;
        while (!ring_.Empty() && ring_.Oldest().stamp < clock_) {
            if (ring_.Oldest().isWrite) last = ring_.Oldest().stamp;
            ApplyOldest(apply);
        }
        // Unsigned: a stamp from before the sample (left waiting across a
        // resync, or from before the device time wrapped) counts as its start.
        const std::uint32_t into = last - start;
        if (into >= clockStep_) return 0;
        return static_cast<int>(std::uint64_t{into} * static_cast<std::uint32_t>(phases) / clockStep_);
    }

    // BeginRun for the clean output: `writePhase` gets AdvanceTimed's time.
    template <class Apply>
    RunClock BeginTimedRun(Apply&& apply, int phases, int& writePhase) {
        writePhase = AdvanceTimed(apply, phases);
        return RunFromHere();
    }
    void EndRun(const RunClock& clock) { clock_ = clock.time; }

    // End of a block: the clock jumps to the CPU time. When device time has
    // wrapped (or the cycle count restarted) since the last block, the waiting
    // stamps can no longer be compared, so they are all applied at once.
    template <class Apply>
    void Resync(std::uint32_t cpuCycles, Apply&& apply) {
        const std::uint32_t now = DeviceTime(cpuCycles);
        if (lastBlockTime_ > now) {
            while (!ring_.Empty()) ApplyOldest(apply);
        }
        clock_ = now;
        lastBlockTime_ = now;
    }

    // Drops every waiting record.
    void Clear() { ring_.Clear(); }
    // Device clock and last block time back to 0.
    void RestartClock() {
        clock_ = 0;
        lastBlockTime_ = 0;
    }
    void ForgetLastBlock() { lastBlockTime_ = 0; }

    std::uint32_t Clock() const { return clock_; }
    std::uint32_t ClockStep() const { return clockStep_; }
    int Count() const { return ring_.Count(); }

private:
    // A run from the sample just made on, stopping where the next waiting access falls due.
    RunClock RunFromHere() const {
        RunClock clock{clock_, clockStep_};
        clock.waiting = !ring_.Empty();
        if (clock.waiting) clock.nextStamp = ring_.Oldest().stamp;
        return clock;
    }

    template <class Apply>
    void ApplyOldest(Apply& apply) {
        const PendingWrite record = ring_.Oldest();
        ring_.DropOldest();
        apply(record);
    }

    chips::FixedRing<PendingWrite, Capacity> ring_;
    std::uint32_t clock_ = 0;          // device time of the sample being made
    std::uint32_t lastBlockTime_ = 0;  // device time at the previous Resync
    std::uint32_t clockStep_;          // device time per output sample
};
