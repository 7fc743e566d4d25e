#pragma once

#include <cstdint>
#include <memory>

#include "fm/fm_state.h"
#include "fm/fm_tables.h"

// The FM core: a procedural module over one FmSynth record. Integer
// arithmetic only once the tables are built; nothing allocates per sample.
//
// Order of use: FmBuildTables, FmCreate, load the instruments
// (fm_instruments.h), then any mix of FmWrite and FmNextSample.

void FmDestroy(FmSynth* synth) noexcept;

struct FmSynthDeleter {
    void operator()(FmSynth* synth) const noexcept { FmDestroy(synth); }
};
using FmSynthPtr = std::unique_ptr<FmSynth, FmSynthDeleter>;

// A reset record with nineteen zeroed instruments, running on the given
// tables (which it keeps alive). Null if the tables are null or memory runs out.
FmSynthPtr FmCreate(std::shared_ptr<const FmTables> tables);

// Clears the registers, both LFOs and every channel and operator; the
// instruments stay as they are.
void FmReset(FmSynth& synth);

// Advances the chip by one output sample and returns it.
std::int16_t FmNextSample(FmSynth& synth);
// What the last FmNextSample would have been from its first `channels` channels alone.
std::int16_t FmLastPartialOutput(const FmSynth& synth, int channels);
// `count` samples in a row, the same as that many FmNextSample calls.
void FmNextSamples(FmSynth& synth, std::int16_t* out, int count);

// A write to register $00-$07, $10-$15, $20-$25 or $30-$35; other register
// numbers are ignored.
void FmWrite(FmSynth& synth, int reg, int value);
