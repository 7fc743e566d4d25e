#include "sound/output_filter.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <type_traits>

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
// clamped to 16 bits, in the precision of `Real` (double or float).
template <class Real>
std::int16_t ToSample(Real z, Real scale) {
    const Real clamped = std::clamp(z * scale, Real{-32768}, Real{32767});
#if defined(__SSE2__)
    // lrint, without its call
    if constexpr (std::is_same_v<Real, float>) {
        return static_cast<std::int16_t>(_mm_cvtss_si32(_mm_set_ss(clamped)));
    } else {
        return static_cast<std::int16_t>(_mm_cvtsd_si32(_mm_set_sd(clamped)));
    }
#else
    return static_cast<std::int16_t>(std::lrint(clamped));
#endif
}

#if defined(__SSE2__)
// The sum of four lanes, wrapping at 32 bits.
inline std::uint32_t TotalOfFour(__m128i lanes) {
    const __m128i pairs = _mm_add_epi32(lanes, _mm_shuffle_epi32(lanes, 0x4E));
    return static_cast<std::uint32_t>(
        _mm_cvtsi128_si32(_mm_add_epi32(pairs, _mm_shuffle_epi32(pairs, 0xB1))));
}
#endif

// A sum of changes kept four lanes wide, wrapping at 32 bits.
struct FourSum {
#if defined(__SSE2__)
    __m128i lanes = _mm_setzero_si128();
    std::uint32_t Total() const {
        return TotalOfFour(lanes);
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

// Changes kept in two parts made whole: changes[i] plus more[i], wrapping
// at 32 bits, with more[i] cleared.
void JoinParts(std::int32_t* changes, std::int32_t* more, int count) {
    for (int i = 0; i < count; ++i) {
        changes[i] = static_cast<std::int32_t>(static_cast<std::uint32_t>(changes[i]) +
                                               static_cast<std::uint32_t>(more[i]));
        more[i] = 0;
    }
}

// Change `i` as a filter reads it; with kTake also added to `total` and cleared.
template <bool kTake>
[[gnu::always_inline]] inline std::int32_t TakeOne(std::int32_t* changes, int i, std::uint32_t& total) {
    const std::int32_t change = changes[i];
    if constexpr (kTake) {
        total += static_cast<std::uint32_t>(change);
        changes[i] = 0;
    }
    return change;
}
}  // namespace

OutputFilter::OutputFilter(OutputFilterKind kind, int sampleRate, bool allowAvx2)
    : kind_(kind), avx2_(allowAvx2 && HasAvx2()) {
    if (kind_ == OutputFilterKind::kFamicom) {
        const double k = Warped(37.0, sampleRate);
        feedback_.first = Feedback(k);
        gain_ = HighPassGain(k);
        // Each power worked out in double precision, then rounded once.
        const double a = feedback_.first;
        double power = a;
        for (float& p : lookAhead_.powers) {
            p = static_cast<float>(power);
            power *= a;
        }
        lookAhead_.a = static_cast<float>(a);
        lookAhead_.a2 = static_cast<float>(a * a);
        lookAhead_.a4 = static_cast<float>(a * a * a * a);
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
double OutputFilter::AdvanceNes(const Feedbacks& f, State& s, double change) {
    const double first = s.first;
    const double second = s.second;
    s.first = f.first * first + change;
    s.second = f.second * second + (s.first - first);
    s.low = f.low * s.low + (s.second + second);
    return s.low;
}

std::int16_t OutputFilter::Next(double level) {
    // The first level is where the filter rests: no change, and the
    // changes after it fall into the eights as Run's do.
    if (!started_) {
        started_ = true;
        lastLevel_ = level;
        return 0;
    }
    const double change = level - lastLevel_;
    lastLevel_ = level;
    if (kind_ == OutputFilterKind::kFamicom) {
        return ToSample(Step(lookAhead_, group_, static_cast<float>(change)), static_cast<float>(gain_));
    }
    return ToSample(AdvanceNes(feedback_, state_, change), gain_);
}

template <bool kTake>
std::uint32_t OutputFilter::RunKind(std::int32_t* changes, double unit, std::int16_t* out, int count) {
    if (kind_ == OutputFilterKind::kFamicom) {
        return avx2_ ? RunFamicomAvx2<kTake>(changes, nullptr, unit, out, count)
                     : RunFamicom<kTake>(changes, unit, out, count);
    }
    return avx2_ ? RunNesAvx2<kTake>(changes, unit, out, count) : RunNes<kTake>(changes, unit, out, count);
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
template <bool kTake>
[[gnu::always_inline]] inline std::uint32_t OutputFilter::RunNesFrom(const Feedbacks& f, State& s,
                                                                     double scale, std::int32_t* changes,
                                                                     std::int16_t* out, int i, int count,
                                                                     std::uint32_t total) {
    FourSum sum;
    for (; i + 4 <= count; i += 4) {
        double c[4];
        TakeFour<kTake>(changes + i, c, sum);
        const double z0 = AdvanceNes(f, s, c[0]);
        const double z1 = AdvanceNes(f, s, c[1]);
        const double z2 = AdvanceNes(f, s, c[2]);
        const double z3 = AdvanceNes(f, s, c[3]);
        ToFourSamples(out + i, z0, z1, z2, z3, scale);
    }
    total += sum.Total();
    for (; i < count; ++i) {
        out[i] = ToSample(AdvanceNes(f, s, TakeOne<kTake>(changes, i, total)), scale);
    }
    return total;
}

// The changes of a quiet start are all 0: nothing to clear or add there.
template <bool kTake>
std::uint32_t OutputFilter::RunNes(std::int32_t* changes, double unit, std::int16_t* out, int count) {
    const Feedbacks f = feedback_;  // in registers: the stores of samples could be taken to reach them
    State s = state_;
    const int i = Resting(s) ? QuietStart(changes, out, count) : 0;
    const std::uint32_t total = RunNesFrom<kTake>(f, s, gain_ * unit, changes, out, i, count, 0);
    state_ = s;
    return total;
}

// Output `lane` of an eight, from the output before it and the changes up
// to its own: the doubling steps' sums, each a lane's own. The lanes' wide
// arithmetic (RunFamicomAvx2) is this to the bit: where it multiplies by 0
// to leave a term out, adding that 0 changes no sum, as no change made
// from a whole number is -0.
float OutputFilter::Lane(const LookAhead& f, const Group& g, int lane) {
    const float* c = g.changes;
    const auto first = [&](int k) { return k == 0 ? c[0] : c[k] + f.a * c[k - 1]; };
    const auto second = [&](int k) { return k < 2 ? first(k) : first(k) + f.a2 * first(k - 2); };
    const float third = lane < 4 ? second(lane) : second(lane) + f.a4 * second(lane - 4);
    return third + f.powers[lane] * g.before;
}

// One change in; the output over the gain out.
float OutputFilter::Step(const LookAhead& f, Group& g, float change) {
    g.changes[g.lane] = change;
    const float y = Lane(f, g, g.lane);
    if (++g.lane == kLanes) {
        g.lane = 0;
        g.before = y;
    }
    return y;
}

// The output rounds to 0 from far below this up (the gain and the unit are
// below 1), and the decay alone is what an eight of 0 changes does to it.
bool OutputFilter::FamicomResting(const Group& g) {
    return g.lane == 0 && std::abs(g.before) < 0x1p-30f;
}

namespace {
// An eight's changes as floats (converted as the wide code converts them);
// with kTake they are also added to `total` and cleared.
template <bool kTake>
void TakeEight(std::int32_t* changes, float* c, std::uint32_t& total) {
    for (int k = 0; k < 8; ++k) {
        c[k] = static_cast<float>(TakeOne<kTake>(changes, k, total));
    }
}
}  // namespace

// Eight changes a turn, Lane's arithmetic written out for the eight; the
// eight the last block left open and the block's last few one by one. A
// resting filter takes a silence's eights by the decay alone.
template <bool kTake>
std::uint32_t OutputFilter::RunFamicom(std::int32_t* changes, double unit, std::int16_t* out, int count) {
    const auto scale = static_cast<float>(gain_ * unit);
    const LookAhead f = lookAhead_;
    Group g = group_;
    std::uint32_t total = 0;
    int i = 0;
    const auto one = [&] {
        out[i] = ToSample(Step(f, g, static_cast<float>(TakeOne<kTake>(changes, i, total))), scale);
    };
    for (; i < count && g.lane != 0; ++i) one();
    if (FamicomResting(g)) {
        for (; i + 8 <= count; i += 8) {
            std::int32_t any = 0;
            for (int k = 0; k < 8; ++k) any |= changes[i + k];
            if (any != 0) break;
            g.before *= f.powers[7];
            for (int k = 0; k < 8; ++k) out[i + k] = 0;
        }
    }
    for (; i + 8 <= count; i += 8) {
        float c[8];
        TakeEight<kTake>(changes + i, c, total);
        float first[8];
        first[0] = c[0];
        for (int k = 1; k < 8; ++k) first[k] = c[k] + f.a * c[k - 1];
        float second[8];
        for (int k = 0; k < 8; ++k) second[k] = k < 2 ? first[k] : first[k] + f.a2 * first[k - 2];
        float third[8];
        for (int k = 0; k < 8; ++k) third[k] = k < 4 ? second[k] : second[k] + f.a4 * second[k - 4];
        const float b = g.before;
        for (int k = 0; k < 8; ++k) out[i + k] = ToSample(third[k] + f.powers[k] * b, scale);
        g.before = third[7] + f.powers[7] * b;
    }
    for (; i < count; ++i) one();
    group_ = g;
    return total;
}

#if defined(__x86_64__) || defined(__i386__)
namespace {
// The sum of eight changes' lanes, wrapping at 32 bits.
__attribute__((target("avx2"), always_inline)) inline std::uint32_t TotalOfEight(__m256i lanes) {
    return TotalOfFour(_mm_add_epi32(_mm256_castsi256_si128(lanes), _mm256_extracti128_si256(lanes, 1)));
}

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
// RunNes's to the bit. The rest of the block goes as RunNes takes it.
template <bool kTake>
__attribute__((target("avx2"))) std::uint32_t OutputFilter::RunNesAvx2(std::int32_t* changes, double unit,
                                                                       std::int16_t* out, int count) {
    const double scale = gain_ * unit;
    const Feedbacks f = feedback_;
    State s = state_;
    int i = Resting(s) ? QuietStartAvx2(changes, out, count) : 0;
    const auto advance = [&](double change) { return AdvanceNes(f, s, change); };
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
    const std::uint32_t taken = TotalOfEight(sum);
    const std::uint32_t total = RunNesFrom<kTake>(f, s, scale, changes, out, i, count, taken);
    state_ = s;
    return total;
}
namespace {
// The look-ahead's constants eight lanes wide, and where each doubling
// step's lanes come from.
struct WideLookAhead {
    __m256 first;   // 0, a, ...: each lane's share of the change before it
    __m256 second;  // 0, 0, a^2, ...: of the first step's sum two before
    __m256 third;   // 0, 0, 0, 0, a^4, ...: of the second step's sum four before
    __m256 powers;  // a to a^8: of the output before the eight
    __m256 last;    // a^8 in every lane
    __m256i fromFirst = _mm256_setr_epi32(0, 0, 1, 2, 3, 4, 5, 6);
    __m256i fromSecond = _mm256_setr_epi32(0, 0, 0, 1, 2, 3, 4, 5);
    __m256i fromThird = _mm256_setr_epi32(0, 0, 0, 0, 0, 1, 2, 3);
    __m256i seventh = _mm256_set1_epi32(7);
};

// An eight: its changes taken (summed into `sum` and cleared with kTake;
// with kTwo each the sum of its two parts, both cleared) and converted,
// Lane's arithmetic in eight lanes, the outputs scaled, rounded and packed
// at once; `before` (in every lane) moves on to the eight's last output by
// that lane's own arithmetic, so that the eight's link to the next is one
// multiply and one add.
template <bool kTake, bool kTwo>
__attribute__((target("avx2"), always_inline)) inline void FamicomEightAvx2(
    std::int32_t* changes, std::int32_t* more, std::int16_t* out, __m256& before, __m256i& sum,
    const WideLookAhead& w, __m256 scales) {
    auto* at = reinterpret_cast<__m256i*>(changes);
    __m256i eight = _mm256_loadu_si256(at);
    if constexpr (kTwo) {
        auto* const part = reinterpret_cast<__m256i*>(more);
        eight = _mm256_add_epi32(eight, _mm256_loadu_si256(part));
        _mm256_storeu_si256(part, _mm256_setzero_si256());
    }
    if constexpr (kTake) {
        sum = _mm256_add_epi32(sum, eight);
        _mm256_storeu_si256(at, _mm256_setzero_si256());
    }
    const __m256 c = _mm256_cvtepi32_ps(eight);
    const __m256 first = _mm256_add_ps(c, _mm256_mul_ps(w.first, _mm256_permutevar8x32_ps(c, w.fromFirst)));
    const __m256 second =
        _mm256_add_ps(first, _mm256_mul_ps(w.second, _mm256_permutevar8x32_ps(first, w.fromSecond)));
    const __m256 third =
        _mm256_add_ps(second, _mm256_mul_ps(w.third, _mm256_permutevar8x32_ps(second, w.fromThird)));
    const __m256 y = _mm256_add_ps(third, _mm256_mul_ps(w.powers, before));
    before = _mm256_add_ps(_mm256_permutevar8x32_ps(third, w.seventh), _mm256_mul_ps(w.last, before));
    // The outputs stay far inside 32 bits, and packing saturates.
    const __m256i samples = _mm256_cvtps_epi32(_mm256_mul_ps(y, scales));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out),
                     _mm_packs_epi32(_mm256_castsi256_si128(samples), _mm256_extracti128_si256(samples, 1)));
}
}  // namespace

// RunFamicom with the eights eight lanes wide, two of them a turn. Only
// the output before each eight links it to the last.
template <bool kTake, bool kTwo>
__attribute__((target("avx2"))) std::uint32_t OutputFilter::RunFamicomAvx2(std::int32_t* changes,
                                                                           std::int32_t* more, double unit,
                                                                           std::int16_t* out, int count) {
    static_assert(kTake || !kTwo, "two parts are only taken");
    const auto scale = static_cast<float>(gain_ * unit);
    const LookAhead f = lookAhead_;
    Group g = group_;
    std::uint32_t total = 0;
    int i = 0;
    // Change i whole, its second part added in and cleared.
    const auto join = [changes, more](int k) {
        if constexpr (kTwo) JoinParts(changes + k, more + k, 1);
    };
    // The eight the last block left open, one by one.
    for (; i < count && g.lane != 0; ++i) {
        join(i);
        out[i] = ToSample(Step(f, g, static_cast<float>(TakeOne<kTake>(changes, i, total))), scale);
    }
    if (FamicomResting(g)) {
        for (; i + 16 <= count; i += 16) {
            __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(changes + i));
            __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(changes + i + 8));
            if constexpr (kTwo) {
                low = _mm256_or_si256(low, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(more + i)));
                high =
                    _mm256_or_si256(high, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(more + i + 8)));
            }
            const __m256i any = _mm256_or_si256(low, high);
            if (_mm256_testz_si256(any, any) == 0) break;
            g.before *= f.powers[7];
            g.before *= f.powers[7];
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), _mm256_setzero_si256());
        }
    }
    const float a = f.a;
    const float a2 = f.a2;
    const float a4 = f.a4;
    const WideLookAhead w{_mm256_setr_ps(0.0f, a, a, a, a, a, a, a),
                          _mm256_setr_ps(0.0f, 0.0f, a2, a2, a2, a2, a2, a2),
                          _mm256_setr_ps(0.0f, 0.0f, 0.0f, 0.0f, a4, a4, a4, a4), _mm256_loadu_ps(f.powers),
                          _mm256_set1_ps(f.powers[7])};
    const __m256 scales = _mm256_set1_ps(scale);
    __m256 before = _mm256_set1_ps(g.before);
    __m256i sum = _mm256_setzero_si256();
    // (Without kTwo `more` is never read.)
    const auto part = [more](int k) { return kTwo ? more + k : nullptr; };
    for (const int end = count - 15; i < end; i += 16) {
        FamicomEightAvx2<kTake, kTwo>(changes + i, part(i), out + i, before, sum, w, scales);
        FamicomEightAvx2<kTake, kTwo>(changes + i + 8, part(i + 8), out + i + 8, before, sum, w, scales);
    }
    if (i + 8 <= count) {
        FamicomEightAvx2<kTake, kTwo>(changes + i, part(i), out + i, before, sum, w, scales);
        i += 8;
    }
    g.before = _mm256_cvtss_f32(before);
    total += TotalOfEight(sum);
    for (; i < count; ++i) {
        join(i);
        out[i] = ToSample(Step(f, g, static_cast<float>(TakeOne<kTake>(changes, i, total))), scale);
    }
    group_ = g;
    return total;
}
#else
int OutputFilter::QuietStartAvx2(const std::int32_t* changes, std::int16_t* out, int count) {
    return QuietStart(changes, out, count);
}

template <bool kTake>
std::uint32_t OutputFilter::RunNesAvx2(std::int32_t* changes, double unit, std::int16_t* out, int count) {
    return RunNes<kTake>(changes, unit, out, count);
}

template <bool kTake, bool kTwo>
std::uint32_t OutputFilter::RunFamicomAvx2(std::int32_t* changes, std::int32_t* more, double unit,
                                           std::int16_t* out, int count) {
    if constexpr (kTwo) JoinParts(changes, more, count);
    return RunFamicom<kTake>(changes, unit, out, count);
}
#endif

// (After the wide code's definition: taken before it, the instantiation
// would not be compiled for AVX2.)
std::int32_t OutputFilter::Take(std::int32_t* changes, std::int32_t* more, double unit, std::int16_t* out,
                                int count) {
    if (kind_ == OutputFilterKind::kFamicom && avx2_) {
        return static_cast<std::int32_t>(RunFamicomAvx2<true, true>(changes, more, unit, out, count));
    }
    JoinParts(changes, more, count);
    return Take(changes, unit, out, count);
}
