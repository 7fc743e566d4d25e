#pragma once

#include <array>
#include <filesystem>

class CMIDIOUT;

// How one sound channel plays as MIDI: its program (or drum key), loudness,
// mode and the thresholds that make a change of the channel a new note.
struct MidiSlot {
    int instrument = 0;            // General MIDI program; the drum key for slots 3 and 4
    bool attackEnabled = true;     // Expression when the level rises
    bool decayEnabled = true;      // Expression when the level falls
    bool velocity = true;          // note-on velocity follows the level (else 127)
    int volume = 127;              // Channel Volume; the drum velocity for slots 3 and 4
    int relativeDividedPoint = 0;  // level rise that starts a new note
    int absoluteDividedPoint = 0;  // level a note must exceed to start
    bool frequencyChangeEnabled = true;
    bool levelChangeEnabled = true;
    bool channelEnabled = true;
    bool monoEnabled = true;
};

// The sixteen slots as "default.mdf" at `path` gives them: keys the file
// lacks take their section's default, fields the file does not carry are 0,
// slots 8-15 keep the initial values. Nothing is sent or written.
std::array<MidiSlot, 16> ReadMidiDefinition(const std::filesystem::path& path);

// The MIDI definition "default.mdf": sixteen slots, one per MIDI channel for
// the set-up, of which slots 0-7 are kept in the file's eight sections
// (pulse 1, pulse 2, triangle, noise, DPCM, three extended channels).
// Read at construction, sent to the port, written back at destruction.
class CMIDIDEF {
public:
    static constexpr int kSlots = 16;
    static constexpr int kFileSlots = 8;
    static constexpr int kNoiseSlot = 3;
    static constexpr int kDpcmSlot = 4;
    static constexpr const char* kFileName = "default.mdf";

    CMIDIDEF(CMIDIOUT& port, std::filesystem::path path);
    ~CMIDIDEF();
    CMIDIDEF(const CMIDIDEF&) = delete;
    CMIDIDEF& operator=(const CMIDIDEF&) = delete;

    // Keys the file lacks take their section's default; fields the file does not carry become 0.
    void LoadDefinition(const std::filesystem::path& path);
    // Writes the 71 keys; a failing write is ignored.
    void SaveDefinition(const std::filesystem::path& path) const;
    // Program, mode and volume of every slot to the port.
    void Apply();

    void SetInstrument(int slot, int value);
    void SetMono(int slot, bool mono);
    void SetChannelVolume(int slot, int value);

    const MidiSlot& Slot(int slot) const { return slots_.at(static_cast<std::size_t>(slot)); }

private:
    static bool IsDrum(int slot) { return slot == kNoiseSlot || slot == kDpcmSlot; }

    CMIDIOUT& port_;
    std::filesystem::path path_;
    std::array<MidiSlot, kSlots> slots_{};
};
