#include "fm/fm_envelope.h"

namespace {

constexpr int kLevelShift = 15;  // envelope phase to level 0-128
constexpr int kSilentLevel = 128;
// Release rates used when the key is off and the sustain flag or a
// percussive instrument decides instead of the instrument's release rate.
constexpr int kSustainReleaseRate = 5;
constexpr int kPercussiveReleaseRate = 7;

int Level(std::uint32_t envPhase) {
    return static_cast<int>(envPhase >> kLevelShift);
}

}  // namespace

std::uint32_t FmEnvelopeStep(const FmOperator& op, const FmTables& tables) {
    const FmOperatorParams& p = *op.params;
    switch (op.envState) {
        case FmEnvelope::Attack:
            return tables.AttackStep(p.ar, op.rateKey);
        case FmEnvelope::Decay:
            return tables.DecayStep(p.dr, op.rateKey);
        case FmEnvelope::Fade:
            return tables.DecayStep(p.rr, op.rateKey);
        case FmEnvelope::Release:
            if (op.sustainOn) return tables.DecayStep(kSustainReleaseRate, op.rateKey);
            return tables.DecayStep(p.sustained ? p.rr : kPercussiveReleaseRate, op.rateKey);
        case FmEnvelope::Dormant:
        case FmEnvelope::Hold:
        case FmEnvelope::Off:
            break;
    }
    return 0;
}

int FmAdvanceEnvelope(FmOperator& op, const FmTables& tables) {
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
            return tables.attackCurve[op.envPhase >> kLevelShift];
        case FmEnvelope::Decay: {
            op.envPhase += op.envStep;
            const std::uint32_t sustain = tables.sustainLevel[p.sl];
            if (op.envPhase >= sustain) {
                op.envPhase = sustain;
                op.envState = p.sustained ? FmEnvelope::Hold : FmEnvelope::Fade;
                op.envStep = p.sustained ? 0 : tables.DecayStep(p.rr, op.rateKey);
            }
            return Level(op.envPhase);
        }
        case FmEnvelope::Hold:
            // The instrument may have been switched to a percussive one meanwhile.
            if (!p.sustained) {
                op.envState = FmEnvelope::Fade;
                op.envStep = tables.DecayStep(p.rr, op.rateKey);
            }
            return Level(op.envPhase);
        case FmEnvelope::Fade:
        case FmEnvelope::Release: {
            op.envPhase += op.envStep;
            const int level = Level(op.envPhase);
            if (level < kSilentLevel) return level;
            op.envState = FmEnvelope::Off;
            return 127;
        }
        case FmEnvelope::Dormant:
        case FmEnvelope::Off:
            break;
    }
    return 127;
}

void FmKeyOn(FmOperator& op) {
    op.envState = FmEnvelope::Attack;
    op.phase = 0;
    op.envPhase = 0;
}

void FmKeyOff(FmOperator& op, const FmTables& tables) {
    if (op.envState == FmEnvelope::Attack) {
        // Carry the level the attack reached into the release.
        op.envPhase = static_cast<std::uint32_t>(tables.attackCurve[op.envPhase >> kLevelShift])
                      << kLevelShift;
    }
    op.envState = FmEnvelope::Release;
}
