#pragma once

#include <numbers>

// The arithmetic of a windowed sinc, all of it constexpr, so that a fixed
// table of them can be made by the compiler (the standard library's sin is
// not constexpr). It agrees with the library's to an ulp or two, far below
// what a tap rounded to 16 bits could show.

// The Kaiser window's Bessel function of order 0 at x, from x squared (the
// window has its square at hand, and needs no square root so): the sum of
// (x^2 / 4)^k / (k!)^2. It stops once a term no longer changes the sum
// (each later one is smaller still), so it gives what the whole series
// would, bit for bit.
constexpr double BesselI0OfSquare(double square) {
    double sum = 1.0;
    double term = 1.0;
    for (int k = 1; k < 40; ++k) {
        term *= square / (4.0 * k * k);
        if (term < sum * 1e-17 && 4.0 * k * k > square) break;
        sum += term;
    }
    return sum;
}

// sin(pi x) for |x| up to about 2^50: x is brought into [-1/2, 1/2]
// exactly (whole periods and the mirror about 1/2 are exact in doubles),
// then the Taylor series, whose 13 terms reach past double precision there.
constexpr double SinPi(double x) {
    const double half = x / 2.0;
    const auto periods = static_cast<long long>(half >= 0.0 ? half + 0.5 : half - 0.5);
    double r = x - 2.0 * static_cast<double>(periods);  // in [-1, 1]
    if (r > 0.5) r = 1.0 - r;
    if (r < -0.5) r = -1.0 - r;
    const double t = std::numbers::pi * r;
    const double t2 = t * t;
    double term = t;
    double sum = t;
    for (int k = 1; k <= 13; ++k) {
        term *= -t2 / ((2.0 * k) * (2.0 * k + 1.0));
        sum += term;
    }
    return sum;
}

// A low-pass impulse: a sinc cut off at `cutoff` (a fraction of the sample
// rate) under a Kaiser window of shape `beta` that ends `half` samples
// either side of its centre.
class WindowedSinc {
public:
    constexpr WindowedSinc(double half, double cutoff, double beta)
        : half_(half),
          cutoff_(cutoff),
          betaSquared_(beta * beta),
          windowScale_(BesselI0OfSquare(betaSquared_)) {}

    // The impulse at `u` samples from its centre.
    constexpr double operator()(double u) const {
        const double r = u / half_;
        if (r <= -1.0 || r >= 1.0) return 0.0;
        const double x = 2.0 * cutoff_ * u;
        const double sinc = x == 0.0 ? 1.0 : SinPi(x) / (std::numbers::pi * x);
        return 2.0 * cutoff_ * sinc * BesselI0OfSquare(betaSquared_ * (1.0 - r * r)) / windowScale_;
    }

private:
    double half_;
    double cutoff_;
    double betaSquared_;
    double windowScale_;  // the window's value at its centre
};
