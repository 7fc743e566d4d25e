#pragma once

#include <cstdint>

#include "fm/fm_state.h"
#include "fm/fm_tables.h"

// The envelope generator of one operator.

// The per-sample envelope increment for the operator's current state.
std::uint32_t FmEnvelopeStep(const FmOperator& op, const FmTables& tables);

namespace fm_envelope {
inline constexpr int kLevelShift = 15;  // envelope phase to level 0-128
inline constexpr int kSilentLevel = 128;

inline int Level(std::uint32_t envPhase) {
    return static_cast<int>(envPhase >> kLevelShift);
}
}  // namespace fm_envelope

// Advances the envelope by one sample and returns its level e, 0-128
// (127 and above are silent). Inline: it runs for every operator and sample.
inline int FmAdvanceEnvelope(FmOperator& op, const FmTables& tables) {
    const FmOperatorParams& p = *op.params;
    switch (op.envState) {
        case FmEnvelope::Attack:
            op.envPhase += op.envStep;
            if (op.envPhase >= FmTables::kEnvelopeEnd) {
                op.envPhase = 0;
                op.envState = FmEnvelope::Decay;
                op.envStep = tables.DecayStep(p.dr, op.rateKey);
                return 0;
            }
            return tables.attackCurve[op.envPhase >> fm_envelope::kLevelShift];
        case FmEnvelope::Decay: {
            op.envPhase += op.envStep;
            const std::uint32_t sustain = tables.sustainLevel[p.sl];
            if (op.envPhase >= sustain) {
                op.envPhase = sustain;
                op.envState = p.sustained ? FmEnvelope::Hold : FmEnvelope::Fade;
                op.envStep = p.sustained ? 0 : tables.DecayStep(p.rr, op.rateKey);
            }
            return fm_envelope::Level(op.envPhase);
        }
        case FmEnvelope::Hold:
            // The instrument may have been switched to a percussive one meanwhile.
            if (!p.sustained) {
                op.envState = FmEnvelope::Fade;
                op.envStep = tables.DecayStep(p.rr, op.rateKey);
            }
            return fm_envelope::Level(op.envPhase);
        case FmEnvelope::Fade:
        case FmEnvelope::Release: {
            op.envPhase += op.envStep;
            const int level = fm_envelope::Level(op.envPhase);
            if (level < fm_envelope::kSilentLevel) return level;
            op.envState = FmEnvelope::Off;
            return 127;
        }
        case FmEnvelope::Dormant:
        case FmEnvelope::Off:
            break;
    }
    return 127;
}

// A key-on edge: the operator restarts its wave and its attack.
void FmKeyOn(FmOperator& op);

// A key-off edge (carriers only): release from the level reached so far.
void FmKeyOff(FmOperator& op, const FmTables& tables);
