#pragma once

#include <array>

#include "sound/apu_hw_state.h"
#include "sound/apu_state.h"

// The MIDI APU's sweep dividers (pulse 1, pulse 2) and envelope dividers
// (pulse 1, pulse 2, noise): they run on across devices and songs.
struct MidiDividers {
    std::array<int, 2> sweep{};
    std::array<int, 3> envelope{};
};

// Synthesis state that outlives any one device: the player owns it and hands
// it to every device it creates, so it survives engine switches and reloads.
struct SoundState {
    ApuSynthState apuSynth;  // the software APU's per-channel state
    ApuHwState apuHw;        // the hardware APU's frame dividers and last values sent
    MidiDividers midiDividers;
};
