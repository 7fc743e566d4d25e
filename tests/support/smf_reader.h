/*
 * Turns the bytes of a MIDI file into one event list per track, with the delta times summed to
 * absolute ticks. A single cursor, `at`, runs through the data, and the reading lambdas move it
 * past what they take. The first problem found ends the parse with `error` set while the tracks
 * finished before it stay in the result, so look at `error` first.
 */
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Reads a Standard MIDI File back into its tracks of timed events, for
// tests. Running status is not used by our writer and is not accepted here.
struct SmfEvent {
    std::uint32_t tick;  // absolute
    std::vector<std::uint8_t> bytes;
    friend bool operator==(const SmfEvent&, const SmfEvent&) = default;
};

struct Smf {
    int format = -1;
    int division = 0;
    std::vector<std::vector<SmfEvent>> tracks;
    std::string error;  // empty when the file read cleanly
};

inline Smf ReadSmf(const std::vector<std::uint8_t>& data) {
    Smf smf;
    std::size_t at = 0;
    const auto need = [&](std::size_t n) { return at + n <= data.size(); };
    const auto u32 = [&] {
        std::uint32_t v = 0;
        for (int i = 0; i < 4; ++i) v = (v << 8) | data[at++];
        return v;
    };
    const auto u16 = [&] {
        const int v = (data[at] << 8) | data[at + 1];
        at += 2;
        return v;
    };
    // Reads a variable-length number, seven bits a byte, where a set high bit means that more
    // follow: 0x81 0x48 gives (1 << 7) | 0x48 = 200. It stops at `end` even in mid-number.
    const auto variable = [&](std::size_t end) {
        std::uint32_t v = 0;
        while (at < end) {
            const std::uint8_t b = data[at++];
            v = (v << 7) | (b & 0x7F);
            if (!(b & 0x80)) break;
        }
        return v;
    };
    if (!need(14) || std::string(data.begin(), data.begin() + 4) != "MThd") return smf.error = "no MThd", smf;
    at = 8;
    smf.format = u16();
    const int count = u16();
    smf.division = u16();
    for (int t = 0; t < count; ++t) {
        if (!need(8) || std::string(data.begin() + static_cast<long>(at),
                                    data.begin() + static_cast<long>(at) + 4) != "MTrk")
            return smf.error = "no MTrk", smf;
        at += 4;
        const std::uint32_t length = u32();
        const std::size_t end = at + length;
        if (end > data.size()) return smf.error = "track past the end", smf;
        std::vector<SmfEvent> events;
        std::uint32_t tick = 0;
        while (at < end) {
            tick += variable(end);
            const std::size_t start = at;
            const std::uint8_t status = data[at];
            if (status == 0xFF) {
                // Steps over 0xFF and the type byte to reach the length of the meta event.
                at += 2;
                const std::uint32_t metaLength = variable(end);
                at += metaLength;
            } else if (status >= 0x80) {
                const int kind = status & 0xF0;
                // 0xC0 and 0xD0 messages have one data byte; the rest are taken to have two.
                at += (kind == 0xC0 || kind == 0xD0) ? 2 : 3;
            } else {
                return smf.error = "running status or a stray data byte", smf;
            }
            if (at > end) return smf.error = "event past the track's end", smf;
            // Meta events are left out of this check because their contents may hold any byte
            // value.
            for (std::size_t i = start + 1; i < at && status != 0xFF; ++i) {
                if (data[i] & 0x80) return smf.error = "data byte with its high bit set", smf;
            }
            // The stored bytes begin at the status byte, so the delta time is not among them.
            events.push_back(
                {tick, {data.begin() + static_cast<long>(start), data.begin() + static_cast<long>(at)}});
        }
        smf.tracks.push_back(std::move(events));
    }
    return smf;
}
