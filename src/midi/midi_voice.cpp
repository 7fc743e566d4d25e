/*
 * Compares each frame's note and level with those last kept and sends only what the difference
 * calls for. Starting a note first ends the old one, which also resets the kept level to 0, so the
 * Expression step that follows sees a rise from silence.
 */
#include "midi/midi_voice.h"

#include <cmath>

#include "midi/midi_def.h"
#include "midi/midi_out.h"

namespace midi {

const std::array<int, 16>& VelocityTable() {
    // Built once, on first use. Level 1 gives 16129 / 15 = 1075 in integers, whose root is cut to
    // 32; level 15 gives 127.
    static const std::array<int, 16> table = [] {
        std::array<int, 16> t{};
        for (int i = 0; i < 16; ++i)
            t[static_cast<std::size_t>(i)] = static_cast<int>(std::sqrt(16129 * i / 15));
        return t;
    }();
    return table;
}

int NoteFromFrequency(int hertz) {
    if (hertz <= 0) return 0;
    // The factor is 1/440, and the extra half makes the cast round: 440 Hz gives 69.5, cut to 69.
    const double note = 12.0 * std::log(hertz * 0.0022727272727272726) / std::log(2.0) + 69.5;
    return static_cast<int>(note) & 127;
}

}  // namespace midi

void MidiVoice::NoteOff(CMIDIOUT& port, int key) {
    if (on_) port.Send(midi::kNoteOff + channel_, key, 0);
    lastNote_ = 0;
    lastLevel_ = 0;
    on_ = false;
}

void MidiVoice::Follow(CMIDIOUT& port, const MidiSlot& slot, int note, int level) {
    const auto& velocity = midi::VelocityTable();
    const bool newPitch = slot.frequencyChangeEnabled && note != lastNote_;
    // With a threshold of 2, a rise from 5 to 8 strikes again but one from 5 to 7 does not.
    const bool newLevel = slot.levelChangeEnabled && level - lastLevel_ > slot.relativeDividedPoint;
    if (level > slot.absoluteDividedPoint && (newPitch || newLevel)) {
        NoteOff(port);
        port.Send(midi::kNoteOn + channel_, note,
                  slot.velocity ? velocity[static_cast<std::size_t>(level)] : 127);
        if (!slot.attackEnabled && !slot.decayEnabled) {
            port.Send(CMIDIOUT::kControlChange + channel_, midi::kExpression, 127);
        }
        on_ = true;
        lastNote_ = note;
    }
    if (level != lastLevel_) {
        if (level > lastLevel_ && slot.attackEnabled) {
            port.Send(CMIDIOUT::kControlChange + channel_, midi::kExpression,
                      velocity[static_cast<std::size_t>(level)]);
        } else if (level < lastLevel_ && slot.decayEnabled) {
            port.Send(CMIDIOUT::kControlChange + channel_, midi::kExpression,
                      velocity[static_cast<std::size_t>(level)]);
        } else if (level == 0) {
            // Reached only with decay off; with it on, a fall to 0 sends Expression 0 and leaves
            // the note on.
            NoteOff(port);
        }
        lastLevel_ = level;
    }
}
