#pragma once

#include <array>

class CMIDIOUT;
struct MidiSlot;

namespace midi {

constexpr int kNoteOn = 0x90;
constexpr int kNoteOff = 0x80;
constexpr int kExpression = 11;
constexpr int kDrumChannel = 9;

// Note-on velocity and Expression by channel level 0-15: the square root of
// the level's share of 127², so that equal steps sound about equally loud.
const std::array<int, 16>& VelocityTable();

// The MIDI note nearest to a frequency in hertz (69 is 440 Hz), in 7 bits.
// A frequency of 0 or less has no pitch and gives 0.
int NoteFromFrequency(int hertz);

}  // namespace midi

// The note a tone channel sounds on its MIDI channel, and the rules that turn
// each frame's pitch and level into Note On, Expression and Note Off.
class MidiVoice {
public:
    explicit MidiVoice(int midiChannel) : channel_(midiChannel) {}

    // Ends the sounding note, if any, with the given key; forgets note and level.
    void NoteOff(CMIDIOUT& port, int key);
    void NoteOff(CMIDIOUT& port) { NoteOff(port, lastNote_); }
    // One frame of a channel that sounds `note` at `level` 0-15: a new note on
    // a pitch change or a rise past the slot's thresholds, then Expression
    // (or the note's end at level 0) as the slot asks.
    void Follow(CMIDIOUT& port, const MidiSlot& slot, int note, int level);

    bool On() const { return on_; }
    int LastNote() const { return lastNote_; }
    int LastLevel() const { return lastLevel_; }
    // A drum strike: the note is on without a pitch of its own.
    void Struck(int note) {
        on_ = true;
        lastNote_ = note;
    }
    void SetLastLevel(int level) { lastLevel_ = level; }

private:
    int channel_;
    int lastNote_ = 0;
    int lastLevel_ = 0;
    bool on_ = false;
};
