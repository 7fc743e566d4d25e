/*
 * Turns the channel state into 16-bit samples. For each sample both LFOs step first; then each
 * channel whose carrier is not Off runs its modulator, whose averaged output shifts the carrier's
 * place in its wave, and the carriers are summed and scaled. FmNextSamples yields the same stream
 * in chunks through FmRunChannel. Both paths advance the same LFO phases and operators, so calls
 * can be mixed, but only FmNextSample refreshes lastOutputs.
 */
#include "fm/fm_synth.h"

#include <algorithm>
#include <array>
#include <new>
#include <utility>

#include "fm/fm_channel_run.h"
#include "fm/fm_envelope.h"
#include "fm/fm_operator.h"

namespace {

// What a reset operator derives its values from before it gets an instrument.
const FmOperatorParams kNoParams{};

// The two LFO outputs of the current sample.
struct Lfo {
    int tremoloOffset;
    std::uint32_t vibratoFactor;  // in 1/256
};

void ResetOperator(FmOperator& op, bool isCarrier, const FmTables& tables) {
    op = FmOperator{};
    op.isCarrier = isCarrier;
    op.envPhase = FmTables::kEnvelopeEnd;
    // FmUpdateAll dereferences params, so a valid record has to be in place before the call.
    op.params = &kNoParams;
    FmUpdateAll(op, tables);
}

// Envelope, attenuation and phase of one operator for one sample.
void AdvanceOperator(FmOperator& op, const FmTables& tables, const Lfo& lfo) {
    const int level = FmAdvanceEnvelope(op, tables);
    const int tremolo = op.params->am ? lfo.tremoloOffset : 0;
    // The cap keeps the later lookup inside its half of the linear table: a positive wave entry is
    // at most 127, and 127 + 127 = 254 stays below 256, where the negative values start.
    op.envOut = std::min(level + op.baseAttenuation + tremolo, 127);
    // A factor of 256 leaves the pitch alone; a step of 1000 at factor 258 becomes 258000 >> 8 =
    // 1007.
    const std::uint32_t step = op.params->vib ? (op.phaseStep * lfo.vibratoFactor) >> 8 : op.phaseStep;
    op.phase = (op.phase + step) & 0x3FFFF;
    op.waveIndex = static_cast<int>(op.phase >> 9);
}

void RunModulator(FmOperator& m, const FmTables& tables, const Lfo& lfo) {
    m.previousOutput = m.output;
    AdvanceOperator(m, tables, lfo);
    // A silent modulator has still moved its envelope and phase above; only the wave lookup is
    // skipped.
    if (m.envOut >= 127) {
        m.output = 0;
    } else {
        int position = m.waveIndex;
        const int fb = m.params->fb;
        // Feedback 7 applies the full mean and each lower setting halves it: a mean of 600 at fb 4
        // shifts by 600 >> 3 = 75 entries. The mask also wraps negative positions, so -10 becomes
        // 502.
        if (fb != 0) position = (position + (m.feedback >> (7 - fb))) & 0x1FF;
        m.output = tables.linear[m.wave[position] + m.envOut];
    }
    // Read by RunCarrier in this same sample and by the modulator itself in the next, so the
    // modulator has to run first.
    m.feedback = (m.output + m.previousOutput) >> 1;
}

// The carrier's contribution, phase-modulated by twice the modulator's mean output.
int RunCarrier(FmOperator& c, const FmOperator& m, const FmTables& tables, const Lfo& lfo) {
    AdvanceOperator(c, tables, lfo);
    if (c.envOut >= 127) return 0;
    // The offset can span several cycles and wraps: index 100 with a mean of 300 gives 700 & 0x1FF
    // = 188.
    return tables.linear[c.wave[(c.waveIndex + 2 * m.feedback) & 0x1FF] + c.envOut];
}

}  // namespace

FmSynthPtr FmCreate(std::shared_ptr<const FmTables> tables) {
    if (!tables) return nullptr;
    FmSynthPtr synth(new (std::nothrow) FmSynth(std::move(tables)));
    if (!synth) return nullptr;
    FmReset(*synth);
    synth->masterVolume = 64;
    return synth;
}

void FmDestroy(FmSynth* synth) noexcept {
    delete synth;
}

void FmReset(FmSynth& synth) {
    const FmTables& tables = *synth.tables;
    synth.regs.fill(0);
    synth.vibratoPhase = 0;
    synth.tremoloPhase = 0;
    for (FmChannel& channel : synth.channels) {
        ResetOperator(channel.modulator, false, tables);
        ResetOperator(channel.carrier, true, tables);
        channel.instrument = 0;
        // Only the pointers move to instrument 0. The derived values remain those of kNoParams
        // until a register write recomputes them.
        channel.modulator.params = &synth.instruments[0].modulator;
        channel.carrier.params = &synth.instruments[0].carrier;
    }
}

namespace {

// Both LFOs one sample on.
Lfo NextLfo(FmSynth& synth, const FmTables& tables) {
    synth.vibratoPhase = (synth.vibratoPhase + tables.vibratoStep) & 0xFFFF;
    synth.tremoloPhase = (synth.tremoloPhase + tables.tremoloStep) & 0xFFFF;
    return Lfo{tables.tremolo[synth.tremoloPhase >> 8],
               static_cast<std::uint32_t>(tables.vibrato[synth.vibratoPhase >> 8])};
}

// The chip's output for the sum of its channels.
std::int16_t Scale(int sum, int masterVolume) {
    // At master volume 64 a sum of 1000 becomes 250 * 64 >> 2 = 4000. Six full carriers, 6138,
    // reach 24544, so the clamp matters only for higher volumes.
    const int scaled = ((sum >> 2) * masterVolume) >> 2;
    return static_cast<std::int16_t>(std::clamp(scaled, -32768, 32767));
}

}  // namespace

std::int16_t FmNextSample(FmSynth& synth) {
    const FmTables& tables = *synth.tables;
    const Lfo lfo = NextLfo(synth, tables);

    int sum = 0;
    // Unrolled, the six channels' independent chains of table lookups overlap.
#pragma GCC unroll 6
    for (int c = 0; c < FmSynth::kChannelCount; ++c) {
        FmChannel& channel = synth.channels[static_cast<std::size_t>(c)];
        int out = 0;
        // An Off carrier freezes its modulator as well. A modulator that is Off by itself does not
        // stop the channel: its mean falls to zero and the carrier plays on unmodulated.
        if (channel.carrier.envState != FmEnvelope::Off) {
            RunModulator(channel.modulator, tables, lfo);
            out = RunCarrier(channel.carrier, channel.modulator, tables, lfo);
        }
        synth.lastOutputs[static_cast<std::size_t>(c)] = out;
        sum += out;
    }
    return Scale(sum, synth.masterVolume);
}

// Adds the unscaled outputs and scales once, since Scale truncates and clamps. `channels` must not
// exceed kChannelCount.
std::int16_t FmLastPartialOutput(const FmSynth& synth, int channels) {
    int sum = 0;
    for (int c = 0; c < channels; ++c) sum += synth.lastOutputs[static_cast<std::size_t>(c)];
    return Scale(sum, synth.masterVolume);
}

// Channel by channel instead of sample by sample: each channel's chain of
// lookups only meets the others in the sums, which integer addition makes
// the same in any order.
void FmNextSamples(FmSynth& synth, std::int16_t* out, int count) {
    const FmTables& tables = *synth.tables;
    constexpr int kChunk = fm_channel_run::kMaxRun;
    for (int done = 0; done < count;) {
        const int n = std::min(kChunk, count - done);
        // Tested again for each chunk, as a carrier may reach Off during the previous one. Dormant
        // carriers count as sounding because FmNextSample advances them too.
        const bool sounding =
            std::any_of(synth.channels.begin(), synth.channels.end(),
                        [](const FmChannel& c) { return c.carrier.envState != FmEnvelope::Off; });
        if (!sounding) {
            // Every carrier is silent until a key on: only the LFOs move.
            const auto steps = static_cast<std::uint32_t>(n);
            // One multiplication equals n masked steps, since unsigned overflow leaves the low 16
            // bits intact: phase 65000 plus 10 steps of 100 gives 66000 & 0xFFFF = 464.
            synth.vibratoPhase = (synth.vibratoPhase + tables.vibratoStep * steps) & 0xFFFF;
            synth.tremoloPhase = (synth.tremoloPhase + tables.tremoloStep * steps) & 0xFFFF;
            std::fill_n(out + done, n, Scale(0, synth.masterVolume));
            done += n;
            continue;
        }
        // Left uninitialised; just the first n entries are filled and read.
        std::array<int, kChunk> tremolo;
        std::array<std::uint32_t, kChunk> vibrato;
        // NextLfo n times, with the phases in locals.
        std::uint32_t vibratoPhase = synth.vibratoPhase;
        std::uint32_t tremoloPhase = synth.tremoloPhase;
        for (int k = 0; k < n; ++k) {
            vibratoPhase = (vibratoPhase + tables.vibratoStep) & 0xFFFF;
            tremoloPhase = (tremoloPhase + tables.tremoloStep) & 0xFFFF;
            tremolo[k] = tables.tremolo[tremoloPhase >> 8];
            vibrato[k] = static_cast<std::uint32_t>(tables.vibrato[vibratoPhase >> 8]);
        }
        synth.vibratoPhase = vibratoPhase;
        synth.tremoloPhase = tremoloPhase;
        std::array<int, kChunk> sums;
        // FmRunChannel adds to the sums, so they have to start at zero.
        std::fill_n(sums.begin(), n, 0);
        for (FmChannel& channel : synth.channels) {
            if (channel.carrier.envState != FmEnvelope::Off)
                FmRunChannel(channel, tables, tremolo.data(), vibrato.data(), sums.data(), n);
        }
        for (int k = 0; k < n; ++k) out[done + k] = Scale(sums[k], synth.masterVolume);
        done += n;
    }
}
