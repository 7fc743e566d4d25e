#pragma once

#include "sound/apu_hw_state.h"
#include "sound/apu_state.h"

// Synthesis state that outlives any one device: the player owns it and hands
// it to every device it creates, so it survives engine switches and reloads.
struct SoundState {
    ApuSynthState apuSynth;  // the software APU's per-channel state
    ApuHwState apuHw;        // the hardware APU's frame dividers and last values sent
};
