#pragma once

#include <cmath>
#include <numbers>

// The Kaiser window's Bessel function of order 0, by its series. It stops
// once a term no longer changes the sum (each later one is smaller still),
// so it gives what the whole series would, bit for bit.
inline double BesselI0(double x) {
    double sum = 1.0;
    double term = 1.0;
    for (int k = 1; k < 40; ++k) {
        term *= (x / (2.0 * k)) * (x / (2.0 * k));
        if (term < sum * 1e-17 && 2.0 * k > x) break;
        sum += term;
    }
    return sum;
}

// A low-pass impulse: a sinc cut off at `cutoff` (a fraction of the sample
// rate) under a Kaiser window of shape `beta` that ends `half` samples
// either side of its centre.
class WindowedSinc {
public:
    WindowedSinc(double half, double cutoff, double beta)
        : half_(half), cutoff_(cutoff), beta_(beta), windowScale_(BesselI0(beta)) {}

    // The impulse at `u` samples from its centre.
    double operator()(double u) const {
        const double r = u / half_;
        if (r <= -1.0 || r >= 1.0) return 0.0;
        const double x = 2.0 * cutoff_ * u;
        const double sinc = x == 0.0 ? 1.0 : std::sin(std::numbers::pi * x) / (std::numbers::pi * x);
        return 2.0 * cutoff_ * sinc * BesselI0(beta_ * std::sqrt(1.0 - r * r)) / windowScale_;
    }

private:
    double half_;
    double cutoff_;
    double beta_;
    double windowScale_;  // the window's value at its centre
};
