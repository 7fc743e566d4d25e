#pragma once

#include <cstdint>

#include "fm/fm_state.h"
#include "fm/fm_tables.h"

// The envelope generator of one operator.

// The per-sample envelope increment for the operator's current state.
std::uint32_t FmEnvelopeStep(const FmOperator& op, const FmTables& tables);

// Advances the envelope by one sample and returns its level e, 0-128
// (127 and above are silent).
int FmAdvanceEnvelope(FmOperator& op, const FmTables& tables);

// A key-on edge: the operator restarts its wave and its attack.
void FmKeyOn(FmOperator& op);

// A key-off edge (carriers only): release from the level reached so far.
void FmKeyOff(FmOperator& op, const FmTables& tables);
