/*
 * Fills the synthesiser's lookup tables once for a given clock and output rate. Loudness is kept
 * as attenuation in steps of 0.375 dB, so wave, envelope and level are simply added and the linear
 * table turns the total into an amplitude. Phase, envelope and LFO increments are scaled to the
 * output rate; the curves and wave shapes do not depend on it. The builders are independent of
 * each other, and FmBuildTables hands out their result as read-only.
 */
#include "fm/fm_tables.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <numbers>

namespace {

constexpr double kTwoPi = 2.0 * std::numbers::pi;

// The chip defines its increments per native sample (clock / 72); this turns
// one into an increment per output sample, rounded.
struct RateAdjust {
    double clock;
    double sampleRate;

    std::uint32_t operator()(double perNativeSample) const {
        // With a clock of 3600000 and 25000 output samples per second, each output sample covers
        // two native ones, so 100 becomes 200.
        const double value = perNativeSample * clock * (1.0 / 72) / sampleRate + 0.5;
        // Absurdly low output rates must not overflow the conversion.
        return static_cast<std::uint32_t>(std::min(value, 4294967295.0));
    }
};

void BuildVibrato(FmTables& t) {
    for (int i = 0; i < 256; ++i) {
        // The exponent is in octaves: 13.75 cents of 1200. After truncation the factors run from
        // 253 to 258.
        const double cents = 13.75 / 1200 * std::sin(kTwoPi * i / 256);
        t.vibrato[i] = static_cast<int>(256 * std::pow(2.0, cents));
    }
}

void BuildTremolo(FmTables& t) {
    // Ranges from 0 to 12 steps, at most 4.5 dB of extra attenuation.
    for (int i = 0; i < 256; ++i) t.tremolo[i] = static_cast<int>((1 + std::sin(kTwoPi * i / 256)) * 6.4);
}

void BuildLinear(FmTables& t) {
    // Entry 16 is 6 dB down: 1023 * 0.501 gives 512. Totals of 128 and more are zero, and the
    // second half of the table mirrors the first with negative sign.
    for (int i = 0; i < 128; ++i) t.linear[i] = static_cast<int>(1023 * std::pow(10.0, -0.01875 * i));
    for (int i = 128; i < 256; ++i) t.linear[i] = 0;
    for (int i = 0; i < 256; ++i) t.linear[256 + i] = -t.linear[i];
}

void BuildAttackCurve(FmTables& t) {
    t.attackCurve[0] = 128;
    for (int i = 1; i < 128; ++i) {
        // Attenuation drops fast, then flattens: entry 64, halfway, is 127 - 128 * 6 / 7,
        // truncated to 17. Entry 0 is set apart because log(0) is infinite.
        t.attackCurve[i] = static_cast<int>(127 - 128 * std::log(i) / std::log(128.0));
    }
}

void BuildAttenuation(FmTables& t) {
    // Key-scale level per fnum >> 5, in half-dB units.
    constexpr int kScale[16] = {0, 18, 24, 27, 30, 32, 33, 35, 36, 37, 38, 39, 39, 40, 41, 42};
    for (int f = 0; f < 16; ++f) {
        for (int block = 0; block < 8; ++block) {
            for (int level = 0; level < 64; ++level) {
                for (int ksl = 0; ksl < 4; ++ksl) {
                    const int scale = kScale[f] - 6 * (7 - block);
                    // Each octave below block 7 takes 6 off the scale, and ksl 3, 2 and 1 use all,
                    // half and a quarter of it. A scale of 42 at ksl 3 adds 112, so the largest
                    // entry is 126 + 112 = 238 and fits a byte.
                    const int extra = (ksl == 0 || scale <= 0) ? 0 : (scale >> (3 - ksl)) * 8 / 3;
                    t.attenuation[((f * 8 + block) * 64 + level) * 4 + ksl] =
                        static_cast<std::uint8_t>(2 * level + extra);
                }
            }
        }
    }
}

void BuildKeyRate(FmTables& t) {
    for (int fnumHigh = 0; fnumHigh < 2; ++fnumHigh) {
        for (int block = 0; block < 8; ++block) {
            const int base = (fnumHigh * 8 + block) * 2;
            // Each pair holds a coarse key, 0-3, and a fine one, 0-15: block 5 with the high fnum
            // bit set gives 2 and 11.
            t.keyRate[base] = static_cast<std::uint8_t>(block >> 1);
            t.keyRate[base + 1] = static_cast<std::uint8_t>(2 * block + fnumHigh);
        }
    }
}

void BuildWaves(FmTables& t) {
    for (int i = 0; i < 128; ++i) {
        // The zero of the sine is silence; log10(0) would be infinite.
        const int entry =
            i == 0 ? 127
                   : std::min(static_cast<int>(-(20 / 0.375) * std::log10(std::sin(kTwoPi * i / 512))), 127);
        t.fullSine[i] = entry;
        t.fullSine[255 - i] = entry;
    }
    // Adding 256 selects the negative half of the linear table for the second half cycle.
    for (int i = 0; i < 256; ++i) t.fullSine[256 + i] = t.fullSine[i] + 256;
    for (int i = 0; i < 256; ++i) {
        t.halfSine[i] = t.fullSine[i];
        t.halfSine[256 + i] = t.fullSine[0];
    }
}

void BuildPhaseSteps(FmTables& t, const RateAdjust& adjust) {
    // Twice the frequency multiple, so that 1/2 stays an integer.
    constexpr int kMultiple[16] = {1, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 20, 24, 24, 30, 30};
    for (int fnum = 0; fnum < 512; ++fnum) {
        for (int block = 0; block < 8; ++block) {
            for (int mult = 0; mult < 16; ++mult) {
                // The right shift comes last to keep low bits. Fnum 256, block 4 and multiple 1
                // give (512 << 4) >> 2 = 2048, a cycle of 128 native samples.
                const int perNativeSample = ((fnum * kMultiple[mult]) << block) >> 2;
                t.phaseStep[(fnum * 8 + block) * 16 + mult] = adjust(perNativeSample);
            }
        }
    }
}

void BuildEnvelopeSteps(FmTables& t, const RateAdjust& adjust) {
    for (int rate = 0; rate < 16; ++rate) {
        for (int rateKey = 0; rateKey < 16; ++rateKey) {
            // Four rate keys raise the rate by one, which doubles the speed; the low bits
            // interpolate. Rate 5 with key 6 gives high 6 and low 2, so a decay step of 6 << 5 =
            // 192.
            const int high = std::min(rate + (rateKey >> 2), 15);
            const int low = rateKey & 3;
            std::uint32_t attack = 0;
            if (rate == 15) {
                attack = FmTables::kEnvelopeEnd;  // the attack ends in one sample
            } else if (rate != 0) {
                attack = adjust((3 * (low + 4)) << (high + 1));
            }
            t.attackStep[rate * 16 + rateKey] = attack;
            // Rate 0 stands still whatever the key, which also avoids a shift by -1.
            t.decayStep[rate * 16 + rateKey] = rate == 0 ? 0 : adjust((low + 4) << (high - 1));
        }
    }
}

void BuildSustainLevels(FmTables& t) {
    // One step is 8 envelope levels, or 3 dB: k = 5 is level 40, 15 dB down.
    for (std::uint32_t k = 0; k < 15; ++k) t.sustainLevel[k] = k << 18;
    t.sustainLevel[15] = FmTables::kEnvelopeEnd;  // 48 dB: the decay runs to silence
}

void BuildLfoSteps(FmTables& t, std::uint32_t clock, std::uint32_t sampleRate) {
    // 6.4 Hz and 3.7 Hz over a 16-bit phase.
    const double c72 = clock / 72;
    const double rate = sampleRate;
    t.vibratoStep = static_cast<std::uint32_t>(419430.4 / c72 * clock * (1.0 / 72) / rate + 0.5);
    t.tremoloStep = static_cast<std::uint32_t>(242483.2 / c72 * clock * (1.0 / 72) / rate + 0.5);
}

}  // namespace

std::shared_ptr<const FmTables> FmBuildTables(std::uint32_t clock, std::uint32_t sampleRate) {
    // A clock below 72 would make the integer quotient in BuildLfoSteps zero, and it is used as a
    // divisor there.
    if (clock < 72 || sampleRate == 0) return nullptr;
    std::shared_ptr<FmTables> tables;
    try {
        tables = std::make_shared<FmTables>();
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    const RateAdjust adjust{static_cast<double>(clock), static_cast<double>(sampleRate)};
    BuildVibrato(*tables);
    BuildTremolo(*tables);
    BuildLinear(*tables);
    BuildAttackCurve(*tables);
    BuildAttenuation(*tables);
    BuildKeyRate(*tables);
    BuildWaves(*tables);
    BuildPhaseSteps(*tables, adjust);
    BuildEnvelopeSteps(*tables, adjust);
    BuildSustainLevels(*tables);
    BuildLfoSteps(*tables, clock, sampleRate);
    return tables;
}
