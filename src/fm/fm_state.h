#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <utility>

#include "fm/fm_tables.h"

// The state records of the FM core: a two-operator synthesiser with the
// YM2413 register layout, six melody channels as on the VRC7.

// One operator's share of an instrument; each field holds a small unsigned value.
struct FmOperatorParams {
    int tl = 0;         // total level, 0.75 dB steps (the modulator only; carriers use the channel volume)
    int fb = 0;         // modulator feedback, 0 = none
    int sustained = 0;  // 1: holds at the sustain level while keyed; 0: percussive
    int mult = 0;       // frequency multiple index
    int ar = 0;         // attack rate
    int dr = 0;         // decay rate
    int sl = 0;         // sustain level, 3 dB steps
    int rr = 0;         // release rate
    int ksr = 0;        // key scaling of rates
    int ksl = 0;        // key scaling of level
    int am = 0;         // tremolo on
    int vib = 0;        // vibrato on
    int halfSine = 0;   // waveform: 0 full sine, 1 half sine

    friend bool operator==(const FmOperatorParams&, const FmOperatorParams&) = default;
};

struct FmInstrument {
    FmOperatorParams modulator;
    FmOperatorParams carrier;

    friend bool operator==(const FmInstrument&, const FmInstrument&) = default;
};

enum class FmEnvelope : std::uint8_t {
    Dormant,  // after reset: silent, not advancing
    Attack,
    Decay,    // falling from full level to the sustain level
    Hold,     // sustained tone held at the sustain level while keyed
    Fade,     // percussive tone falling at the release rate while still keyed
    Release,  // key released
    Off,      // fell silent; a channel whose carrier is Off is skipped
};

struct FmOperator {
    const FmOperatorParams* params = nullptr;  // a half of the channel's instrument
    bool isCarrier = false;
    int feedback = 0;  // modulator: mean of its last two outputs
    int output = 0;    // modulator: latest output, -1023..1023
    int previousOutput = 0;
    const int* wave = nullptr;  // FmTables::fullSine or halfSine
    std::uint32_t phase = 0;    // 18 bits: one cycle is 2^18
    std::uint32_t phaseStep = 0;
    int waveIndex = 0;        // phase >> 9
    int fnum = 0;             // 9 bits
    int block = 0;            // 3 bits
    int volume = 0;           // carrier: channel volume in total-level units, 0-60
    bool sustainOn = false;   // carrier: the channel's sustain flag
    int baseAttenuation = 0;  // total level plus key-scale level, envelope steps
    int rateKey = 0;          // 0-15
    FmEnvelope envState = FmEnvelope::Dormant;
    std::uint32_t envPhase = 0;  // 2^22 spans 48 dB
    std::uint32_t envStep = 0;
    int envOut = 0;  // current attenuation 0-127, after total level and tremolo
};

struct FmChannel {
    int instrument = 0;  // 0 is the user instrument, 1-15 built in
    FmOperator modulator;
    FmOperator carrier;
};

// One chip. Operators point into its own instrument set, so it stays where
// it was created (see FmCreate).
struct FmSynth {
    static constexpr int kChannelCount = 6;
    static constexpr int kInstrumentCount = 19;
    static constexpr int kRegisterCount = 0x38;

    explicit FmSynth(std::shared_ptr<const FmTables> t) : tables(std::move(t)) {}
    FmSynth(const FmSynth&) = delete;
    FmSynth& operator=(const FmSynth&) = delete;

    std::shared_ptr<const FmTables> tables;
    std::array<std::uint8_t, kRegisterCount> regs{};  // last value written to $00-$37
    std::uint32_t vibratoPhase = 0;                   // 16 bits
    std::uint32_t tremoloPhase = 0;
    std::array<FmChannel, kChannelCount> channels{};
    // 0: the user instrument ($00-$07); 1-15 built in; 16-18 loaded but unused.
    std::array<FmInstrument, kInstrumentCount> instruments{};
    int masterVolume = 64;
    // Each channel's carrier output in the last FmNextSample (0 while off).
    std::array<int, kChannelCount> lastOutputs{};
};
