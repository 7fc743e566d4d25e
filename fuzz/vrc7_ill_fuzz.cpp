// Loads arbitrary bytes as "vrc7.ill" and plays every instrument of it for a
// while: nothing may crash or read past the set, whatever the rows hold.
#include <cstdint>
#include <memory>
#include <span>

#include "fm/fm_instruments.h"
#include "fm/fm_synth.h"
#include "fm/fm_tables.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::shared_ptr<const FmTables> tables = FmBuildTables(3579545, 44100);
    FmSynthPtr synth = FmCreate(tables);
    FmLoadInstrumentSet(*synth, std::span(data, size));
    std::int16_t samples[256];
    for (int instrument = 0; instrument < 16; ++instrument) {
        const int channel = instrument % 6;
        FmWrite(*synth, 0x10 + channel, 0x80 + instrument * 8);
        FmWrite(*synth, 0x30 + channel, (instrument << 4) | (instrument & 0x0F));
        FmWrite(*synth, 0x20 + channel, 0x30 | (instrument & 0x0F));
        FmNextSamples(*synth, samples, 256);
        FmWrite(*synth, 0x20 + channel, 0x00);
        FmNextSamples(*synth, samples, 64);
    }
    return 0;
}
