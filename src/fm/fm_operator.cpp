/*
 * Refreshes the values cached in an operator by table lookup from its parameters, frequency,
 * volume and envelope state. Each single update overwrites one field, and params must already
 * point to an instrument half.
 */
#include "fm/fm_operator.h"

#include "fm/fm_envelope.h"

void FmUpdatePhaseStep(FmOperator& op, const FmTables& tables) {
    op.phaseStep = tables.PhaseStep(op.fnum, op.block, op.params->mult);
}

void FmUpdateAttenuation(FmOperator& op, const FmTables& tables) {
    // A carrier's loudness is the channel volume, a modulator's its total level.
    const int level = op.isCarrier ? op.volume : op.params->tl;
    op.baseAttenuation = tables.Attenuation(op.fnum, op.block, level, op.params->ksl);
}

void FmUpdateRateKey(FmOperator& op, const FmTables& tables) {
    op.rateKey = tables.KeyRate(op.fnum, op.block, op.params->ksr);
}

void FmUpdateWave(FmOperator& op, const FmTables& tables) {
    op.wave = op.params->halfSine ? tables.halfSine.data() : tables.fullSine.data();
}

void FmUpdateEnvelopeStep(FmOperator& op, const FmTables& tables) {
    op.envStep = FmEnvelopeStep(op, tables);
}

void FmUpdateAll(FmOperator& op, const FmTables& tables) {
    FmUpdatePhaseStep(op, tables);
    FmUpdateAttenuation(op, tables);
    FmUpdateRateKey(op, tables);
    FmUpdateWave(op, tables);
    // Must follow FmUpdateRateKey: FmEnvelopeStep looks up its rate with op.rateKey and would
    // otherwise use the old key.
    FmUpdateEnvelopeStep(op, tables);
}
