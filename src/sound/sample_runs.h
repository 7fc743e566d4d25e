#pragma once

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>

// Loops that make a run of one channel's samples inside a block. The clock
// type says when the run must stop: its Advance() moves to the next sample's
// time, or returns false (time left alone) when a waiting event is due there,
// so that the event is applied first, as it is one sample at a time.

// out[0] at the clock's time, then one sample a step until `count` are made
// or an event is due. Returns how many were made; `clock` is left at the
// time of the last one. The clock is copied so that the loop can keep it in
// registers: its stores could otherwise alias the channel's integer state.
template <class Clock, class MakeSample>
int RunSamples(std::int16_t* out, int count, Clock& clock, MakeSample&& make) {
    Clock local = clock;
    const int length = local.Reach(count);
    for (int i = 0; i < length; ++i) out[i] = static_cast<std::int16_t>(make());
    clock = local;
    return length;
}

// The same, for channels that spend most samples with nothing to do but
// step their waveform. `quiet()` says how many samples from now on (INT_MAX
// for "until an event") take the cheap path: `coast(out, n, clock)` makes up
// to n of those the same way and returns how many it made (fewer when an
// event fell due). Any other sample is made by `full(k)`, the one-sample routine
// (k: the sample's place in the run).
template <class Clock, class Quiet, class Full, class Coast>
int RunInStretches(std::int16_t* out, int count, Clock& clock, Quiet&& quiet, Full&& full, Coast&& coast) {
    Clock local = clock;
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

// How many samples from the clock's time on (at most `count`) come before an
// event is due; `clock` is left at the time of the last of them.
template <class Clock>
int RunLength(Clock& clock, int count) {
    return clock.Reach(count);
}

// The largest of `count` samples (count above 0), as a loop the compiler can vectorise.
inline int PeakOf(const std::int16_t* samples, int count) {
    std::int16_t peak = samples[0];
    for (int i = 1; i < count; ++i) peak = std::max(peak, samples[i]);
    return peak;
}

// `count` (0 or more) copies of `value`. Most holds of a level are a few
// samples long, so this takes a few wide stores, overlapping at the end,
// instead of a loop of one store per sample.
inline void FillLevel(std::int16_t* out, int count, std::int16_t value) {
    const std::uint64_t four = 0x0001000100010001u * static_cast<std::uint16_t>(value);
    const auto two = static_cast<std::uint32_t>(four);
    if (count >= 8) {
        int i = 0;
        for (; i + 16 <= count; i += 16) {
            for (int k = 0; k < 16; k += 4) std::memcpy(out + i + k, &four, sizeof four);
        }
        if (i + 8 <= count) {
            std::memcpy(out + i, &four, sizeof four);
            std::memcpy(out + i + 4, &four, sizeof four);
        }
        std::memcpy(out + count - 8, &four, sizeof four);
        std::memcpy(out + count - 4, &four, sizeof four);
    } else if (count >= 4) {
        std::memcpy(out, &four, sizeof four);
        std::memcpy(out + count - 4, &four, sizeof four);
    } else if (count >= 2) {
        std::memcpy(out, &two, sizeof two);
        std::memcpy(out + count - 2, &two, sizeof two);
    } else if (count == 1) {
        out[0] = value;
    }
}

// `count` copies of `value`, one a step, stopping early like RunSamples.
template <class Clock>
int FillSamples(std::int16_t* out, int count, Clock& clock, int value) {
    const int length = clock.Reach(count);
    if (value == 0) {
        // Silence, the usual case, takes the C library's memset.
        std::memset(out, 0, sizeof(std::int16_t) * static_cast<std::size_t>(length));
    } else {
        FillLevel(out, length, static_cast<std::int16_t>(value));
    }
    return length;
}
