#pragma once

#include <array>
#include <cstdint>
#include <memory>

// Every lookup table of the FM core for one chip clock and one output rate.
// Built once with floating point and only read afterwards, so any number of
// synthesisers running at the same rates can share one copy.
//
// Units: attenuation in envelope steps of 0.375 dB (127 is silence); an
// envelope phase of 2^22 spans the whole 48 dB range.
struct FmTables {
    static constexpr int kWaveSize = 512;
    static constexpr std::uint32_t kEnvelopeEnd = 1u << 22;

    std::array<int, 256> vibrato{};         // phase-step factor in 1/256 (253-258), by LFO phase >> 8
    std::array<int, 256> tremolo{};         // extra attenuation 0-12, by LFO phase >> 8
    std::array<int, 512> linear{};          // attenuation index to amplitude; 256 and up are negative
    std::array<int, 128> attackCurve{};     // envelope level while rising, by envelope phase >> 15
    std::array<int, kWaveSize> fullSine{};  // attenuation indices into `linear`
    std::array<int, kWaveSize> halfSine{};
    std::array<std::uint8_t, 16 * 8 * 64 * 4> attenuation{};  // [fnum >> 5][block][level][ksl]
    std::array<std::uint8_t, 2 * 8 * 2> keyRate{};            // [fnum >> 8][block][ksr]
    std::array<std::uint32_t, 512 * 8 * 16> phaseStep{};      // [fnum][block][mult]
    std::array<std::uint32_t, 16 * 16> attackStep{};          // [ar][rate key]
    std::array<std::uint32_t, 16 * 16> decayStep{};           // [rate][rate key], decay and release
    std::array<std::uint32_t, 16> sustainLevel{};             // envelope phase where decay ends
    std::uint32_t vibratoStep = 0;                            // 16-bit LFO phase per sample
    std::uint32_t tremoloStep = 0;

    std::uint32_t PhaseStep(int fnum, int block, int mult) const {
        return phaseStep[(fnum * 8 + block) * 16 + mult];
    }
    int Attenuation(int fnum, int block, int level, int ksl) const {
        return attenuation[(((fnum >> 5) * 8 + block) * 64 + level) * 4 + ksl];
    }
    int KeyRate(int fnum, int block, int ksr) const { return keyRate[((fnum >> 8) * 8 + block) * 2 + ksr]; }
    std::uint32_t AttackStep(int ar, int rateKey) const { return attackStep[ar * 16 + rateKey]; }
    std::uint32_t DecayStep(int rate, int rateKey) const { return decayStep[rate * 16 + rateKey]; }
};

// Builds the tables for a chip clock and an output rate, both in Hz. Null if
// memory runs out or either rate is unusable (clock below 72, rate 0).
std::shared_ptr<const FmTables> FmBuildTables(std::uint32_t clock, std::uint32_t sampleRate);
