#pragma once

#include <array>
#include <cstdint>

#include "sound/apu_sequencer.h"

// The part of each APU channel that lives as long as the program: a new
// software APU device continues from it, and its Reset leaves it alone. It
// changes only when a queued write is applied and when samples are made.

struct PulseSynth {
    std::uint8_t control = 0;    // last applied $4000/$4004: bit 4 constant volume, bit 5 halt and loop
    std::uint8_t timerLow = 0;   // last applied $4002/$4006
    std::uint8_t timerHigh = 0;  // last applied $4003/$4007
    int length = 0;
    bool enabled = false;
    int phase = 0;
    int position = 0;  // sequencer step 0-7
    int level = 0;     // +2048 while the step is high, -2048 while low
    int envelopeDivider = 0;
    int sweepDivider = 0;
    ApuSequencer sequencer;
};

struct TriangleSynth {
    std::uint8_t control = 0;    // last applied $4008: bit 7 halts length and linear counting
    std::uint8_t timerLow = 0;   // last applied $400A
    std::uint8_t timerHigh = 0;  // last applied $400B
    int length = 0;
    int linear = 0;
    bool counting = false;  // the linear counter runs down
    bool enabled = false;
    int phase = 0;
    int position = 0;  // 0-95 in the waveform table
    int held = 0;      // waveform value at the position
    int lastOutput = 0;
    ApuSequencer sequencer;
};

struct NoiseSynth {
    std::uint8_t control = 0;  // last applied $400C: bit 4 constant volume, bit 5 halt and loop
    int length = 0;
    bool enabled = false;
    int phase = 0;
    int position = 0;  // index into the noise table
    int envelopeDivider = 0;
    int lastOutput = 0;
    ApuSequencer sequencer;
};

struct DpcmSynth {
    std::uint8_t control = 0;       // last applied $4010
    std::uint8_t startAddress = 0;  // last applied $4012
    std::uint8_t sampleLength = 0;  // last applied $4013
    bool enabled = false;
    bool playing = false;
    int bitsRemaining = 0;
    std::uint8_t sampleByte = 0;  // the byte whose bits are being played
    int bitPosition = 0;          // 0-7, low bit first
    int phase = 0;
    std::uint16_t address = 0xC000;  // next byte to fetch
};

struct ApuSynthState {
    std::array<PulseSynth, 2> pulse;
    TriangleSynth triangle;
    NoiseSynth noise;
    DpcmSynth dpcm;
};
