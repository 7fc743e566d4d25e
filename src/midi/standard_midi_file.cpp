/*
 * Collects the messages of up to two ports in memory and assembles them into a MIDI file. Each
 * port handle stamps a message with the file's current tick and passes it to its track, which
 * encodes it at once as a time difference and notes which keys sound. The tick must therefore be
 * set before the messages it belongs to and must not run backwards. Handles refer to the file
 * object, which has to outlive them. Asking for the bytes or saving finishes the file for good.
 */
#include "midi/standard_midi_file.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "base/replacing_file.h"

namespace {

using ByteList = std::vector<std::uint8_t>;

// Most significant byte first, as the file format requires.
void Put32(ByteList& out, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(value >> shift));
}

void Put16(ByteList& out, std::uint32_t value) {
    out.push_back(static_cast<std::uint8_t>(value >> 8));
    out.push_back(static_cast<std::uint8_t>(value));
}

// A variable-length quantity: 7 bits a byte, the high bit set on all but the last.
void PutVariable(ByteList& out, std::uint32_t value) {
    // Five groups of 7 bits hold 35 bits, enough for any 32-bit value.
    std::array<std::uint8_t, 5> bytes{};
    std::size_t n = 0;
    // Groups are gathered lowest first and written in reverse: 960 is 7 * 128 + 64 and becomes
    // 0x87 0x40. Testing at the end gives 0 its one byte.
    do {
        bytes[n++] = static_cast<std::uint8_t>(value & 0x7F);
        value >>= 7;
    } while (value != 0);
    while (n > 1) out.push_back(static_cast<std::uint8_t>(bytes[--n] | 0x80));
    out.push_back(bytes[0]);
}

void PutChunk(ByteList& out, const char* type, const ByteList& body) {
    // `type` must have at least four characters; the length that follows counts the body alone.
    out.insert(out.end(), type, type + 4);
    Put32(out, static_cast<std::uint32_t>(body.size()));
    out.insert(out.end(), body.begin(), body.end());
}

}  // namespace

// One track's events, with the notes that sound so that they can be ended.
struct StandardMidiFile::Track {
    explicit Track(std::uint8_t port) {
        PutVariable(events, 0);
        events.insert(events.end(), {0xFF, 0x21, 0x01, port});
    }

    void Add(std::uint32_t tick, std::span<const std::uint8_t> message) {
        // Rejected before the time is written, so the next accepted message still gets the full
        // difference. A message without its own status byte is dropped.
        if (message.empty() || message[0] < 0x80) return;
        // Unsigned subtraction: a tick before lastTick would wrap to a huge delay.
        PutVariable(events, tick - lastTick);
        lastTick = tick;
        events.push_back(message[0]);
        // A data byte with its high bit set would read as a status byte and spoil the rest of the track.
        for (std::size_t i = 1; i < message.size(); ++i) events.push_back(message[i] & 0x7F);
        Follow(message);
    }

    void Follow(std::span<const std::uint8_t> message) {
        // Two-byte messages such as Program Change cannot start or end a note.
        if (message.size() < 3) return;
        const int kind = message[0] & 0xF0;
        const int channel = message[0] & 0x0F;
        auto& keys = sounding[static_cast<std::size_t>(channel)];
        const std::size_t key = message[1] & 0x7F;
        // A Note On with velocity 0 counts as a Note Off, as MIDI defines it.
        if (kind == 0x90 && (message[2] & 0x7F) != 0) keys[key] = true;
        if (kind == 0x80 || (kind == 0x90 && (message[2] & 0x7F) == 0)) keys[key] = false;
        if (kind == 0xB0 && message[1] == 123) keys.fill(false);
    }

    void Finish(std::uint32_t tick) {
        for (std::size_t channel = 0; channel < sounding.size(); ++channel) {
            for (std::size_t key = 0; key < 128; ++key) {
                if (!sounding[channel][key]) continue;
                const std::array<std::uint8_t, 3> off{static_cast<std::uint8_t>(0x80 + channel),
                                                      static_cast<std::uint8_t>(key), 0};
                // Add also clears the key through Follow. The first Note Off carries the time
                // since the last event, and the others follow with a difference of 0.
                Add(tick, off);
            }
        }
        // When no note was left on, this difference stretches the track to `tick`; otherwise it is
        // 0.
        PutVariable(events, tick - lastTick);
        lastTick = tick;
        events.insert(events.end(), {0xFF, 0x2F, 0x00});
    }

    ByteList events;
    std::uint32_t lastTick = 0;
    std::array<std::array<bool, 128>, 16> sounding{};
};

class StandardMidiFile::TrackPort final : public MidiPort {
public:
    TrackPort(StandardMidiFile& file, Track& track) : file_(file), track_(track) {}
    void Send(std::span<const std::uint8_t> message) override {
        // Bytes added after End of Track would corrupt the finished track.
        if (!file_.finished_) track_.Add(file_.tick_, message);
    }

private:
    StandardMidiFile& file_;
    Track& track_;
};

StandardMidiFile::StandardMidiFile() = default;
StandardMidiFile::~StandardMidiFile() = default;

std::unique_ptr<MidiPort> StandardMidiFile::Open(int deviceId) {
    if (deviceId < 0 || deviceId >= PortCount()) return nullptr;
    auto& track = tracks_[static_cast<std::size_t>(deviceId)];
    // Opening the same device again continues its track, with time and sounding keys kept.
    if (!track) track = std::make_unique<Track>(static_cast<std::uint8_t>(deviceId));
    return std::make_unique<TrackPort>(*this, *track);
}

void StandardMidiFile::Finish() {
    if (finished_) return;
    for (auto& track : tracks_) {
        // The later of the two ticks keeps the closing difference from wrapping when the current
        // tick lies before the track's last event.
        if (track) track->Finish(std::max(tick_, track->lastTick));
    }
    finished_ = true;
}

std::vector<std::uint8_t> StandardMidiFile::Bytes() {
    Finish();
    std::vector<std::uint8_t> out;
    std::vector<std::uint8_t> header;
    // The 1 is the conductor track, which is written even if no port was opened.
    const auto count = static_cast<std::uint32_t>(
        1 + std::count_if(tracks_.begin(), tracks_.end(), [](const auto& t) { return t != nullptr; }));
    Put16(header, 1);
    Put16(header, count);
    Put16(header, kDivision);
    PutChunk(out, "MThd", header);

    std::vector<std::uint8_t> conductor;
    PutVariable(conductor, 0);
    // The tempo takes three bytes, high one first: 500000 is 0x07A120, so 07 A1 20.
    conductor.insert(conductor.end(),
                     {0xFF, 0x51, 0x03, static_cast<std::uint8_t>(kTempo >> 16),
                      static_cast<std::uint8_t>(kTempo >> 8), static_cast<std::uint8_t>(kTempo)});
    PutVariable(conductor, 0);
    conductor.insert(conductor.end(), {0xFF, 0x2F, 0x00});
    PutChunk(out, "MTrk", conductor);
    // Tracks appear in device order, whichever was opened first.
    for (const auto& track : tracks_) {
        if (track) PutChunk(out, "MTrk", track->events);
    }
    return out;
}

bool StandardMidiFile::Save(const std::filesystem::path& path, std::string& error, int* systemError) {
    // Finishes the file even if the writing below fails; a later call can still save the same
    // bytes elsewhere.
    const auto bytes = Bytes();
    // As a WAV recording: the old file is replaced only by a complete new one.
    ReplacingFile file;
    bool ok = file.Open(path);
    int reason = file.Error();
    if (ok && std::fwrite(bytes.data(), 1, bytes.size(), file.Stream()) != bytes.size()) {
        ok = false;
        // Read straight after the failed write, before another library call can change errno.
        reason = errno;
    }
    if (ok && !file.Commit()) {
        ok = false;
        reason = file.Error();
    }
    if (!ok) {
        file.Abandon();
        error =
            "cannot write '" + path.string() + "': " + (reason != 0 ? std::strerror(reason) : "I/O error");
        // Set on failure only, and 0 when no system reason is known.
        if (systemError != nullptr) *systemError = reason;
    }
    return ok;
}
