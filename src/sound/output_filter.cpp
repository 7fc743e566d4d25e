#include "sound/output_filter.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {
// The corner as the bilinear transform needs it, kept below half the rate.
double Warped(double corner, int sampleRate) {
    const double rate = std::max(sampleRate, 1);
    return std::tan(std::numbers::pi * std::min(corner, 0.49 * rate) / rate);
}
}  // namespace

OutputFilter::Section OutputFilter::HighPass(double corner, int sampleRate) {
    const double k = Warped(corner, sampleRate);
    Section s;
    s.b0 = 1.0 / (1.0 + k);
    s.b1 = -s.b0;
    s.a1 = (k - 1.0) / (k + 1.0);
    return s;
}

OutputFilter::Section OutputFilter::LowPass(double corner, int sampleRate) {
    const double k = Warped(corner, sampleRate);
    Section s;
    s.b0 = k / (1.0 + k);
    s.b1 = s.b0;
    s.a1 = (k - 1.0) / (k + 1.0);
    return s;
}

OutputFilter::OutputFilter(OutputFilterKind kind, int sampleRate) : kind_(kind) {
    if (kind_ == OutputFilterKind::kFamicom) {
        first_ = HighPass(37.0, sampleRate);
    } else {
        first_ = HighPass(90.0, sampleRate);
        second_ = HighPass(440.0, sampleRate);
        lowPass_ = LowPass(14000.0, sampleRate);
    }
}

std::int16_t OutputFilter::Next(double level) {
    if (!started_) {
        started_ = true;
        first_.lastIn = level;
    }
    double out = first_.Next(level);
    if (kind_ == OutputFilterKind::kNes) out = lowPass_.Next(second_.Next(out));
    // Rounded half away from zero, as lround does, without its call.
    const double clamped = std::clamp(out, -32768.0, 32767.0);
    return static_cast<std::int16_t>(clamped >= 0.0 ? clamped + 0.5 : clamped - 0.5);
}
