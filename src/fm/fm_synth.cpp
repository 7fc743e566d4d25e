#include "fm/fm_synth.h"

#include <algorithm>
#include <new>
#include <utility>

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
    op.params = &kNoParams;
    FmUpdateAll(op, tables);
}

// Envelope, attenuation and phase of one operator for one sample.
void AdvanceOperator(FmOperator& op, const FmTables& tables, const Lfo& lfo) {
    const int level = FmAdvanceEnvelope(op, tables);
    const int tremolo = op.params->am ? lfo.tremoloOffset : 0;
    op.envOut = std::min(level + op.baseAttenuation + tremolo, 127);
    const std::uint32_t step = op.params->vib ? (op.phaseStep * lfo.vibratoFactor) >> 8 : op.phaseStep;
    op.phase = (op.phase + step) & 0x3FFFF;
    op.waveIndex = static_cast<int>(op.phase >> 9);
}

void RunModulator(FmOperator& m, const FmTables& tables, const Lfo& lfo) {
    m.previousOutput = m.output;
    AdvanceOperator(m, tables, lfo);
    if (m.envOut >= 127) {
        m.output = 0;
    } else {
        int position = m.waveIndex;
        const int fb = m.params->fb;
        if (fb != 0) position = (position + (m.feedback >> (7 - fb))) & 0x1FF;
        m.output = tables.linear[m.wave[position] + m.envOut];
    }
    m.feedback = (m.output + m.previousOutput) >> 1;
}

// The carrier's contribution, phase-modulated by twice the modulator's mean output.
int RunCarrier(FmOperator& c, const FmOperator& m, const FmTables& tables, const Lfo& lfo) {
    AdvanceOperator(c, tables, lfo);
    if (c.envOut >= 127) return 0;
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
        channel.modulator.params = &synth.instruments[0].modulator;
        channel.carrier.params = &synth.instruments[0].carrier;
    }
}

std::int16_t FmNextSample(FmSynth& synth) {
    const FmTables& tables = *synth.tables;
    synth.vibratoPhase = (synth.vibratoPhase + tables.vibratoStep) & 0xFFFF;
    synth.tremoloPhase = (synth.tremoloPhase + tables.tremoloStep) & 0xFFFF;
    const Lfo lfo{tables.tremolo[synth.tremoloPhase >> 8],
                  static_cast<std::uint32_t>(tables.vibrato[synth.vibratoPhase >> 8])};

    int sum = 0;
    // Unrolled, the six channels' independent chains of table lookups overlap.
#pragma GCC unroll 6
    for (FmChannel& channel : synth.channels) {
        if (channel.carrier.envState == FmEnvelope::Off) continue;
        RunModulator(channel.modulator, tables, lfo);
        sum += RunCarrier(channel.carrier, channel.modulator, tables, lfo);
    }
    const int scaled = ((sum >> 2) * synth.masterVolume) >> 2;
    return static_cast<std::int16_t>(std::clamp(scaled, -32768, 32767));
}
