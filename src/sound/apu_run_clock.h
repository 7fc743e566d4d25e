#pragma once

#include <algorithm>
#include <climits>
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

// The same, for channels that spend most samples with nothing to do but
// step their waveform. `quiet()` says how many samples from now on (INT_MAX
// for "until an event") take the cheap path: `coast(out, n, clock)` makes up
// to n of those the same way and returns how many it made (fewer when an
// event fell due). Any other sample is made by `full(k)`, the one-sample routine
// (k: the sample's place in the run).
template <class Quiet, class Full, class Coast>
int RunInStretches(std::int16_t* out, int count, ApuRunClock& clock, Quiet&& quiet, Full&& full, Coast&& coast) {
    ApuRunClock local = clock;
    int made = 0;
    while (true) {
        const int stretch = std::min(quiet(), count - made);
        if (stretch == 0) {
            out[made] = static_cast<std::int16_t>(full(made));
            ++made;
        } else {
            const int coasted = coast(out + made, stretch, local);
            made += coasted;
            if (coasted < stretch) break;
        }
        if (made == count || !local.Advance()) break;
    }
    clock = local;
    return made;
}

// `count` copies of `value`, one a step, stopping early like RunSamples.
inline int FillSamples(std::int16_t* out, int count, ApuRunClock& clock, int value) {
    ApuRunClock local = clock;
    int made = 0;
    do {
        out[made++] = static_cast<std::int16_t>(value);
    } while (made < count && local.Advance());
    clock = local;
    return made;
}
