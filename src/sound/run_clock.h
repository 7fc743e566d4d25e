#pragma once

#include <algorithm>
#include <cstdint>

// When within the sample at device time `time` (which spans the times
// (time - step, time]) an event stamped `stamp` fell, in `phases` parts of
// the sample from its start. Unsigned: a stamp from before the sample (left
// waiting across a block's end, or from before the device time wrapped)
// counts as its start, 0.
inline int PhaseWithin(std::uint32_t stamp, std::uint32_t time, std::uint32_t step, int phases) {
    const std::uint32_t into = stamp - (time - step);
    if (into >= step) return 0;
    return static_cast<int>(std::uint64_t{into} * static_cast<std::uint32_t>(phases) / step);
}

// The sample clock of a channel while it makes a run of samples inside a
// block (sound/sample_runs.h): device time, compared unsigned as the APU's
// event queues and the chips' timed write queue compare it.
struct RunClock {
    std::uint32_t time = 0;       // device time of the sample being made
    std::uint32_t step = 0;       // device time per sample
    std::uint32_t nextStamp = 0;  // the oldest waiting event's stamp, if `waiting`
    bool waiting = false;

    // On to the next sample; false, with the time left alone, when an event is due there.
    bool Advance() {
        const std::uint32_t next = time + step;
        if (waiting && nextStamp < next) return false;
        time = next;
        return true;
    }

    // How many samples from this one on (at least 1, at most `count`) come
    // before an event is due, moving the time to the last of them: the same
    // as calling Advance until it fails or `count` samples are reached, but
    // worked out at once.
    int Reach(int count) {
        int length = count;
        if (waiting) {
            const std::uint64_t last =
                time + static_cast<std::uint64_t>(step) * static_cast<std::uint64_t>(count - 1);
            if (last > UINT32_MAX) return ReachStepByStep(count);  // the time wraps on the way
            // Below the wrap the sample times only grow: the event stops the
            // first sample whose time passes its stamp.
            if (nextStamp < time) {
                length = 1;
            } else if (step != 0) {
                length = static_cast<int>(std::min<std::uint64_t>((nextStamp - time) / step + 1, count));
            }
        }
        time += step * static_cast<std::uint32_t>(length - 1);
        return length;
    }

private:
    int ReachStepByStep(int count) {
        int length = 1;
        while (length < count && Advance()) ++length;
        return length;
    }
};
