#include "sound/apu_triangle_ramp.h"

#include <algorithm>

namespace {
constexpr int kShift = BandLimitedSteps::kUnitShift;
static_assert(kShift == 14, "the line's levels are worked out in 1 << 14 of a level");

// a / b rounded to the nearest, halves away from 0, so that -a / b rounds
// to the negative of a / b; b above 0.
std::int64_t RoundedDivide(std::int64_t a, std::int64_t b) {
    return a >= 0 ? (a + b / 2) / b : -((-a + b / 2) / b);
}

// A change of level of `change` units at the start of sample `sample`: the
// whole levels as a band-limited step, what is left (under half a level) directly.
void AddJump(BandLimitedSteps& steps, int sample, std::int64_t change) {
    const std::int64_t whole = RoundedDivide(change, std::int64_t{1} << kShift);
    if (whole != 0) steps.AddStep(sample, 0, static_cast<int>(whole));
    const auto rest = static_cast<std::int32_t>(change - whole * (std::int64_t{1} << kShift));
    if (rest != 0) steps.AddDirectUnits(sample, rest);
}
}  // namespace

std::int64_t TriangleRamp::Within(std::int64_t place) const {
    const std::int64_t period = 192 * half_;
    const std::int64_t within = place % period;
    return within < 0 ? within + period : within;
}

std::int64_t TriangleRamp::LevelAt(std::int64_t place, int scale) const {
    return LevelWithin(Within(place), scale);
}

std::int64_t TriangleRamp::LevelWithin(std::int64_t within, int scale) const {
    const std::int64_t half = half_;
    // -48 to 48 half steps, rising from the bottom corner to the top one and back.
    const std::int64_t ramp = within <= 48 * half    ? within
                              : within <= 144 * half ? 96 * half - within
                                                     : within - 192 * half;
    // 2048 * scale / 16384 levels at the top, in 1 << 14 of a level.
    return RoundedDivide(ramp * scale * 128, 3 * half);
}

std::int32_t TriangleRamp::Magnitude(int perSample, int scale) const {
    // A sample moves the place on by 2 * kFine * perSample.
    return static_cast<std::int32_t>(
        RoundedDivide(2 * kFine * std::int64_t{perSample} * scale * 128, 3 * half_));
}

void TriangleRamp::NoteLevel(std::int64_t level) {
    peak_ = std::max(peak_, level);
}

int TriangleRamp::TakePeak() {
    const auto peak = static_cast<int>(RoundedDivide(peak_, std::int64_t{1} << kShift));
    peak_ = level_;
    return peak;
}

void TriangleRamp::Start(BandLimitedSteps& steps, int sample, std::int64_t place, int scale, int level) {
    const std::int64_t line = LevelAt(place, scale);
    AddJump(steps, sample, line - std::int64_t{level} * (1 << kShift));
    level_ = peak_ = line;
    slope_ = 0;
    perSample_ = 0;  // Run bends the line from standing to its slope
    scale_ = scale;
    on_ = true;
}

void TriangleRamp::Stop(BandLimitedSteps& steps, int sample, int level) {
    if (slope_ != 0) steps.AddCorner(sample, 0.0, -slope_, 0);
    const std::int64_t target = std::int64_t{level} * (1 << kShift);
    AddJump(steps, sample, target - level_);
    level_ = target;
    slope_ = 0;
    on_ = false;
}

void TriangleRamp::Run(BandLimitedSteps& steps, int sample, int count, std::int64_t place, int perSample,
                       int scale) {
    const std::int64_t half = half_;
    const std::int64_t within = Within(place);
    const bool rescaled = scale != scale_;
    const bool retuned = perSample != perSample_;
    if (rescaled || retuned) magnitude_ = Magnitude(perSample, scale);
    if (rescaled) {
        // The DPCM moves the loudness by a few levels at a bit: given at once.
        const std::int64_t level = LevelWithin(within, scale);
        steps.AddDirectUnits(sample, static_cast<std::int32_t>(level - level_));
        level_ = level;
        scale_ = scale;
    }
    // The stretch that ends here (the one before a corner here) rises from
    // the bottom corner to the top one.
    const bool rising = within <= 48 * half || within > 144 * half;
    const std::int32_t slope = rising ? magnitude_ : -magnitude_;
    if (retuned) {
        if (slope != slope_) steps.AddCorner(sample, 0.0, slope - slope_, 0);
        perSample_ = perSample;
    }
    slope_ = slope;

    const std::int64_t move = 2 * kFine * std::int64_t{perSample};  // a sample's way
    const std::int64_t magnitude = magnitude_;
    // Corners lie at places 48 (the top) and 144 half steps into each period.
    std::int64_t toCorner = 48 * half - within;
    if (toCorner < 0) toCorner += 96 * half;
    if (toCorner < 0) toCorner += 96 * half;
    bool top = within + toCorner == 48 * half || within + toCorner == 240 * half;
    int done = 0;  // samples whose slope is in
    for (std::int64_t in = toCorner / move; in < count;
         toCorner += 96 * half, in = toCorner / move, top = !top) {
        const int corner = static_cast<int>(in);
        steps.AddSlope(sample + done + 1, corner - done, slope_);
        level_ += std::int64_t{slope_} * (corner - done);
        done = corner;
        const auto bent = static_cast<std::int32_t>(top ? -magnitude : magnitude);
        // The corner's taps bring the level to the line's exact one at the
        // end of its sample, once that sample's slope is in: `past` places
        // on from the corner (LevelAt's value, without its divisions).
        const std::int64_t past = move * (in + 1) - toCorner;
        const std::int64_t aim =
            past < 96 * half
                ? RoundedDivide((top ? 48 * half - past : past - 48 * half) * scale * 128, 3 * half)
                : LevelAt(place + move * (in + 1), scale);
        const std::int64_t sum = aim - level_ - bent;
        const double fraction = static_cast<double>(toCorner - in * move) / static_cast<double>(move);
        steps.AddCorner(sample + corner, fraction, bent - slope_, sum);
        level_ += sum;
        slope_ = bent;
        if (top) NoteLevel(2048 * std::int64_t{scale});
    }
    steps.AddSlope(sample + done + 1, count - done, slope_);
    level_ += std::int64_t{slope_} * (count - done);
    NoteLevel(level_);
}
