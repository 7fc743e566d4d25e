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
// one by one. Returns how many were made: all of them, or fewer when
// `stopAtOff` and the envelope reaches Off (that sample included).
int EnvelopeLevels(FmOperator& op, const FmTables& tables, int* level, int count, bool stopAtOff) {
    const FmOperatorParams& p = *op.params;
    const auto same = [](int l) { return l; };
    int k = 0;
    while (k < count) {
        switch (op.envState) {
            case FmEnvelope::Attack: {
                const int rising = SamplesBelow(op.envPhase, op.envStep, FmTables::kEnvelopeEnd, count - k);
                Rise(op, level + k, rising, [&tables](int l) { return tables.attackCurve[l]; });
                k += rising;
                if (k == count) break;
                op.envPhase = 0;
                op.envState = FmEnvelope::Decay;
                op.envStep = tables.DecayStep(p.dr, op.rateKey);
                level[k++] = 0;
                break;
            }
            case FmEnvelope::Decay: {
                const std::uint32_t sustain = tables.sustainLevel[p.sl];
                const int falling = SamplesBelow(op.envPhase, op.envStep, sustain, count - k);
                Rise(op, level + k, falling, same);
                k += falling;
                if (k == count) break;
                op.envPhase = sustain;
                op.envState = p.sustained ? FmEnvelope::Hold : FmEnvelope::Fade;
                op.envStep = p.sustained ? 0 : tables.DecayStep(p.rr, op.rateKey);
                level[k++] = Level(op.envPhase);
                break;
            }
            case FmEnvelope::Hold:
                if (!p.sustained) {
                    // Switched to a percussive instrument: it fades from the next sample.
                    op.envState = FmEnvelope::Fade;
                    op.envStep = tables.DecayStep(p.rr, op.rateKey);
                    level[k++] = Level(op.envPhase);
                } else {
                    std::fill(level + k, level + count, Level(op.envPhase));
                    k = count;
                }
                break;
            case FmEnvelope::Fade:
            case FmEnvelope::Release: {
                constexpr std::uint32_t kSilent = std::uint32_t{fm_envelope::kSilentLevel} << kLevelShift;
                const int fading = SamplesBelow(op.envPhase, op.envStep, kSilent, count - k);
                Rise(op, level + k, fading, same);
                k += fading;
                if (k == count) break;
                op.envPhase += op.envStep;
                op.envState = FmEnvelope::Off;
                level[k++] = 127;
                if (stopAtOff) return k;
                break;
            }
            case FmEnvelope::Dormant:
            case FmEnvelope::Off:
                std::fill(level + k, level + count, 127);
                k = count;
                break;
        }
    }
    return count;
}

// Envelope levels to attenuations: the total level, the tremolo if the
// operator takes it, capped at silence (127).
void Attenuations(const FmOperator& op, const int* tremolo, int* level, int count) {
    const int base = op.baseAttenuation;
    if (op.params->am) {
        for (int k = 0; k < count; ++k) level[k] = std::min(level[k] + base + tremolo[k], 127);
    } else {
        for (int k = 0; k < count; ++k) level[k] = std::min(level[k] + base, 127);
    }
}

// The wave positions (phase >> 9) of `count` samples, the phase left after the last.
void WaveIndices(FmOperator& op, const std::uint32_t* vibrato, int* index, int count) {
    constexpr std::uint32_t kPhaseMask = 0x3FFFF;
    const std::uint32_t phase = op.phase;
    const std::uint32_t step = op.phaseStep;
    if (op.params->vib) {
        std::uint32_t p = phase;
        for (int k = 0; k < count; ++k) {
            p = (p + ((step * vibrato[k]) >> 8)) & kPhaseMask;
            index[k] = static_cast<int>(p >> 9);
        }
        op.phase = p;
    } else {
        // A steady step: the phase after k+1 samples in closed form (the
        // wrap of 32-bit arithmetic keeps the low 18 bits exact).
        for (int k = 0; k < count; ++k)
            index[k] =
                static_cast<int>(((phase + step * static_cast<std::uint32_t>(k + 1)) & kPhaseMask) >> 9);
        op.phase = (phase + step * static_cast<std::uint32_t>(count)) & kPhaseMask;
    }
    op.waveIndex = index[count - 1];
}

}  // namespace

void FmRunChannel(FmChannel& channel, const FmTables& tables, const int* tremolo,
                  const std::uint32_t* vibrato, int* sums, int count) {
    if (count <= 0) return;
    FmOperator& m = channel.modulator;
    FmOperator& c = channel.carrier;
    std::array<int, fm_channel_run::kMaxRun> carrierEnv;
    std::array<int, fm_channel_run::kMaxRun> modulatorEnv;
    std::array<int, fm_channel_run::kMaxRun> carrierIndex;
    std::array<int, fm_channel_run::kMaxRun> modulatorIndex;

    // The carrier first: where it reaches Off, both operators stop.
    const int n = EnvelopeLevels(c, tables, carrierEnv.data(), count, true);
    EnvelopeLevels(m, tables, modulatorEnv.data(), n, false);
    Attenuations(c, tremolo, carrierEnv.data(), n);
    Attenuations(m, tremolo, modulatorEnv.data(), n);
    c.envOut = carrierEnv[n - 1];
    m.envOut = modulatorEnv[n - 1];
    WaveIndices(c, vibrato, carrierIndex.data(), n);
    WaveIndices(m, vibrato, modulatorIndex.data(), n);

    // Feedback adds the modulator's mean output >> (7 - fb) to its position;
    // with fb 0 the mask drops it.
    const int fb = m.params->fb;
    const int fbShift = fb != 0 ? 7 - fb : 0;
    const int fbMask = fb != 0 ? ~0 : 0;
    const int* const linear = tables.linear.data();
    const int* const modulatorWave = m.wave;
    const int* const carrierWave = c.wave;
    int output = m.output;
    int previous = m.previousOutput;
    int feedback = m.feedback;
    for (int k = 0; k < n; ++k) {
        previous = output;
        const int me = modulatorEnv[k];
        if (me >= 127) {
            output = 0;
        } else {
            const int position = (modulatorIndex[k] + ((feedback >> fbShift) & fbMask)) & 0x1FF;
            output = linear[modulatorWave[position] + me];
        }
        feedback = (output + previous) >> 1;
        const int ce = carrierEnv[k];
        if (ce < 127) sums[k] += linear[carrierWave[(carrierIndex[k] + 2 * feedback) & 0x1FF] + ce];
    }
    m.output = output;
    m.previousOutput = previous;
    m.feedback = feedback;
}
