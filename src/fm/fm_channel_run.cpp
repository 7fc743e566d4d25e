#include "fm/fm_channel_run.h"

#include <algorithm>
#include <array>

#include "fm/fm_envelope.h"

namespace {

using fm_envelope::kLevelShift;
using fm_envelope::Level;

// How many of the next `count` samples an envelope phase rising by `step`
// per sample stays below `limit`.
int SamplesBelow(std::uint32_t phase, std::uint32_t step, std::uint32_t limit, int count) {
    if (phase >= limit) return 0;
    if (step == 0) return count;
    return static_cast<int>(
        std::min<std::uint32_t>((limit - 1 - phase) / step, static_cast<std::uint32_t>(count)));
}

// The next `count` levels of a rising phase that stays below its limit, in
// closed form (no sample waits for the one before); `shape` maps a level
// (phase >> 15) to what the envelope returns.
template <typename Shape>
void Rise(FmOperator& op, int* level, int count, Shape shape) {
    const std::uint32_t phase = op.envPhase;
    const std::uint32_t step = op.envStep;
    for (int j = 0; j < count; ++j)
        level[j] = shape(static_cast<int>((phase + step * static_cast<std::uint32_t>(j + 1)) >> kLevelShift));
    op.envPhase = phase + step * static_cast<std::uint32_t>(count);
}

// The envelope levels of `count` samples, as FmAdvanceEnvelope returns them
// one by one, each with the operator's base attenuation added. Returns how many were made: all of them, or
// fewer when `stopAtOff` and the envelope reaches Off (that sample included).
int EnvelopeLevels(FmOperator& op, const FmTables& tables, int* level, int count, bool stopAtOff) {
    const FmOperatorParams& p = *op.params;
    const int base = op.baseAttenuation;
    const auto plain = [base](int l) { return l + base; };
    int k = 0;
    while (k < count) {
        switch (op.envState) {
            case FmEnvelope::Attack: {
                const int rising = SamplesBelow(op.envPhase, op.envStep, FmTables::kEnvelopeEnd, count - k);
                Rise(op, level + k, rising, [&tables, base](int l) { return tables.attackCurve[l] + base; });
                k += rising;
                if (k == count) break;
                op.envPhase = 0;
                op.envState = FmEnvelope::Decay;
                op.envStep = tables.DecayStep(p.dr, op.rateKey);
                level[k++] = base;
                break;
            }
            case FmEnvelope::Decay: {
                const std::uint32_t sustain = tables.sustainLevel[p.sl];
                const int falling = SamplesBelow(op.envPhase, op.envStep, sustain, count - k);
                Rise(op, level + k, falling, plain);
                k += falling;
                if (k == count) break;
                op.envPhase = sustain;
                op.envState = p.sustained ? FmEnvelope::Hold : FmEnvelope::Fade;
                op.envStep = p.sustained ? 0 : tables.DecayStep(p.rr, op.rateKey);
                level[k++] = Level(op.envPhase) + base;
                break;
            }
            case FmEnvelope::Hold:
                if (!p.sustained) {
                    // Switched to a percussive instrument: it fades from the next sample.
                    op.envState = FmEnvelope::Fade;
                    op.envStep = tables.DecayStep(p.rr, op.rateKey);
                    level[k++] = Level(op.envPhase) + base;
                } else {
                    std::fill(level + k, level + count, Level(op.envPhase) + base);
                    k = count;
                }
                break;
            case FmEnvelope::Fade:
            case FmEnvelope::Release: {
                constexpr std::uint32_t kSilent = std::uint32_t{fm_envelope::kSilentLevel} << kLevelShift;
                const int fading = SamplesBelow(op.envPhase, op.envStep, kSilent, count - k);
                Rise(op, level + k, fading, plain);
                k += fading;
                if (k == count) break;
                op.envPhase += op.envStep;
                op.envState = FmEnvelope::Off;
                level[k++] = 127 + base;
                if (stopAtOff) return k;
                break;
            }
            case FmEnvelope::Dormant:
            case FmEnvelope::Off:
                std::fill(level + k, level + count, 127 + base);
                k = count;
                break;
        }
    }
    return count;
}

constexpr std::uint32_t kPhaseMask = 0x3FFFF;
constexpr int kRun = fm_channel_run::kMaxRun;

// The tremolo on top of the envelope, for an operator that takes it.
void AddTremolo(const FmOperator& op, const int* tremolo, int* attenuation, int n) {
    if (!op.params->am) return;
    for (int k = 0; k < n; ++k) attenuation[k] += tremolo[k];
}

// The phase one sample on, with the vibrato factor of that sample if the
// operator takes it.
template <bool kVibrato>
std::uint32_t NextPhase(std::uint32_t phase, std::uint32_t step, std::uint32_t vibrato) {
    if constexpr (kVibrato) return phase + ((step * vibrato) >> 8);
    return phase + step;
}

// The chain of lookups of AdvanceOperator, RunModulator and RunCarrier in
// fm_synth.cpp, sample by sample, on attenuations worked out beforehand: the
// modulator's at attenuation[k], the carrier's at attenuation[kRun + k] (one
// base pointer for both keeps the loop's state in registers). Phases run
// unmasked: only their low 18 bits count, and those stay exact through the
// 32-bit wrap. Attenuations are only compared with 127 here; the cap at 127
// is left to the stored envOut.
template <bool kFeedback, bool kModulatorVibrato, bool kCarrierVibrato>
void Chain(FmChannel& channel, const int* attenuation, const std::uint32_t* vibrato, const int* linear,
           int* sums, int n) {
    FmOperator& m = channel.modulator;
    FmOperator& c = channel.carrier;
    const int fbShift = 7 - m.params->fb;
    const int* const modulatorWave = m.wave;
    const int* const carrierWave = c.wave;
    const std::uint32_t modulatorStep = m.phaseStep;
    const std::uint32_t carrierStep = c.phaseStep;
    int output = m.output;
    int previous = m.previousOutput;
    int feedback = m.feedback;
    std::uint32_t mp = m.phase;
    std::uint32_t cp = c.phase;
#pragma GCC unroll 4
    for (int k = 0; k < n; ++k) {
        mp = NextPhase<kModulatorVibrato>(mp, modulatorStep, vibrato[k]);
        cp = NextPhase<kCarrierVibrato>(cp, carrierStep, vibrato[k]);
        previous = output;
        const int me = attenuation[k];
        if (me >= 127) {
            output = 0;
        } else {
            int position = static_cast<int>(mp >> 9);
            if constexpr (kFeedback) position += feedback >> fbShift;
            output = linear[modulatorWave[position & 0x1FF] + me];
        }
        feedback = (output + previous) >> 1;
        const int ce = attenuation[kRun + k];
        if (ce < 127) sums[k] += linear[carrierWave[(static_cast<int>(cp >> 9) + 2 * feedback) & 0x1FF] + ce];
    }
    m.output = output;
    m.previousOutput = previous;
    m.feedback = feedback;
    m.phase = mp & kPhaseMask;
    c.phase = cp & kPhaseMask;
}

using ChainFunction = void (*)(FmChannel&, const int*, const std::uint32_t*, const int*, int*, int);

// Chain for every combination of feedback and vibrato, indexed by
// feedback * 4 + modulator vibrato * 2 + carrier vibrato.
constexpr std::array<ChainFunction, 8> kChains{
    Chain<false, false, false>, Chain<false, false, true>, Chain<false, true, false>,
    Chain<false, true, true>,   Chain<true, false, false>, Chain<true, false, true>,
    Chain<true, true, false>,   Chain<true, true, true>,
};

}  // namespace

void FmRunChannel(FmChannel& channel, const FmTables& tables, const int* tremolo,
                  const std::uint32_t* vibrato, int* sums, int count) {
    if (count <= 0) return;
    FmOperator& m = channel.modulator;
    FmOperator& c = channel.carrier;
    // The modulator's attenuations, then the carrier's.
    std::array<int, 2 * kRun> attenuation;
    int* const modulatorAttenuation = attenuation.data();
    int* const carrierAttenuation = attenuation.data() + kRun;

    // The carrier first: where it reaches Off, both operators stop.
    const int n = EnvelopeLevels(c, tables, carrierAttenuation, count, true);
    EnvelopeLevels(m, tables, modulatorAttenuation, n, false);
    AddTremolo(c, tremolo, carrierAttenuation, n);
    AddTremolo(m, tremolo, modulatorAttenuation, n);

    const int chain = (m.params->fb != 0 ? 4 : 0) + (m.params->vib ? 2 : 0) + (c.params->vib ? 1 : 0);
    kChains[static_cast<std::size_t>(chain)](channel, attenuation.data(), vibrato, tables.linear.data(), sums,
                                             n);

    m.envOut = std::min(modulatorAttenuation[n - 1], 127);
    c.envOut = std::min(carrierAttenuation[n - 1], 127);
    m.waveIndex = static_cast<int>(m.phase >> 9);
    c.waveIndex = static_cast<int>(c.phase >> 9);
}
