#include "sound/output_filter.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {
// The corner as the bilinear transform needs it, kept below half the rate.
double Warped(double corner, int sampleRate) {
    const double rate = std::max(sampleRate, 1);
    return std::tan(std::numbers::pi * std::min(corner, 0.49 * rate) / rate);
}

// `z` times `scale`, rounded to the nearest sample (halves to even) and
// clamped to 16 bits.
std::int16_t ToSample(double z, double scale) {
    const double clamped = std::clamp(z * scale, -32768.0, 32767.0);
#if defined(__SSE2__)
    return static_cast<std::int16_t>(_mm_cvtsd_si32(_mm_set_sd(clamped)));  // lrint, without its call
#else
    return static_cast<std::int16_t>(std::lrint(clamped));
#endif
}

// Four of them at once, as ToSample rounds them.
void ToFourSamples(std::int16_t* out, double z0, double z1, double z2, double z3, double scale) {
#if defined(__SSE2__)
    // The filters' outputs stay far inside 32 bits, and packing saturates.
    const __m128d scales = _mm_set1_pd(scale);
    const __m128i low = _mm_cvtpd_epi32(_mm_mul_pd(_mm_set_pd(z1, z0), scales));
    const __m128i high = _mm_cvtpd_epi32(_mm_mul_pd(_mm_set_pd(z3, z2), scales));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm_packs_epi32(_mm_unpacklo_epi64(low, high), low));
#else
    out[0] = ToSample(z0, scale);
    out[1] = ToSample(z1, scale);
    out[2] = ToSample(z2, scale);
    out[3] = ToSample(z3, scale);
#endif
}
}  // namespace

OutputFilter::HighPass OutputFilter::MakeHighPass(double corner, int sampleRate) {
    const double k = Warped(corner, sampleRate);
    HighPass s;
    s.gain = 1.0 / (1.0 + k);
    s.feedback = (1.0 - k) / (1.0 + k);
    return s;
}

OutputFilter::LowPass OutputFilter::MakeLowPass(double corner, int sampleRate) {
    const double k = Warped(corner, sampleRate);
    LowPass s;
    s.gain = k / (1.0 + k);
    s.feedback = (1.0 - k) / (1.0 + k);
    return s;
}

OutputFilter::OutputFilter(OutputFilterKind kind, int sampleRate) : kind_(kind) {
    if (kind_ == OutputFilterKind::kFamicom) {
        first_ = MakeHighPass(37.0, sampleRate);
    } else {
        first_ = MakeHighPass(90.0, sampleRate);
        second_ = MakeHighPass(440.0, sampleRate);
        lowPass_ = MakeLowPass(14000.0, sampleRate);
    }
}

std::int16_t OutputFilter::Next(double level) {
    if (!started_) {
        started_ = true;
        lastLevel_ = level;
    }
    const double change = level - lastLevel_;
    lastLevel_ = level;
    double out = 0.0;
    if (kind_ == OutputFilterKind::kFamicom) {
        first_.Next(change);
        out = first_.state;  // the gain is taken with the rounding, as Run does
    } else {
        out = NesNext(change);
    }
    return ToSample(out, kind_ == OutputFilterKind::kFamicom ? first_.gain : 1.0);
}

void OutputFilter::Run(const std::int32_t* changes, double unit, std::int16_t* out, int count) {
    if (kind_ == OutputFilterKind::kNes) {
        for (int i = 0; i < count; ++i) out[i] = ToSample(NesNext(changes[i] * unit), 1.0);
        return;
    }
    // The one section in a local, four samples a turn: a multiply and an
    // add a sample. The unit and the gain come with the rounding.
    const double feedback = first_.feedback;
    const double scale = first_.gain * unit;
    double z = first_.state;
    int i = 0;
    for (; i + 4 <= count; i += 4) {
        const double z0 = feedback * z + changes[i];
        const double z1 = feedback * z0 + changes[i + 1];
        const double z2 = feedback * z1 + changes[i + 2];
        z = feedback * z2 + changes[i + 3];
        ToFourSamples(out + i, z0, z1, z2, z, scale);
    }
    for (; i < count; ++i) {
        z = feedback * z + changes[i];
        out[i] = ToSample(z, scale);
    }
    first_.state = z;
}
