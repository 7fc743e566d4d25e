#pragma once

#include <cmath>
#include <numbers>

// The Kaiser window's Bessel function of order 0, by its series.
inline double BesselI0(double x) {
    double sum = 1.0;
    double term = 1.0;
    for (int k = 1; k < 40; ++k) {
        term *= (x / (2.0 * k)) * (x / (2.0 * k));
        sum += term;
    }
    return sum;
}

// A low-pass impulse at `u` samples from its centre: a sinc cut off at
// `cutoff` (a fraction of the sample rate) under a Kaiser window of shape
// `beta` that ends `half` samples either side.
inline double WindowedSinc(double u, double half, double cutoff, double beta) {
    const double r = u / half;
    if (r <= -1.0 || r >= 1.0) return 0.0;
    const double x = 2.0 * cutoff * u;
    const double sinc = x == 0.0 ? 1.0 : std::sin(std::numbers::pi * x) / (std::numbers::pi * x);
    return 2.0 * cutoff * sinc * BesselI0(beta * std::sqrt(1.0 - r * r)) / BesselI0(beta);
}
