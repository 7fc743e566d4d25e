#pragma once

#include <cstdint>

#include "fm/fm_state.h"
#include "fm/fm_tables.h"

// One channel through a run of samples, stage by stage instead of sample by
// sample: both envelopes, then both phase generators, then the chain of wave
// lookups that ties modulator and carrier together. Each stage is a short
// loop over one small record, so the steady envelope states and the
// unmodulated phases cost almost nothing. The result is the same as that
// many steps of FmNextSample on this channel.

namespace fm_channel_run {
inline constexpr int kMaxRun = 256;
}

// Adds the channel's carrier output of `count` samples (at most kMaxRun) to
// `sums`. `tremolo` and `vibrato` hold the LFO outputs of each sample. The
// channel stops where its carrier reaches Off, as FmNextSample then skips it.
void FmRunChannel(FmChannel& channel, const FmTables& tables, const int* tremolo,
                  const std::uint32_t* vibrato, int* sums, int count);
