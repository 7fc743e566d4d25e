#include "fm/fm_instruments.h"

#include "base/regular_file.h"

namespace {

int Bits(std::uint8_t value, int shift, int mask) {
    return (value >> shift) & mask;
}

// Registers $00/$01: am, vib, sustained, ksr, mult.
void SetCharacter(FmOperatorParams& p, std::uint8_t value) {
    p.am = Bits(value, 7, 1);
    p.vib = Bits(value, 6, 1);
    p.sustained = Bits(value, 5, 1);
    p.ksr = Bits(value, 4, 1);
    p.mult = Bits(value, 0, 15);
}

}  // namespace

void FmSetInstrumentByte(FmInstrument& instrument, int index, std::uint8_t value) {
    FmOperatorParams& m = instrument.modulator;
    FmOperatorParams& c = instrument.carrier;
    switch (index) {
        case 0:
            SetCharacter(m, value);
            break;
        case 1:
            SetCharacter(c, value);
            break;
        case 2:
            m.ksl = Bits(value, 6, 3);
            m.tl = Bits(value, 0, 63);
            break;
        case 3:
            c.ksl = Bits(value, 6, 3);
            c.halfSine = Bits(value, 4, 1);
            m.halfSine = Bits(value, 3, 1);
            m.fb = Bits(value, 0, 7);
            break;
        case 4:
        case 5: {
            FmOperatorParams& p = index == 4 ? m : c;
            p.ar = Bits(value, 4, 15);
            p.dr = Bits(value, 0, 15);
            break;
        }
        case 6:
        case 7: {
            FmOperatorParams& p = index == 6 ? m : c;
            p.sl = Bits(value, 4, 15);
            p.rr = Bits(value, 0, 15);
            break;
        }
        default:
            break;
    }
}

void FmLoadInstrumentRow(std::span<const std::uint8_t, kFmRowSize> row, FmInstrument& instrument) {
    for (int i = 0; i < 8; ++i) FmSetInstrumentByte(instrument, i, row[i]);
}

void FmLoadInstrumentSet(FmSynth& synth, std::span<const std::uint8_t> bytes) {
    for (std::size_t i = 0; i < synth.instruments.size(); ++i) {
        // A short file fills the rows it has completely; a partial last row is
        // not trusted and the built-in row stays.
        if ((i + 1) * kFmRowSize <= bytes.size()) {
            FmLoadInstrumentRow(bytes.subspan(i * kFmRowSize).first<kFmRowSize>(), synth.instruments[i]);
        } else {
            FmLoadInstrumentRow(kVrc7Instruments[i], synth.instruments[i]);
        }
    }
}

std::vector<std::uint8_t> FmReadInstrumentFile(const std::filesystem::path& path) {
    // Anything past one set is never read, however large the file; a FIFO or
    // device by that name is not waited on.
    return ReadRegularFile(path, kFmSetSize).bytes;
}

void FmLoadInstrumentFile(FmSynth& synth, const std::filesystem::path& path) {
    FmLoadInstrumentSet(synth, FmReadInstrumentFile(path));
}
