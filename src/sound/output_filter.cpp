#include "sound/output_filter.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "sound/step_kernel.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#elif defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {
// The corner as the bilinear transform needs it, kept below half the rate.
double Warped(double corner, int sampleRate) {
    const double rate = std::max(sampleRate, 1);
    return std::tan(std::numbers::pi * std::min(corner, 0.49 * rate) / rate);
}

// A first-order section's feedback and gain for the warped corner `k`.
double Feedback(double k) {
    return (1.0 - k) / (1.0 + k);
}
double HighPassGain(double k) {
    return 1.0 / (1.0 + k);
}
double LowPassGain(double k) {
    return k / (1.0 + k);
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

// A sum of changes kept four lanes wide, wrapping at 32 bits.
struct FourSum {
#if defined(__SSE2__)
    __m128i lanes = _mm_setzero_si128();
    std::uint32_t Total() const {
        const __m128i pairs = _mm_add_epi32(lanes, _mm_shuffle_epi32(lanes, 0x4E));
        return static_cast<std::uint32_t>(
            _mm_cvtsi128_si32(_mm_add_epi32(pairs, _mm_shuffle_epi32(pairs, 0xB1))));
    }
#else
    std::uint32_t lanes = 0;
    std::uint32_t Total() const {
        return lanes;
    }
#endif
};

// Four changes as doubles (converted two at a time, the same values as one
// by one); with kTake they are also added to `sum` and cleared.
template <bool kTake>
void TakeFour(std::int32_t* changes, double* c, FourSum& sum) {
#if defined(__SSE2__)
    auto* at = reinterpret_cast<__m128i*>(changes);
    const __m128i four = _mm_loadu_si128(at);
    if constexpr (kTake) {
        sum.lanes = _mm_add_epi32(sum.lanes, four);
        _mm_storeu_si128(at, _mm_setzero_si128());
    }
    const __m128d low = _mm_cvtepi32_pd(four);
    const __m128d high = _mm_cvtepi32_pd(_mm_shuffle_epi32(four, 0xEE));
    c[0] = _mm_cvtsd_f64(low);
    c[1] = _mm_cvtsd_f64(_mm_unpackhi_pd(low, low));
    c[2] = _mm_cvtsd_f64(high);
    c[3] = _mm_cvtsd_f64(_mm_unpackhi_pd(high, high));
#else
    for (int k = 0; k < 4; ++k) {
        c[k] = changes[k];
        if constexpr (kTake) {
            sum.lanes += static_cast<std::uint32_t>(changes[k]);
            changes[k] = 0;
        }
    }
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

OutputFilter::OutputFilter(OutputFilterKind kind, int sampleRate, bool allowAvx2)
    : kind_(kind), avx2_(allowAvx2 && HasAvx2()) {
    if (kind_ == OutputFilterKind::kFamicom) {
        const double k = Warped(37.0, sampleRate);
        feedback_.first = Feedback(k);
        gain_ = HighPassGain(k);
    } else {
        const double first = Warped(90.0, sampleRate);
        const double second = Warped(440.0, sampleRate);
        const double low = Warped(14000.0, sampleRate);
        feedback_.first = Feedback(first);
        feedback_.second = Feedback(second);
        feedback_.low = Feedback(low);
        gain_ = HighPassGain(first) * HighPassGain(second) * LowPassGain(low);
    }
}

// One change in; the output over the gains out. The second high-pass takes
// the change of the first one's output, the low-pass the sum of the last
// two inputs.
template <OutputFilterKind kKind>
double OutputFilter::Advance(const Feedbacks& f, State& s, double change) {
    if constexpr (kKind == OutputFilterKind::kFamicom) {
        s.first = f.first * s.first + change;
        return s.first;
    } else {
        const double first = s.first;
        const double second = s.second;
        s.first = f.first * first + change;
        s.second = f.second * second + (s.first - first);
        s.low = f.low * s.low + (s.second + second);
        return s.low;
    }
}

std::int16_t OutputFilter::Next(double level) {
    if (!started_) {
        started_ = true;
        lastLevel_ = level;
    }
    const double change = level - lastLevel_;
    lastLevel_ = level;
    const double out = kind_ == OutputFilterKind::kFamicom
                           ? Advance<OutputFilterKind::kFamicom>(feedback_, state_, change)
                           : Advance<OutputFilterKind::kNes>(feedback_, state_, change);
    return ToSample(out, gain_);
}

template <bool kTake>
std::uint32_t OutputFilter::RunKind(std::int32_t* changes, double unit, std::int16_t* out, int count) {
    if (kind_ == OutputFilterKind::kFamicom) {
        return avx2_ ? RunAsAvx2<OutputFilterKind::kFamicom, kTake>(changes, unit, out, count)
                     : RunAs<OutputFilterKind::kFamicom, kTake>(changes, unit, out, count);
    }
    return avx2_ ? RunAsAvx2<OutputFilterKind::kNes, kTake>(changes, unit, out, count)
                 : RunAs<OutputFilterKind::kNes, kTake>(changes, unit, out, count);
}

// (Without kTake the changes are only read.)
void OutputFilter::Run(const std::int32_t* changes, double unit, std::int16_t* out, int count) {
    RunKind<false>(const_cast<std::int32_t*>(changes), unit, out, count);
}

std::int32_t OutputFilter::Take(std::int32_t* changes, double unit, std::int16_t* out, int count) {
    return static_cast<std::int32_t>(RunKind<true>(changes, unit, out, count));
}

// Below 2^-60 a state is lost in any whole change added to it (half its
// last bit is 2^-54 at the least), and a filter at rest stays there until a
// change comes: its silent stretches need no arithmetic.
bool OutputFilter::Resting(const State& s) {
    constexpr double kRest = 0x1p-60;
    return std::abs(s.first) < kRest && std::abs(s.second) < kRest && std::abs(s.low) < kRest;
}

// Zeros out for the changes before the first that is not 0 (eight at a
// time, then one by one), and how many that were.
int OutputFilter::QuietStart(const std::int32_t* changes, std::int16_t* out, int count) {
    int i = 0;
    for (; i + 8 <= count; i += 8) {
        std::int32_t any = 0;
        for (int k = 0; k < 8; ++k) any |= changes[i + k];
        if (any != 0) return i;
        for (int k = 0; k < 8; ++k) out[i + k] = 0;
    }
    for (; i < count && changes[i] == 0; ++i) out[i] = 0;
    return i;
}

// The state in locals, four samples a turn from sample `i` on; the unit
// comes with the gains. `total` is the sum of the changes taken before.
template <OutputFilterKind kKind, bool kTake>
[[gnu::always_inline]] inline std::uint32_t OutputFilter::RunFrom(const Feedbacks& f, State& s, double scale,
                                                                  std::int32_t* changes, std::int16_t* out,
                                                                  int i, int count, std::uint32_t total) {
    FourSum sum;
    for (; i + 4 <= count; i += 4) {
        double c[4];
        TakeFour<kTake>(changes + i, c, sum);
        const double z0 = Advance<kKind>(f, s, c[0]);
        const double z1 = Advance<kKind>(f, s, c[1]);
        const double z2 = Advance<kKind>(f, s, c[2]);
        const double z3 = Advance<kKind>(f, s, c[3]);
        ToFourSamples(out + i, z0, z1, z2, z3, scale);
    }
    total += sum.Total();
    for (; i < count; ++i) {
        const std::int32_t change = changes[i];
        if constexpr (kTake) {
            total += static_cast<std::uint32_t>(change);
            changes[i] = 0;
        }
        out[i] = ToSample(Advance<kKind>(f, s, change), scale);
    }
    return total;
}

// The changes of a quiet start are all 0: nothing to clear or add there.
template <OutputFilterKind kKind, bool kTake>
std::uint32_t OutputFilter::RunAs(std::int32_t* changes, double unit, std::int16_t* out, int count) {
    const Feedbacks f = feedback_;  // in registers: the stores of samples could be taken to reach them
    State s = state_;
    const int i = Resting(s) ? QuietStart(changes, out, count) : 0;
    const std::uint32_t total = RunFrom<kKind, kTake>(f, s, gain_ * unit, changes, out, i, count, 0);
    state_ = s;
    return total;
}

#if defined(__x86_64__) || defined(__i386__)
namespace {
// Four changes in, the section's four outputs out, one after the other as
// Advance makes them: only putting them together is wide.
template <class Advancer>
__attribute__((target("avx2"), always_inline)) inline __m256d AdvanceFour(const std::int32_t* changes,
                                                                          Advancer advance) {
    const double z0 = advance(changes[0]);
    const double z1 = advance(changes[1]);
    const double z2 = advance(changes[2]);
    const double z3 = advance(changes[3]);
    return _mm256_set_m128d(_mm_set_pd(z3, z2), _mm_set_pd(z1, z0));
}

// Eight changes through the filter: taken (summed into `sum` and cleared)
// with kTake, the outputs scaled, rounded and packed at once.
template <bool kTake, class Advancer>
__attribute__((target("avx2"), always_inline)) inline void RunEight(std::int32_t* changes, std::int16_t* out,
                                                                    __m256d scales, __m256i& sum,
                                                                    Advancer advance) {
    const __m256d z0 = AdvanceFour(changes, advance);
    const __m256d z4 = AdvanceFour(changes + 4, advance);
    if constexpr (kTake) {
        auto* at = reinterpret_cast<__m256i*>(changes);
        sum = _mm256_add_epi32(sum, _mm256_loadu_si256(at));
        _mm256_storeu_si256(at, _mm256_setzero_si256());
    }
    // The filters' outputs stay far inside 32 bits, and packing saturates.
    const __m128i low = _mm256_cvtpd_epi32(_mm256_mul_pd(z0, scales));
    const __m128i high = _mm256_cvtpd_epi32(_mm256_mul_pd(z4, scales));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_packs_epi32(low, high));
}
}  // namespace

// QuietStart sixteen changes at a time (a long silence costs half an
// instruction a sample so), the rest as QuietStart takes them.
__attribute__((target("avx2"))) int OutputFilter::QuietStartAvx2(const std::int32_t* changes,
                                                                 std::int16_t* out, int count) {
    int i = 0;
    for (; i + 16 <= count; i += 16) {
        const __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(changes + i));
        const __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(changes + i + 8));
        const __m256i any = _mm256_or_si256(low, high);
        if (_mm256_testz_si256(any, any) == 0) break;
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), _mm256_setzero_si256());
    }
    return i + QuietStart(changes + i, out + i, count - i);
}

// Eight samples a turn: the changes are taken, summed, cleared and
// converted eight at once, and the outputs scaled, rounded and packed eight
// at once; the recursion is Advance's, sample by sample, so the samples are
// RunAs's to the bit. The rest of the block goes as RunAs takes it.
template <OutputFilterKind kKind, bool kTake>
__attribute__((target("avx2"))) std::uint32_t OutputFilter::RunAsAvx2(std::int32_t* changes, double unit,
                                                                      std::int16_t* out, int count) {
    const double scale = gain_ * unit;
    const Feedbacks f = feedback_;
    State s = state_;
    int i = Resting(s) ? QuietStartAvx2(changes, out, count) : 0;
    const auto advance = [&](double change) { return Advance<kKind>(f, s, change); };
    const __m256d scales = _mm256_set1_pd(scale);
    __m256i sum = _mm256_setzero_si256();
    // Sixteen a turn, for less of the loop's own counting.
    for (const int end = count - 15; i < end; i += 16) {
        RunEight<kTake>(changes + i, out + i, scales, sum, advance);
        RunEight<kTake>(changes + i + 8, out + i + 8, scales, sum, advance);
    }
    if (i + 8 <= count) {
        RunEight<kTake>(changes + i, out + i, scales, sum, advance);
        i += 8;
    }
    const __m128i four = _mm_add_epi32(_mm256_castsi256_si128(sum), _mm256_extracti128_si256(sum, 1));
    const __m128i pairs = _mm_add_epi32(four, _mm_shuffle_epi32(four, 0x4E));
    const auto taken =
        static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_add_epi32(pairs, _mm_shuffle_epi32(pairs, 0xB1))));
    const std::uint32_t total = RunFrom<kKind, kTake>(f, s, scale, changes, out, i, count, taken);
    state_ = s;
    return total;
}
#else
int OutputFilter::QuietStartAvx2(const std::int32_t* changes, std::int16_t* out, int count) {
    return QuietStart(changes, out, count);
}

template <OutputFilterKind kKind, bool kTake>
std::uint32_t OutputFilter::RunAsAvx2(std::int32_t* changes, double unit, std::int16_t* out, int count) {
    return RunAs<kKind, kTake>(changes, unit, out, count);
}
#endif
