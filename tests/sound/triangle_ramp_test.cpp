#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "sound/apu_state.h"
#include "sound/apu_triangle.h"
#include "sound/band_limited_steps.h"
#include "sound/channel_steps.h"
#include "sound/step_track.h"
#include "support/spectrum.h"

// The triangle's clean output as a band-limited line (notes that step at
// least half the sample rate) against the band-limited staircase it
// stands for, rendered sample by sample.
namespace {
constexpr int kRate = 44100;

// A register write, applied before sample `at`.
struct Write {
    int at;
    TriangleEvent kind;
    int value;
    int decoded;
};

// The note of timer period `period`, linear counter halted: it plays until stopped.
std::vector<Write> NoteAt(int at, int period) {
    return {{at, TriangleEvent::kEnable, 4, 1},
            {at, TriangleEvent::kControl, 0xFF, 0x7F},
            {at, TriangleEvent::kTimerLow, period & 0xFF, period & 0xFF},
            {at, TriangleEvent::kTimerHigh, ((period >> 8) & 7) | 0x08, 254}};
}
// A new period with the note going on (the $400B write reloads the counters only).
std::vector<Write> PeriodAt(int at, int period) {
    return {{at, TriangleEvent::kTimerLow, period & 0xFF, period & 0xFF},
            {at, TriangleEvent::kTimerHigh, ((period >> 8) & 7) | 0x08, 254}};
}
// The linear counter loaded with 0 (the note stops, holding its level).
Write LinearStopAt(int at) {
    return {at, TriangleEvent::kControl, 0x00, 0};
}
// The channel disabled: its length counter is cleared.
Write DisableAt(int at) {
    return {at, TriangleEvent::kEnable, 0, 0};
}

std::vector<Write> Join(std::initializer_list<std::vector<Write>> parts) {
    std::vector<Write> all;
    for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
    std::stable_sort(all.begin(), all.end(), [](const Write& a, const Write& b) { return a.at < b.at; });
    return all;
}

using DpcmAt = std::function<int(int sample)>;
int NoDpcm(int) {
    return 0;
}
int StandingDpcm(int) {
    return 9000;
}
// A DPCM sample playing: a bit (256 levels) every four samples, up 40 bits and back.
int MovingDpcm(int sample) {
    const int bit = (sample / 4) % 80;
    return 4096 + 256 * (bit < 40 ? bit : 80 - bit);
}

// The channel's levels, sample by sample, as the clean output reads them.
std::vector<double> Render(const std::vector<Write>& writes, const DpcmAt& dpcm, int samples, bool lines) {
    TriangleSynth synth;
    ApuTriangle triangle(synth, kRate);
    triangle.AllowLines(lines);
    constexpr int kBlock = 1024;
    BandLimitedSteps buffer(kBlock);
    StepTrack track;
    std::vector<double> levels;
    levels.reserve(static_cast<std::size_t>(samples));
    std::size_t next = 0;
    for (int start = 0; start < samples; start += kBlock) {
        const int n = std::min(kBlock, samples - start);
        ChannelSteps steps(buffer, track, false);
        for (int i = 0; i < n; ++i) {
            for (; next < writes.size() && writes[next].at <= start + i; ++next) {
                ApuEvent event;
                event.kind = static_cast<std::uint8_t>(writes[next].kind);
                event.value = static_cast<std::uint8_t>(writes[next].value);
                event.decoded = writes[next].decoded;
                triangle.Apply(event);
            }
            triangle.CleanSample(true, dpcm(start + i), i, steps);
        }
        track = steps.Track();
        buffer.Read(n, [&](double level) { levels.push_back(level); });
    }
    return levels;
}

// How far the difference of two renders lies under the signal below `hz`,
// over 16384 samples from `at` through a window: its whole power there, and
// its strongest partial (a peak's bin and four either side), in dB of the
// signal's whole power.
struct Under {
    double total;
    double strongest;
};
Under PowerBelow(const std::vector<double>& difference, const std::vector<double>& signal, std::size_t at,
                 double hz) {
    constexpr std::size_t kSize = 16384;
    const auto part = [&](const std::vector<double>& all) {
        return std::vector<double>(all.begin() + static_cast<std::ptrdiff_t>(at),
                                   all.begin() + static_cast<std::ptrdiff_t>(at + kSize));
    };
    const std::vector<double> differencePower = PowerSpectrum(part(difference), kSize);
    const std::vector<double> signalPower = PowerSpectrum(part(signal), kSize);
    double signalTotal = 0.0;
    for (const double power : signalPower) signalTotal += power;
    const auto below = static_cast<std::size_t>(hz * kSize / kRate);
    double total = 0.0;
    double strongest = 0.0;
    for (std::size_t k = 0; k < below; ++k) {
        total += differencePower[k];
        double partial = 0.0;
        for (std::size_t j = k >= 4 ? k - 4 : 0; j <= k + 4; ++j) partial += differencePower[j];
        strongest = std::max(strongest, partial);
    }
    const auto db = [&](double power) { return 10.0 * std::log10(std::max(power, 1e-30) / signalTotal); };
    return {db(total), db(strongest)};
}

std::vector<double> Difference(const std::vector<double>& a, const std::vector<double>& b) {
    std::vector<double> d(a.size());
    for (std::size_t i = 0; i < a.size(); ++i) d[i] = a[i] - b[i];
    return d;
}

struct RampCase {
    std::string name;
    std::vector<Write> writes;
    DpcmAt dpcm;
};

void PrintTo(const RampCase& c, std::ostream* out) {
    *out << c.name;
}

class TriangleLine : public ::testing::TestWithParam<RampCase> {};

// Within the audible band the line is the staircase, up to what the
// staircase has and a line cannot: its levels are steps of 85 1/3 rounded
// toward 0, which adds partials at multiples of 32 times the note, and
// under about 300 Hz the skirts of its images around 96 times the note
// reach below 18 kHz. Measured over 16384 samples through a window (the
// start and any switches inside), the difference below 18 kHz: its
// strongest partial 65 to 76 dB under the triangle, its whole power 54 to
// 55 dB under at 230 Hz and 60 to 71 dB from 440 Hz up.
TEST_P(TriangleLine, DiffersFromTheStaircaseOnlyFarUnderTheNote) {
    const RampCase& c = GetParam();
    constexpr int kSamples = 20000;
    const std::vector<double> line = Render(c.writes, c.dpcm, kSamples, true);
    const std::vector<double> staircase = Render(c.writes, c.dpcm, kSamples, false);
    const Under under = PowerBelow(Difference(line, staircase), staircase, 2048, 18000.0);
    EXPECT_LT(under.strongest, -60.0);
    EXPECT_LT(under.total, -53.0);
}

// Periods: 242 is 230 Hz (the lowest note drawn as a line), 126 440 Hz,
// 55 998 Hz, 27 1997 Hz, 13 3995 Hz.
INSTANTIATE_TEST_SUITE_P(
    Notes, TriangleLine,
    ::testing::Values(
        RampCase{"230Hz", NoteAt(0, 242), NoDpcm}, RampCase{"440Hz", NoteAt(0, 126), NoDpcm},
        RampCase{"998Hz", NoteAt(0, 55), NoDpcm}, RampCase{"1997Hz", NoteAt(0, 27), NoDpcm},
        RampCase{"3995Hz", NoteAt(0, 13), NoDpcm},
        RampCase{"230HzStandingDpcm", NoteAt(0, 242), StandingDpcm},
        RampCase{"998HzStandingDpcm", NoteAt(0, 55), StandingDpcm},
        RampCase{"230HzMovingDpcm", NoteAt(0, 242), MovingDpcm},
        RampCase{"1997HzMovingDpcm", NoteAt(0, 27), MovingDpcm},
        RampCase{"NoteStartsAndStops",
                 Join({NoteAt(3000, 126), {LinearStopAt(7001)}, NoteAt(9500, 55), {DisableAt(15003)}}),
                 MovingDpcm},
        RampCase{"PeriodChanges", Join({NoteAt(0, 126), PeriodAt(5000, 60), PeriodAt(11111, 13)}),
                 StandingDpcm},
        RampCase{"CrossesToTheStaircaseAndBack",
                 Join({NoteAt(0, 126), PeriodAt(6000, 400), PeriodAt(12000, 200)}), MovingDpcm}),
    [](const ::testing::TestParamInfo<RampCase>& param) { return param.param.name; });

// Leaving the line gives back exactly the staircase: from the end of the
// switch's kernel (32 samples) on, the two renders are the same to the
// last unit, and around the switch they differ by no more than the
// staircase's own half step (85 / 2 levels, a quarter louder at the DPCM's top).
TEST(TriangleLineSwitch, LeavesTheLineWithoutAClickAndExactlyOnTheStaircase) {
    const std::vector<Write> writes =
        Join({NoteAt(0, 126), PeriodAt(4000, 400), PeriodAt(8000, 100), {LinearStopAt(12000)}});
    constexpr int kSamples = 16000;
    const std::vector<double> line = Render(writes, MovingDpcm, kSamples, true);
    const std::vector<double> staircase = Render(writes, MovingDpcm, kSamples, false);
    double most = 0.0;
    for (int i = 0; i < kSamples; ++i) most = std::max(most, std::abs(line[i] - staircase[i]));
    EXPECT_LT(most, 0.5 * 85.4 * 1.25 + 8.0);
    for (const auto& [from, to] : {std::pair{4032, 8000}, std::pair{12032, kSamples}}) {
        for (int i = from; i < to; ++i) ASSERT_EQ(line[i], staircase[i]) << "sample " << i;
    }
}

// Minutes of the highest note the channel plays as a line leave no drift:
// its mean over the last second is the staircase's (0), and once it stops
// it holds exactly the staircase's last level.
TEST(TriangleLineSwitch, MinutesOfAHighNoteEndExactlyOnTheStaircase) {
    constexpr int kMinutes = 2;
    constexpr int kStop = kMinutes * 60 * kRate;
    constexpr int kSamples = kStop + 1000;
    const std::vector<Write> writes = Join({NoteAt(0, 13), {DisableAt(kStop)}});
    const std::vector<double> line = Render(writes, StandingDpcm, kSamples, true);
    double sum = 0.0;
    for (int i = kStop - kRate; i < kStop; ++i) sum += line[static_cast<std::size_t>(i)];
    EXPECT_NEAR(sum / kRate, 0.0, 0.5);

    // The staircase's level where it stopped: its state runs on under the line.
    const std::vector<double> staircaseEnd = Render(writes, StandingDpcm, kSamples, false);
    for (int i = kStop + 40; i < kSamples; ++i) ASSERT_EQ(line[i], staircaseEnd[i]) << "sample " << i;
}
}  // namespace
