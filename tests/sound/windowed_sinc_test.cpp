// The windowed sinc's own arithmetic, which the compiler runs to make the
// band-limited step's table: the library's sine to an ulp or two.
#include "sound/windowed_sinc.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {

// Within `ulps` steps of double precision of `expected`, plus `slack`.
void ExpectNear(double got, double expected, double ulps, double at, double slack = 0.0) {
    EXPECT_NEAR(got, expected, ulps * std::abs(expected) * 0x1p-52 + slack) << "at " << at;
}

// The library's sine is given pi x rounded, which moves it by up to an ulp
// of pi x; SinPi is not (it takes whole periods off x first).
void ExpectLibrarySine(double x) {
    const double y = std::numbers::pi * x;
    ExpectNear(SinPi(x), std::sin(y), 4, x, std::abs(y) * 0x1p-52);
}

// Across the arguments a 32-tap kernel gives (|x| up to about 15), the
// mirror points and whole periods included, where a reduction goes wrong.
TEST(WindowedSincMath, SinPiIsTheLibrarysSine) {
    for (const double x :
         {0.0, 1e-9, 0.25, 0.5, 0.75, 1.0, 1.5, 2.0, 2.5, 3.3, 7.0, 14.71875, -0.5, -1.25, -14.71875}) {
        ExpectLibrarySine(x);
    }
    for (int i = -4096; i <= 4096; ++i) {
        const double x = i / 277.0;
        ExpectLibrarySine(x);
        EXPECT_EQ(SinPi(-x), -SinPi(x)) << "at " << x;  // odd, to the bit: the kernel is symmetric
    }
}

// Known values of I0 and of the impulse's shape: its peak, its zeros, its ends.
TEST(WindowedSincMath, BesselAndImpulseHaveTheirKnownValues) {
    EXPECT_DOUBLE_EQ(BesselI0OfSquare(0.0), 1.0);
    EXPECT_NEAR(BesselI0OfSquare(1.0), 1.2660658777520084, 1e-15);
    EXPECT_NEAR(BesselI0OfSquare(64.0), 427.5641157218048, 1e-12);
    const WindowedSinc impulse(16.0, 0.25, 8.0);
    EXPECT_DOUBLE_EQ(impulse(0.0), 0.5);
    EXPECT_NEAR(impulse(2.0), 0.0, 1e-15);  // the sinc's first zero: 1 / (2 cutoff)
    EXPECT_EQ(impulse(16.0), 0.0);
    EXPECT_EQ(impulse(-16.0), 0.0);
    EXPECT_EQ(impulse(-3.7), impulse(3.7));
}

}  // namespace
