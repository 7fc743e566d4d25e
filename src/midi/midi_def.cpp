/*
 * Reads channel settings from a profile file into slots, sends them to a MIDI port and writes them
 * back. Two tables drive both directions: one ties each key name to a slot field, the other gives
 * its default per section, so loading and saving walk the same grid. Construction loads before it
 * applies, since the messages are built from the slots. Destruction saves the slots as they then
 * stand to the path given at construction.
 */
#include "midi/midi_def.h"

#include <algorithm>
#include <string>
#include <vector>

#include "base/profile.h"
#include "midi/midi_out.h"

namespace {

// The position is the slot number. The strings are looked up and written as they stand, so with a
// changed spelling, values saved under the old one would give way to defaults.
constexpr std::array<const char*, CMIDIDEF::kFileSlots> kSections = {
    "SQUARE-CHANNEL1", "SQUARE-CHANNEL2",   "TRIANGELE-CHANNEL", "NOISE-CHANNEL",
    "PCM-CHANNEL",     "EXTENDED-CHANNEL1", "EXTENDED-CHANNEL2", "EXTENDED-CHANNEL3",
};

// One key of a section: its name and where its value lives in a slot.
struct Key {
    const char* name;
    // One of the two member pointers is set per key; a null `number` means that `flag` is used.
    int MidiSlot::*number = nullptr;
    bool MidiSlot::*flag = nullptr;
};

// Joined to kDefaults by index alone. A key added here without a row there would silently get
// zeros as its defaults.
constexpr std::array<Key, 11> kKeys = {{
    {"Instrument", &MidiSlot::instrument, nullptr},
    {"AttackEnabled", nullptr, &MidiSlot::attackEnabled},
    {"DecayEnabled", nullptr, &MidiSlot::decayEnabled},
    {"Velocity", nullptr, &MidiSlot::velocity},
    {"Volume", &MidiSlot::volume, nullptr},
    {"RelativeDividedPoint", &MidiSlot::relativeDividedPoint, nullptr},
    {"AbsoluteDividedPoint", &MidiSlot::absoluteDividedPoint, nullptr},
    {"FrequencyChangeEnabled", nullptr, &MidiSlot::frequencyChangeEnabled},
    {"LevelChangeEnabled", nullptr, &MidiSlot::levelChangeEnabled},
    {"ChannelEnabled", nullptr, &MidiSlot::channelEnabled},
    {"MonoEnabled", nullptr, &MidiSlot::monoEnabled},
}};

// No real default is negative, so -1 can serve as the mark. Saving skips these cells too.
constexpr int kAbsent = -1;  // the key is not in the file: the field becomes 0

// Defaults by key (rows, in the order of kKeys) and section (columns).
constexpr std::array<std::array<int, CMIDIDEF::kFileSlots>, kKeys.size()> kDefaults = {{
    {0, 0, 0, 44, 36, 0, 0, 0},                  // Instrument
    {1, 1, kAbsent, 1, kAbsent, 1, 1, 1},        // AttackEnabled
    {0, 0, kAbsent, 1, kAbsent, 0, 0, 0},        // DecayEnabled
    {0, 0, kAbsent, kAbsent, kAbsent, 0, 0, 0},  // Velocity
    {127, 127, 127, 100, 100, 127, 127, 127},    // Volume
    {2, 2, kAbsent, 0, kAbsent, 2, 2, 2},        // RelativeDividedPoint
    {0, 0, kAbsent, 7, kAbsent, 0, 0, 0},        // AbsoluteDividedPoint
    {1, 1, kAbsent, 1, kAbsent, 1, 1, 1},        // FrequencyChangeEnabled
    {1, 1, kAbsent, 0, kAbsent, 1, 1, 1},        // LevelChangeEnabled
    {1, 1, 1, 1, 1, 1, 1, 1},                    // ChannelEnabled
    {1, 1, 1, kAbsent, kAbsent, 1, 1, 1},        // MonoEnabled
}};

void SetField(MidiSlot& slot, const Key& key, int value) {
    if (key.number != nullptr) {
        slot.*key.number = value;
    } else {
        // A nonzero number turns the flag on, so a 5 in the file is written back as 1.
        slot.*key.flag = value != 0;
    }
}

int GetField(const MidiSlot& slot, const Key& key) {
    return key.number != nullptr ? slot.*key.number : (slot.*key.flag ? 1 : 0);
}

}  // namespace

std::array<MidiSlot, 16> ReadMidiDefinition(const std::filesystem::path& path) {
    // Slots start with MidiSlot's own initial values, which the loop below overwrites for the
    // file's sections only.
    std::array<MidiSlot, 16> slots{};
    const ProfileFile file(path);
    for (std::size_t section = 0; section < kSections.size(); ++section) {
        for (std::size_t key = 0; key < kKeys.size(); ++key) {
            const int fallback = kDefaults[key][section];
            // An absent key is not looked up, yet its field is still overwritten: the triangle's
            // attackEnabled starts true and ends false.
            const int value =
                fallback == kAbsent ? 0 : file.GetInt(kSections[section], kKeys[key].name, fallback);
            SetField(slots[section], kKeys[key], value);
        }
    }
    return slots;
}

CMIDIDEF::CMIDIDEF(CMIDIOUT& port, std::filesystem::path path) : port_(port), path_(std::move(path)) {
    // Uses the member because the parameter has been moved from.
    LoadDefinition(path_);
    Apply();
}

CMIDIDEF::~CMIDIDEF() {
    SaveDefinition(path_);
}

void CMIDIDEF::LoadDefinition(const std::filesystem::path& path) {
    // Changes the slots only; the port follows when Apply is called.
    const auto read = ReadMidiDefinition(path);
    std::copy_n(read.begin(), kFileSlots, slots_.begin());
}

// All 71 keys in one write: the file is replaced once, not once a key.
void CMIDIDEF::SaveDefinition(const std::filesystem::path& path) const {
    std::vector<ProfileWrite> writes;
    for (std::size_t section = 0; section < kSections.size(); ++section) {
        for (std::size_t key = 0; key < kKeys.size(); ++key) {
            // Eight sections by eleven keys make 88 cells, and 17 are marked absent, which leaves
            // the 71.
            if (kDefaults[key][section] == kAbsent) continue;
            writes.push_back(
                {kSections[section], kKeys[key].name, std::to_string(GetField(slots_[section], kKeys[key]))});
        }
    }
    ProfileFile(path).WriteAll(writes);
}

void CMIDIDEF::Apply() {
    for (int slot = 0; slot < kSlots; ++slot) {
        SetInstrument(slot, Slot(slot).instrument);
        SetMono(slot, Slot(slot).monoEnabled);
        SetChannelVolume(slot, Slot(slot).volume);
    }
}

void CMIDIDEF::SetInstrument(int slot, int value) {
    // A slot outside 0-15 throws here, before anything is stored or sent.
    MidiSlot& s = slots_.at(static_cast<std::size_t>(slot));
    // For a drum slot the value is a key number that is kept for later strikes, so no program is
    // sent.
    if (IsDrum(slot)) {
        s.instrument = value & 127;
        return;
    }
    // Ends what sounds on the channel before its program changes.
    port_.Send(CMIDIOUT::kControlChange + slot, CMIDIOUT::kAllNotesOff, 0);
    s.instrument = value & 127;
    port_.Send2(CMIDIOUT::kProgramChange + slot, s.instrument);
}

void CMIDIDEF::SetMono(int slot, bool mono) {
    constexpr int kMonoOn = 126;
    constexpr int kPolyOn = 127;
    slots_.at(static_cast<std::size_t>(slot)).monoEnabled = mono;
    // Drum slots address channel 9 instead of their own number and ask for poly whatever `mono`
    // says.
    if (IsDrum(slot)) {
        port_.Send(CMIDIOUT::kControlChange + 9, kPolyOn, 0);
    } else {
        port_.Send(CMIDIOUT::kControlChange + slot, mono ? kMonoOn : kPolyOn, 0);
    }
}

void CMIDIDEF::SetChannelVolume(int slot, int value) {
    slots_.at(static_cast<std::size_t>(slot)).volume = value;
    port_.Send(CMIDIOUT::kControlChange + slot, CMIDIOUT::kChannelVolume, value);
}
