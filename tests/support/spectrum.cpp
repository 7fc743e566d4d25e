/*
 * Measures pitch and loudness in sample data, mostly by way of a Fourier transform. FramePower
 * cuts out the stretch around a frame, high-passes it and passes it to PowerSpectrum, which
 * windows, zero-pads and transforms it. StrongestHz finds the peak of such a spectrum, and
 * PartialLevelDb compares one pitch with the loudest bin. A bin's frequency depends on the
 * transform size, so StrongestHz must be given the size its spectrum was made with.
 */
#include "support/spectrum.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>
#include <utility>

namespace {
// In place, radix 2, decimation in time.
void Fft(std::vector<std::complex<double>>& x) {
    const std::size_t n = x.size();
    // Moves each element to its bit-reversed index, with j counting in reversed bits beside i: for
    // n = 8, element 1 (001) trades places with 4 (100). Without i < j the second visit to a pair
    // would undo the swap.
    for (std::size_t i = 1, j = 0; i < n; ++i) {
        std::size_t bit = n >> 1;
        for (; (j & bit) != 0; bit >>= 1) j ^= bit;
        j ^= bit;
        if (i < j) std::swap(x[i], x[j]);
    }
    for (std::size_t length = 2; length <= n; length <<= 1) {
        const double angle = -2.0 * std::numbers::pi / static_cast<double>(length);
        const std::complex<double> turn(std::cos(angle), std::sin(angle));
        for (std::size_t start = 0; start < n; start += length) {
            // w runs through the powers of `turn`, so each length needs only one cosine and sine.
            std::complex<double> w(1.0, 0.0);
            for (std::size_t k = 0; k < length / 2; ++k) {
                const std::complex<double> a = x[start + k];
                const std::complex<double> b = x[start + k + length / 2] * w;
                x[start + k] = a + b;
                x[start + k + length / 2] = a - b;
                w *= turn;
            }
        }
    }
}
}  // namespace

std::vector<double> PowerSpectrum(const std::vector<double>& samples, std::size_t size) {
    const std::size_t used = std::min(samples.size(), size);
    std::vector<std::complex<double>> x(size);
    for (std::size_t i = 0; i < used; ++i) {
        // The window spans the samples in use, not the padded size, so a short input also fades
        // out before the zeros begin. At i = 0 the window is about 0.00006.
        const double t = 2.0 * std::numbers::pi * static_cast<double>(i) / static_cast<double>(used);
        const double window =
            0.35875 - 0.48829 * std::cos(t) + 0.14128 * std::cos(2 * t) - 0.01168 * std::cos(3 * t);
        x[i] = samples[i] * window;
    }
    Fft(x);
    // The spectrum of real input is mirrored about size / 2, so the upper bins would add nothing;
    // 8192 points give 4097 bins.
    std::vector<double> power(size / 2 + 1);
    for (std::size_t k = 0; k < power.size(); ++k) power[k] = std::norm(x[k]);
    return power;
}

double StrongestHz(const std::vector<double>& power, std::size_t size, int rate, double lowestHz) {
    const double binHz = static_cast<double>(rate) / static_cast<double>(size);
    // At least 1, because the best bin needs a left neighbour below. With 44100 Hz and 8192 points
    // a bin is about 5.38 Hz, so a limit of 60 Hz starts at bin 12.
    const auto lowest = std::max<std::size_t>(1, static_cast<std::size_t>(std::ceil(lowestHz / binHz)));
    std::size_t best = 0;
    // Stops before the last bin so that power[best + 1] exists.
    for (std::size_t k = lowest; k + 1 < power.size(); ++k) {
        if (best == 0 || power[k] > power[best]) best = k;
    }
    if (best == 0 || power[best] <= 0.0) return 0.0;
    // A slope down from below the lowest bin is no partial's peak.
    if (best == lowest && power[best - 1] > power[best]) return static_cast<double>(best) * binHz;
    // The peak of the parabola through the three log powers.
    const double a = std::log(power[best - 1] + 1e-30);
    const double b = std::log(power[best]);
    const double c = std::log(power[best + 1] + 1e-30);
    const double denominator = a - 2 * b + c;
    // Offset of the parabola's top in bins: a = 1, b = 3, c = 2 give a denominator of -3 and an
    // offset of about 0.17, towards the stronger neighbour. A denominator of zero or more means
    // there is no top, so the bin's own frequency stands.
    const double offset = denominator >= 0.0 ? 0.0 : std::clamp(0.5 * (a - c) / denominator, -0.5, 0.5);
    return (static_cast<double>(best) + offset) * binHz;
}

// Takes the mean in a first pass and the deviations from it in a second, so a constant offset
// counts as silence. `frame` must be above 0 and at + frame within the samples.
double FrameRms(const std::vector<std::int16_t>& samples, std::size_t at, std::size_t frame) {
    double mean = 0.0;
    for (std::size_t i = at; i < at + frame; ++i) mean += samples[i];
    mean /= static_cast<double>(frame);
    double sum = 0.0;
    for (std::size_t i = at; i < at + frame; ++i) sum += (samples[i] - mean) * (samples[i] - mean);
    return std::sqrt(sum / static_cast<double>(frame));
}

std::vector<double> FramePower(const std::vector<std::int16_t>& samples, std::size_t at, std::size_t frame,
                               int rate) {
    constexpr std::size_t kWindow = 2048;
    const std::size_t centre = at + frame / 2;
    // Near the start the window begins at sample 0 instead of being centred, and near the end it
    // is cut short. A frame of 735 samples at 4410 has its centre at 4777, so the window starts at
    // 3753.
    const std::size_t start = centre > kWindow / 2 ? centre - kWindow / 2 : 0;
    const std::size_t end = std::min(samples.size(), start + kWindow);
    std::vector<double> window(samples.begin() + static_cast<std::ptrdiff_t>(start),
                               samples.begin() + static_cast<std::ptrdiff_t>(end));
    const double factor = 1.0 / (1.0 + 2.0 * std::numbers::pi * 60.0 / rate);
    // Starting from the first sample makes the first output 0; starting from 0 would turn a
    // constant offset into a step.
    double lastIn = window.front();
    double lastOut = 0.0;
    for (double& v : window) {
        lastOut = factor * (lastOut + v - lastIn);
        lastIn = v;
        v = lastOut;
    }
    return PowerSpectrum(window, kFramePowerSize);
}

double StrongestPartialHz(const std::vector<std::int16_t>& samples, std::size_t at, std::size_t frame,
                          int rate) {
    return StrongestHz(FramePower(samples, at, frame, rate), kFramePowerSize, rate, 60.0);
}

double PartialLevelDb(const std::vector<double>& power, int rate, double hz) {
    const double binHz = static_cast<double>(rate) / kFramePowerSize;
    const auto first = static_cast<std::size_t>(std::ceil(60.0 / binHz));
    double strongest = 0.0;
    for (std::size_t k = first; k < power.size(); ++k) strongest = std::max(strongest, power[k]);
    // Within 50 cents either way of `hz`.
    const auto low = static_cast<std::size_t>(std::max(0.0, std::floor(hz * 0.9715 / binHz)));
    // Both limits round outwards: 440 Hz at a rate of 44100 covers bins 79 to 85. A pitch well
    // above the last bin leaves low > high, so the loop finds nothing and the result is -1000.
    const auto high = std::min(power.size() - 1, static_cast<std::size_t>(std::ceil(hz * 1.0293 / binHz)));
    double level = 0.0;
    for (std::size_t k = low; k <= high; ++k) level = std::max(level, power[k]);
    // These are powers, hence the factor 10: a tenth of the strongest gives -10 dB.
    return strongest > 0.0 && level > 0.0 ? 10.0 * std::log10(level / strongest) : -1000.0;
}
