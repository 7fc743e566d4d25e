#include "fm/fm_envelope.h"

namespace {

using fm_envelope::kLevelShift;
// Release rates used when the key is off and the sustain flag or a
// percussive instrument decides instead of the instrument's release rate.
constexpr int kSustainReleaseRate = 5;
constexpr int kPercussiveReleaseRate = 7;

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
