#pragma once

#include <cstdint>

// The sample clock of one APU channel while it makes a run of samples inside
// a block. A run stops before the first sample at which a waiting event is
// due, so that the event is applied first, as it is one sample at a time.
struct ApuRunClock {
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

// out[0] at the clock's time, then one sample a step until `count` are made
// or an event is due. Returns how many were made; `clock` is left at the
// time of the last one. The clock is copied so that the loop can keep it in
// registers: its stores could otherwise alias the channel's integer state.
template <class MakeSample>
int RunSamples(std::int16_t* out, int count, ApuRunClock& clock, MakeSample&& make) {
    ApuRunClock local = clock;
    int made = 0;
    do {
        out[made++] = static_cast<std::int16_t>(make());
    } while (made < count && local.Advance());
    clock = local;
    return made;
}
