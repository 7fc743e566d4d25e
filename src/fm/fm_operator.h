#pragma once

#include "fm/fm_state.h"
#include "fm/fm_tables.h"

// The values an operator derives from its parameters, frequency and state.
// They are recomputed only when a register write asks for it, never per sample.

void FmUpdatePhaseStep(FmOperator& op, const FmTables& tables);
void FmUpdateAttenuation(FmOperator& op, const FmTables& tables);
void FmUpdateRateKey(FmOperator& op, const FmTables& tables);
void FmUpdateWave(FmOperator& op, const FmTables& tables);
void FmUpdateEnvelopeStep(FmOperator& op, const FmTables& tables);

// All five of the above, in that order.
void FmUpdateAll(FmOperator& op, const FmTables& tables);
