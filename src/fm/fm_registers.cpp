// FmWrite: how each register write changes the synth and which derived
// operator values it recomputes.
#include <cstdint>

#include "fm/fm_envelope.h"
#include "fm/fm_instruments.h"
#include "fm/fm_operator.h"
#include "fm/fm_synth.h"

namespace {

constexpr int kKeyBit = 0x10;
constexpr int kSustainBit = 0x20;

// $00-$07 edit instrument 0, and every channel on it hears the change at once.
void WriteUserInstrument(FmSynth& synth, int reg, std::uint8_t value) {
    const FmTables& tables = *synth.tables;
    FmSetInstrumentByte(synth.instruments[0], reg, value);
    for (FmChannel& channel : synth.channels) {
        if (channel.instrument != 0) continue;
        FmOperator& op = (reg & 1) ? channel.carrier : channel.modulator;
        switch (reg) {
            case 0:
            case 1:
                FmUpdatePhaseStep(op, tables);
                FmUpdateRateKey(op, tables);
                FmUpdateEnvelopeStep(op, tables);
                break;
            case 2:
                FmUpdateAttenuation(channel.modulator, tables);
                break;
            case 3:
                // A new carrier ksl waits for the channel's next frequency,
                // key or instrument write.
                FmUpdateWave(channel.modulator, tables);
                FmUpdateWave(channel.carrier, tables);
                break;
            default:  // $04-$07: rates and sustain level
                FmUpdateEnvelopeStep(op, tables);
                break;
        }
    }
}

void SetFrequency(FmChannel& channel, int fnum, int block) {
    channel.modulator.fnum = channel.carrier.fnum = fnum;
    channel.modulator.block = channel.carrier.block = block;
}

void UpdateChannel(FmChannel& channel, const FmTables& tables) {
    FmUpdateAll(channel.modulator, tables);
    FmUpdateAll(channel.carrier, tables);
}

void WriteFnumLow(FmSynth& synth, int n, std::uint8_t value) {
    FmChannel& channel = synth.channels[n];
    SetFrequency(channel, ((synth.regs[0x20 + n] & 1) << 8) | value, channel.modulator.block);
    UpdateChannel(channel, *synth.tables);
}

void WriteKeyAndBlock(FmSynth& synth, int n, std::uint8_t value) {
    const FmTables& tables = *synth.tables;
    FmChannel& channel = synth.channels[n];
    const int old = synth.regs[0x20 + n];
    SetFrequency(channel, ((value & 1) << 8) | synth.regs[0x10 + n], (value >> 1) & 7);

    // Only edges of the key bit move the envelopes: repeating it does not retrigger.
    const bool keyOn = value & kKeyBit;
    const bool wasOn = old & kKeyBit;
    if (keyOn && !wasOn) {
        FmKeyOn(channel.modulator);
        FmKeyOn(channel.carrier);
    } else if (!keyOn && wasOn) {
        FmKeyOff(channel.carrier, tables);  // the modulator runs on until the next key on
    }
    if ((value ^ old) & kSustainBit) channel.carrier.sustainOn = value & kSustainBit;

    UpdateChannel(channel, tables);  // the new state's envelope step applies at once
}

void WriteInstrumentAndVolume(FmSynth& synth, int n, std::uint8_t value) {
    FmChannel& channel = synth.channels[n];
    channel.instrument = value >> 4;
    FmInstrument& instrument = synth.instruments[channel.instrument];
    channel.modulator.params = &instrument.modulator;
    channel.carrier.params = &instrument.carrier;
    channel.carrier.volume = (value & 15) * 4;
    UpdateChannel(channel, *synth.tables);
}

}  // namespace

void FmWrite(FmSynth& synth, int reg, int value) {
    if (reg < 0 || reg >= FmSynth::kRegisterCount) return;
    const auto byte = static_cast<std::uint8_t>(value);
    const int n = reg & 0x0F;
    if (reg < 8) {
        WriteUserInstrument(synth, reg, byte);
    } else if (n < FmSynth::kChannelCount) {
        switch (reg >> 4) {
            case 1:
                WriteFnumLow(synth, n, byte);
                break;
            case 2:
                WriteKeyAndBlock(synth, n, byte);
                break;
            case 3:
                WriteInstrumentAndVolume(synth, n, byte);
                break;
            default:
                return;
        }
    } else {
        return;  // rhythm section and channels 6-8: not part of the VRC7
    }
    synth.regs[reg] = byte;
}
