#pragma once

#include <cstdint>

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
};
