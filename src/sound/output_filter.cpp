#include "sound/output_filter.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {
double HighPassFactor(double corner, int sampleRate) {
    const double rc = 1.0 / (2.0 * std::numbers::pi * corner);
    const double dt = 1.0 / std::max(sampleRate, 1);
    return rc / (rc + dt);
}

double LowPassFactor(double corner, int sampleRate) {
    const double rc = 1.0 / (2.0 * std::numbers::pi * corner);
    const double dt = 1.0 / std::max(sampleRate, 1);
    return dt / (rc + dt);
}
}  // namespace

OutputFilter::OutputFilter(OutputFilterKind kind, int sampleRate) : kind_(kind) {
    if (kind_ == OutputFilterKind::kFamicom) {
        first_.factor = HighPassFactor(37.0, sampleRate);
    } else {
        first_.factor = HighPassFactor(90.0, sampleRate);
        second_.factor = HighPassFactor(440.0, sampleRate);
        // Above 28 kHz the corner would pass half the rate: no low-pass then.
        lowPassFactor_ = sampleRate > 28000 ? LowPassFactor(14000.0, sampleRate) : 1.0;
    }
}

void OutputFilter::Reset() {
    first_.lastIn = first_.lastOut = 0.0;
    second_.lastIn = second_.lastOut = 0.0;
    lowPassOut_ = 0.0;
}

std::int16_t OutputFilter::Next(double level) {
    double out = first_.Next(level);
    if (kind_ == OutputFilterKind::kNes) {
        out = second_.Next(out);
        lowPassOut_ += lowPassFactor_ * (out - lowPassOut_);
        out = lowPassOut_;
    }
    return static_cast<std::int16_t>(std::lround(std::clamp(out, -32768.0, 32767.0)));
}
