// The clean output: band-limited steps, the console's output filters, and
// what a listener hears of the APU through them.
#include "sound/clean_output.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <numbers>
#include <numeric>
#include <ostream>
#include <random>
#include <utility>
#include <vector>

#include "chips/fme7.h"
#include "chips/mmc5.h"
#include "chips/vrc6.h"
#include "sound/apu.h"
#include "sound/band_limited_steps.h"
#include "sound/null_device.h"
#include "sound/output_filter.h"
#include "sound/step_and_run.h"
#include "sound/step_kernel.h"
#include "sound/step_track.h"
#include "support/fake_machine.h"
#include "support/spectrum.h"

namespace {

constexpr int kRate = 44100;

// ---------------------------------------------------------------- steps

struct StepCase {
    int phase;
    int delta;
};

class BandLimitedStep : public ::testing::TestWithParam<StepCase> {};

// Integrated, a step is silent before its kernel, exactly its delta after
// it, and crosses half way at its own time, even across a block's end.
TEST_P(BandLimitedStep, RisesAtItsTimeToExactlyItsDelta) {
    const auto [phase, delta] = GetParam();
    constexpr int kAt = 5;
    constexpr int kBlock = kAt + 4;  // the kernel runs on into the next block
    BandLimitedSteps steps(64);
    steps.AddStep(kAt, phase, delta);
    std::vector<double> levels;
    steps.Read(kBlock, [&](double level) { levels.push_back(level); });
    steps.Read(BandLimitedSteps::kTaps + 4, [&](double level) { levels.push_back(level); });

    for (int i = 0; i < kAt; ++i) EXPECT_EQ(levels[i], 0.0) << "sample " << i;
    for (std::size_t i = kAt + BandLimitedSteps::kTaps; i < levels.size(); ++i) {
        EXPECT_EQ(levels[i], delta) << "sample " << i;
    }
    // Half way: kTaps / 2 - 1 samples after the step's own time.
    const double centre = kAt + BandLimitedSteps::kTaps / 2 - 1 + phase / double{BandLimitedSteps::kPhases};
    int half = 0;
    while (std::abs(levels[half]) < std::abs(delta) / 2.0) ++half;
    const double before = levels[half - 1];
    const double crossing = half - 1 + (delta / 2.0 - before) / (levels[half] - before);
    EXPECT_NEAR(crossing, centre, 0.05);
}

INSTANTIATE_TEST_SUITE_P(Phases, BandLimitedStep,
                         ::testing::Values(StepCase{0, 1000}, StepCase{1, -3000}, StepCase{100, 32767},
                                           StepCase{200, -1}, StepCase{255, 4096}));

// Every tap of every phase, as a step of 1 puts them into the buffer, is
// the kernel's own: a change of the window, the cut-off or the table's
// arithmetic (the compiler makes it) shows here first.
TEST(BandLimitedStep, TapsAreTheKernels) {
    std::uint64_t hash = 0xcbf29ce484222325;  // FNV-1a over each tap's four bytes
    for (int phase = 0; phase < BandLimitedSteps::kPhases; ++phase) {
        BandLimitedSteps steps(1);
        steps.AddStep(0, phase, 1);
        int total = 0;
        for (int tap = 0; tap < BandLimitedSteps::kTaps; ++tap) {
            const auto bits = static_cast<std::uint32_t>(steps.Changes()[tap]);
            for (int byte = 0; byte < 4; ++byte) {
                hash = (hash ^ ((bits >> (8 * byte)) & 0xFF)) * 0x100000001b3;
            }
            total += steps.Changes()[tap];
        }
        EXPECT_EQ(total, 1 << BandLimitedSteps::kUnitShift) << "phase " << phase;
    }
    EXPECT_EQ(hash, 0xea1a8d248d0ced7bU);
}

// Every way of adding a step's taps gives the same sums as the plain
// products, up to the widest changes 16-bit levels make.
TEST(StepKernel, EveryVariantAddsTheExactProducts) {
    std::mt19937 random(21);
    std::uniform_int_distribution<int> tap(-32768, 32767);
    std::array<std::int16_t, kStepKernelTaps> kernel{};
    for (auto& k : kernel) k = static_cast<std::int16_t>(tap(random) / 2);
    kernel[0] = 16384;
    kernel[1] = -16384;
    alignas(32) std::array<std::int32_t, kStepKernelTaps> wide{};
    std::copy(kernel.begin(), kernel.end(), wide.begin());
    std::vector<AddKernelFunction*> variants = {&AddKernelPortable, BestAddKernel()};
    if (HasAvx2()) {
        variants.push_back(&AddKernelAvx2);
        variants.push_back(&AddKernelAvx2Inline);
    }
    for (const int delta :
         {0, 1, -1, 32767, -32767, 32768, -32768, 65534, -65534, 65535, -65535, 12345, -4097}) {
        std::array<std::int32_t, kStepKernelTaps + 2> expected{};
        for (int t = 0; t < kStepKernelTaps; ++t)
            expected[static_cast<std::size_t>(t + 1)] = 7 + delta * kernel[static_cast<std::size_t>(t)];
        for (AddKernelFunction* add : variants) {
            std::array<std::int32_t, kStepKernelTaps + 2> at{};
            std::fill(at.begin() + 1, at.end() - 1, 7);
            add(at.data() + 1, wide.data(), delta);
            EXPECT_EQ(at, expected) << "delta " << delta;
        }
    }
}

// Levels given whole come out as the same changes in every variant, at
// every length (the wide ones take eight at a time and finish one by one),
// up to the widest changes 16-bit levels make.
TEST(StepKernel, EveryVariantAddsTheSameLevelChanges) {
    std::mt19937 random(22);
    std::uniform_int_distribution<int> level(-32768, 32767);
    std::vector<std::int16_t> levels(40);
    for (auto& l : levels) l = static_cast<std::int16_t>(level(random));
    levels[3] = 32767;
    levels[4] = -32768;
    for (const int count : {1, 2, 8, 9, 17, 40}) {
        std::vector<std::int32_t> expected(41, 5);
        for (int i = 1; i < count; ++i)
            expected[static_cast<std::size_t>(i)] +=
                (levels[static_cast<std::size_t>(i)] - levels[static_cast<std::size_t>(i - 1)]) * (1 << 14);
        for (auto* add : {&AddLevelChangesPortable, &AddLevelChangesAvx2}) {
            if (add == &AddLevelChangesAvx2 && !HasAvx2()) continue;
            std::vector<std::int32_t> at(41, 5);
            add(at.data(), levels.data(), count, 14);
            EXPECT_EQ(at, expected) << "count " << count;
        }
    }
}

// A step with a run of plain changes behind it adds the step's products and
// exactly the first `count` changes from the sample after the step on, in
// every variant (the short one for the runs it takes); the lanes around
// stay as they were.
TEST(StepKernel, StepAndRunAddsTheStepAndTheRunsFirstChanges) {
    std::mt19937 random(23);
    std::uniform_int_distribution<int> value(-32768, 32767);
    alignas(32) std::array<std::int32_t, kStepKernelTaps> kernel{};
    for (auto& k : kernel) k = value(random) / 2;
    std::array<std::int32_t, kStepRunLength> changes{};
    for (auto& c : changes) c = value(random) * 1024;
    std::array<std::int32_t, 2 * kStepRunLength> masks{};
    std::fill_n(masks.begin(), kStepRunLength, -1);
    std::vector<decltype(&AddKernelAndRunPortable)> variants = {&AddKernelAndRunPortable};
    if (HasAvx2()) variants.push_back(&AddKernelAndRunAvx2Inline);
    constexpr int kLanes = kStepRunOffset + kStepRunLength;
    for (const int count : {0, 1, 15, 16, 17, 31, 32}) {
        for (const int delta : {0, 1, -65535, 65535, 4097}) {
            std::array<std::int32_t, kLanes + 2> expected{};
            std::fill(expected.begin(), expected.end(), 7);
            for (int t = 0; t < kStepKernelTaps; ++t)
                expected[static_cast<std::size_t>(t + 1)] += delta * kernel[static_cast<std::size_t>(t)];
            for (int i = 0; i < count; ++i)
                expected[static_cast<std::size_t>(1 + kStepRunOffset + i)] +=
                    changes[static_cast<std::size_t>(i)];
            auto adds = variants;
            if (HasAvx2() && count <= kStepShortRun) adds.push_back(&AddKernelAndShortRunAvx2Inline);
            for (auto* add : adds) {
                std::array<std::int32_t, kLanes + 2> at{};
                std::fill(at.begin(), at.end(), 7);
                add(at.data() + 1, kernel.data(), delta, changes.data(),
                    masks.data() + kStepRunLength - count);
                EXPECT_EQ(at, expected) << "count " << count << ", delta " << delta;
            }
        }
    }
}

// The buffer's runs of direct changes are AddDirectUnits one sample at a
// time, the step's too; a run's count past its length takes the whole run,
// and a run as late in the block as its changes go stays inside the buffer.
TEST(BandLimitedRuns, AreDirectChangesOneAtATime) {
    constexpr int kBlock = 64;
    std::mt19937 random(24);
    std::uniform_int_distribution<int> value(-4096, 4096);
    std::array<std::int32_t, BandLimitedSteps::kStepRun> changes{};
    for (auto& c : changes) c = value(random) * (1 << BandLimitedSteps::kUnitShift);
    const auto levels = [](BandLimitedSteps& steps) {
        std::vector<double> read;
        steps.Read(kBlock, [&](double level) { read.push_back(level); });
        steps.Read(kBlock, [&](double level) { read.push_back(level); });
        return read;
    };
    for (const bool atTheEnd : {false, true}) {
        for (const int count : {0, 1, 7, 16, 17, 32, 40}) {
            // As late in the block as the run's changes still fall in it.
            const int stepRun = std::min(count, BandLimitedSteps::kStepRun);
            const int sample = atTheEnd ? kBlock - 1 - stepRun : 0;
            BandLimitedSteps run(kBlock);
            BandLimitedSteps single(kBlock);
            run.AddStepAndRun(sample, 77, 1000, changes.data(), count);
            single.AddStep(sample, 77, 1000);
            for (int i = 0; i < stepRun; ++i)
                single.AddDirectUnits(sample + 1 + i, changes[static_cast<std::size_t>(i)]);
            EXPECT_EQ(levels(run), levels(single)) << "step and run from " << sample << ", count " << count;

            const int unitRun = std::min(count, BandLimitedSteps::kUnitRun);
            const int from = atTheEnd ? kBlock - std::max(unitRun, 1) : 0;
            BandLimitedSteps direct(kBlock);
            BandLimitedSteps directSingle(kBlock);
            direct.AddDirectUnitRun(from, changes.data(), count);
            for (int i = 0; i < unitRun; ++i)
                directSingle.AddDirectUnits(from + i, changes[static_cast<std::size_t>(i)]);
            EXPECT_EQ(levels(direct), levels(directSingle)) << "run from " << from << ", count " << count;
        }
    }
}

// A direct change needs no kernel: it is whole at the sample where a step
// at phase 0 of the same sample is half way, and stays after changes were
// read through Changes and Skip.
TEST(BandLimitedDirect, LandsWhereAPhaseZeroStepIsHalfWay) {
    constexpr int kAt = 3;
    BandLimitedSteps steps(64);
    steps.AddDirect(kAt, -700);
    std::vector<double> levels;
    steps.Read(kAt + BandLimitedSteps::kDelay + 2, [&](double level) { levels.push_back(level); });
    for (int i = 0; i < kAt + BandLimitedSteps::kDelay; ++i)
        EXPECT_EQ(levels[static_cast<std::size_t>(i)], 0.0);
    EXPECT_EQ(levels[kAt + BandLimitedSteps::kDelay], -700.0);

    steps.AddDirect(0, 300);
    steps.Skip(BandLimitedSteps::kDelay + 1);
    steps.Read(1, [&](double level) { EXPECT_EQ(level, -400.0); });
}

// Levels given a block at a time leave the same changes as one at a time,
// starting from the first level without a step.
TEST(StepTrack, DirectLevelsAreDirectChangesOneAtATime) {
    std::mt19937 random(5);
    std::uniform_int_distribution<int> level(-32768, 32767);
    std::vector<std::int16_t> levels(40);
    for (auto& l : levels) l = static_cast<std::int16_t>(random() % 3 == 0 ? 100 : level(random));
    BandLimitedSteps block(64);
    BandLimitedSteps single(64);
    StepTrack blockTrack;
    StepTrack singleTrack;
    blockTrack.DirectLevels(block, 0, levels.data(), 25);
    blockTrack.DirectLevels(block, 25, levels.data() + 25, 15);
    for (int i = 0; i < 40; ++i) singleTrack.Direct(single, i, levels[static_cast<std::size_t>(i)]);
    EXPECT_EQ(blockTrack.Level(), levels.back());
    const int span = 64;
    EXPECT_EQ(std::vector<std::int32_t>(block.Changes(), block.Changes() + span),
              std::vector<std::int32_t>(single.Changes(), single.Changes() + span));
    EXPECT_EQ(block.Changes()[BandLimitedSteps::kDelay], 0);  // the first level is where it starts
    std::vector<double> read;
    block.Read(span, [&](double l) { read.push_back(l); });
    EXPECT_EQ(read.back(), levels.back());
}

// ---------------------------------------------------------------- filters

double Db(double ratio) {
    return 10.0 * std::log10(ratio);
}

// The power gain of the filter on a sine of `hz`, in dB, once it has settled.
double GainDb(OutputFilterKind kind, double hz) {
    OutputFilter filter(kind, kRate);
    double in = 0.0;
    double out = 0.0;
    for (int i = 0; i < 2 * kRate; ++i) {
        const double x = 10000.0 * std::sin(2.0 * std::numbers::pi * hz * i / kRate);
        const double y = filter.Next(x);
        if (i >= kRate) {
            in += x * x;
            out += y * y;
        }
    }
    return Db(out / in);
}

struct GainCase {
    OutputFilterKind kind;
    double hz;
    double db;
    double tolerance;
};

class FilterGain : public ::testing::TestWithParam<GainCase> {};

TEST_P(FilterGain, IsTheCircuits) {
    const GainCase c = GetParam();
    EXPECT_NEAR(GainDb(c.kind, c.hz), c.db, c.tolerance) << c.hz << " Hz";
}

// First-order corners: -3 dB at each, and their product elsewhere.
INSTANTIATE_TEST_SUITE_P(Corners, FilterGain,
                         ::testing::Values(GainCase{OutputFilterKind::kFamicom, 37.0, -3.0, 0.2},
                                           GainCase{OutputFilterKind::kFamicom, 1000.0, 0.0, 0.05},
                                           GainCase{OutputFilterKind::kFamicom, 10.0, -11.8, 0.3},
                                           GainCase{OutputFilterKind::kNes, 90.0, -17.1, 0.4},
                                           GainCase{OutputFilterKind::kNes, 1000.0, -0.8, 0.2},
                                           GainCase{OutputFilterKind::kNes, 14000.0, -3.0, 0.6}));

TEST(OutputFilter, StartsFromTheFirstLevelAndTakesAwayALaterOffset) {
    for (const auto kind : {OutputFilterKind::kFamicom, OutputFilterKind::kNes}) {
        OutputFilter filter(kind, kRate);
        for (int i = 0; i < 100; ++i) ASSERT_EQ(filter.Next(8192.0), 0) << "sample " << i;
        int last = 0;
        for (int i = 0; i < kRate / 10; ++i) last = filter.Next(8192.0 + 4096.0);
        EXPECT_EQ(last, 0);
    }
}

// Fed the changes of a block of levels, the filter gives what it gives fed
// the levels one at a time, through a silence long enough for it to come to
// rest and on into music again, in blocks of any size. Taking the changes
// gives the same, clears them and tells their sum, and so does taking them
// in two parts (as the step buffer's two ways hold them).
TEST(OutputFilter, RunOnChangesIsNextOnLevels) {
    std::mt19937 random(37);
    std::uniform_int_distribution<int> level(-40000, 40000);
    // Both kinds, each with the widest code the processor runs and with the portable code.
    for (const auto& [kind, wide] :
         {std::pair{OutputFilterKind::kFamicom, true}, std::pair{OutputFilterKind::kNes, true},
          std::pair{OutputFilterKind::kFamicom, false}, std::pair{OutputFilterKind::kNes, false}}) {
        OutputFilter onLevels(kind, kRate);
        OutputFilter onChanges(kind, kRate, wide);
        OutputFilter taking(kind, kRate, wide);
        OutputFilter takingParts(kind, kRate, wide);
        std::vector<std::int32_t> changes(1000 + kRate + 1000);
        std::vector<std::int16_t> expected;
        int last = 5000;
        onLevels.Next(last);
        for (std::size_t i = 0; i < changes.size(); ++i) {
            const bool silent = i >= 1000 && i < 1000 + kRate;
            const int now = silent || random() % 4 == 0 ? last : level(random);
            changes[i] = now - last;
            last = now;
            expected.push_back(onLevels.Next(now));
        }
        std::vector<std::int16_t> out(changes.size());
        std::vector<std::int16_t> takenOut(changes.size());
        std::vector<std::int32_t> taken = changes;
        std::vector<std::int16_t> partsOut(changes.size());
        std::vector<std::int32_t> parts = changes;
        std::vector<std::int32_t> moreParts(changes.size());
        for (std::size_t i = 0; i < changes.size(); ++i) {
            // Wrapping apart (a part alone may lie far outside the changes'
            // range), but both 0 through the silence, where the filter rests.
            const bool silent = i >= 1000 && i < 1000 + kRate;
            moreParts[i] = silent ? 0 : static_cast<std::int32_t>(random());
            parts[i] = static_cast<std::int32_t>(static_cast<std::uint32_t>(parts[i]) -
                                                 static_cast<std::uint32_t>(moreParts[i]));
        }
        for (std::size_t done = 0, n = 1; done < changes.size(); done += n, n = n * 3 + 5) {
            n = std::min(n, changes.size() - done);
            onChanges.Run(changes.data() + done, 1.0, out.data() + done, static_cast<int>(n));
            const auto from = changes.begin() + static_cast<std::ptrdiff_t>(done);
            const std::int32_t sum =
                std::accumulate(from, from + static_cast<std::ptrdiff_t>(n), std::int32_t{0});
            EXPECT_EQ(taking.Take(taken.data() + done, 1.0, takenOut.data() + done, static_cast<int>(n)),
                      sum);
            EXPECT_EQ(takingParts.Take(parts.data() + done, moreParts.data() + done, 1.0,
                                       partsOut.data() + done, static_cast<int>(n)),
                      sum);
        }
        EXPECT_EQ(out, expected);
        EXPECT_EQ(takenOut, expected);
        EXPECT_EQ(taken, std::vector<std::int32_t>(changes.size(), 0));
        EXPECT_EQ(partsOut, expected);
        EXPECT_EQ(parts, std::vector<std::int32_t>(changes.size(), 0));
        EXPECT_EQ(moreParts, std::vector<std::int32_t>(changes.size(), 0));
        EXPECT_EQ(*std::max_element(out.begin(), out.end()), 32767);  // clamped, not wrapped
        EXPECT_EQ(*std::min_element(out.begin(), out.end()), -32768);
    }
}

// The Famicom filter takes its samples eight at a time (a look-ahead form
// of its recursion, in single precision): it gives what the plain
// recursion y = a y + change gives in double precision, rounded, but one
// step off here and there (these random levels swing from end to end of
// the range, where a float's last bit is largest).
TEST(OutputFilter, FamicomEightsAreItsRecursion) {
    const double k = std::tan(std::numbers::pi * 37.0 / kRate);
    const double a = (1.0 - k) / (1.0 + k);
    const double gain = 1.0 / (1.0 + k);
    std::mt19937 random(41);
    std::uniform_int_distribution<int> level(-30000, 30000);
    for (const bool wide : {true, false}) {
        OutputFilter filter(OutputFilterKind::kFamicom, kRate, wide);
        std::vector<std::int32_t> changes(3 * kRate);
        int last = 0;
        for (auto& change : changes) {
            const int now = random() % 3 == 0 ? last : level(random);
            change = now - last;
            last = now;
        }
        std::vector<std::int16_t> out(changes.size());
        filter.Run(changes.data(), 1.0, out.data(), static_cast<int>(out.size()));
        double y = 0.0;
        int differing = 0;
        for (std::size_t i = 0; i < changes.size(); ++i) {
            y = a * y + changes[i];
            const double expected = std::clamp(std::nearbyint(y * gain), -32768.0, 32767.0);
            ASSERT_LE(std::abs(out[i] - expected), 1.0) << "sample " << i;
            differing += out[i] != expected;
        }
        EXPECT_LE(differing, static_cast<int>(changes.size() / 100)) << "of " << changes.size();
    }
}

// ---------------------------------------------------------------- the APU through it

using Writes = std::vector<std::pair<int, int>>;

// A CAPU and device B (silent, or a VRC6) through a clean output, or alone.
struct CleanRig {
    enum class Chip { kNone, kVrc6, kMmc5, kFme7 };
    explicit CleanRig(OutputFilterKind kind = OutputFilterKind::kFamicom, Chip chipKind = Chip::kNone)
        : apu(std::make_unique<CAPU>(DeviceContext{machine, memory, registers, state, kRate})),
          clean(kind, kRate) {
        const DeviceContext context{machine, memory, registers, state, kRate};
        if (chipKind == Chip::kVrc6) {
            chip = std::make_unique<CVRC6>(context);
        } else if (chipKind == Chip::kMmc5) {
            chip = std::make_unique<CMMC5>(context);
        } else if (chipKind == Chip::kFme7) {
            chip = std::make_unique<CFME7>(context);
        } else {
            chip = std::make_unique<CNULLDEV>();
        }
    }

    void Write(const Writes& writes) {
        for (const auto& [address, value] : writes) {
            apu->Write(address, value);
            chip->Write(address, value);
        }
    }
    std::vector<double> Clean(int count) {
        std::vector<std::int16_t> out(static_cast<std::size_t>(count));
        clean.Mix(*apu, *chip, out.data(), out.size());
        return {out.begin(), out.end()};
    }
    std::vector<double> Exact(int count) {
        std::vector<std::int16_t> out(static_cast<std::size_t>(count));
        apu->NextSamples(out.data(), count);
        chip->MixInto(out.data(), count);
        return {out.begin(), out.end()};
    }

    FakeMachine machine;
    MemoryImage memory;
    ApuRegisterFile registers{};
    SoundState state;
    std::unique_ptr<CAPU> apu;
    std::unique_ptr<CSOUNDDEV> chip;
    CleanOutput clean;
};

// Pulse 1, 50 % duty, constant volume 15, length halted, at `period`.
Writes Pulse(int period) {
    return {{0x4015, 0x01}, {0x4000, 0xBF}, {0x4002, period & 0xFF}, {0x4003, period >> 8}};
}
double PulseHz(int period) {
    return 894886 / (period + 1) / 8.0;
}

constexpr std::size_t kFftSize = 32768;
constexpr int kSettle = kRate / 10;  // the filter's start, left out of the measurements

// A steady signal's spectrum split into its harmonics of `hz` and the rest.
struct Partition {
    double total = 0.0;
    double nonHarmonic = 0.0;
    double strongestFalse = 0.0;  // the strongest bin that is no harmonic
    double fundamental = 0.0;     // the power around the fundamental
    double fundamentalPeak = 0.0;
};

Partition Partitioned(const std::vector<double>& samples, double hz) {
    const std::vector<double> steady(samples.begin() + kSettle, samples.end());
    const std::vector<double> power = PowerSpectrum(steady, kFftSize);
    const double binHz = static_cast<double>(kRate) / kFftSize;
    constexpr double kNear = 8.0;  // bins of a harmonic's own window lobe
    Partition p;
    for (std::size_t k = 0; k < power.size(); ++k) {
        const double f = static_cast<double>(k) * binHz;
        const double harmonic = std::round(f / hz);
        const bool near = harmonic >= 1 && std::abs(f - harmonic * hz) <= kNear * binHz;
        p.total += power[k];
        if (!near) {
            p.nonHarmonic += power[k];
            p.strongestFalse = std::max(p.strongestFalse, power[k]);
        } else if (harmonic == 1) {
            p.fundamental += power[k];
            p.fundamentalPeak = std::max(p.fundamentalPeak, power[k]);
        }
    }
    return p;
}

struct AliasCase {
    const char* name;
    Writes writes;
    double hz;
    CleanRig::Chip chip;
    OutputFilterKind kind;
    double nonHarmonicDb;  // at most, against the total
    double falseToneDb;    // at most, against the fundamental
};

void PrintTo(const AliasCase& c, std::ostream* out) {
    *out << c.name;
}

class CleanTone : public ::testing::TestWithParam<AliasCase> {};

TEST_P(CleanTone, KeepsWhatIsNotItsHarmonicsFarDown) {
    const AliasCase& c = GetParam();
    CleanRig rig(c.kind, c.chip);
    rig.Write(c.writes);
    const Partition p = Partitioned(rig.Clean(kSettle + static_cast<int>(kFftSize)), c.hz);
    EXPECT_LE(Db(p.nonHarmonic / p.total), c.nonHarmonicDb);
    EXPECT_LE(Db(p.strongestFalse / p.fundamentalPeak), c.falseToneDb);
}

// VRC6 pulse 1 at period 27, 8 high steps of 16, volume 15; its sawtooth at
// period 27, adding 42 a step.
const Writes kVrc6Pulse = {{0x9000, 0x7F}, {0x9001, 27}, {0x9002, 0x80}};
const Writes kVrc6Sawtooth = {{0xB000, 42}, {0xB001, 27}, {0xB002, 0x80}};
// MMC5 pulse 1 as the APU's pulse 1 above.
const Writes kMmc5Pulse = {{0x5015, 0x01}, {0x5000, 0xBF}, {0x5002, 27}, {0x5003, 0x00}};
// FME-7 tone A at period 13, volume 15: latch, then data.
const Writes kFme7Tone = {{0xC000, 0}, {0xE000, 13},   {0xC000, 1}, {0xE000, 0},
                          {0xC000, 7}, {0xE000, 0x3E}, {0xC000, 8}, {0xE000, 0x0F}};
constexpr auto kApu = CleanRig::Chip::kNone;

INSTANTIATE_TEST_SUITE_P(
    Tones, CleanTone,
    ::testing::Values(
        AliasCase{"pulse 4 kHz", Pulse(27), PulseHz(27), kApu, OutputFilterKind::kFamicom, -45.0, -50.0},
        AliasCase{"pulse 4 kHz, NES", Pulse(27), PulseHz(27), kApu, OutputFilterKind::kNes, -45.0, -50.0},
        AliasCase{"pulse 1 kHz", Pulse(111), PulseHz(111), kApu, OutputFilterKind::kFamicom, -50.0, -55.0},
        AliasCase{"pulse 1 kHz, NES", Pulse(111), PulseHz(111), kApu, OutputFilterKind::kNes, -50.0, -55.0},
        AliasCase{"VRC6 pulse 4 kHz", kVrc6Pulse, 178977272 / 28 / 1600, CleanRig::Chip::kVrc6,
                  OutputFilterKind::kFamicom, -45.0, -50.0},
        AliasCase{"VRC6 sawtooth 4.6 kHz", kVrc6Sawtooth, 178977272 / 28 / 1400, CleanRig::Chip::kVrc6,
                  OutputFilterKind::kFamicom, -45.0, -50.0},
        AliasCase{"MMC5 pulse 4 kHz", kMmc5Pulse, 11186078 / 28 / 100, CleanRig::Chip::kMmc5,
                  OutputFilterKind::kFamicom, -45.0, -50.0},
        AliasCase{"FME-7 tone 4 kHz", kFme7Tone, (1789773 / 14 / 16 * 65536 / 44100) * 44100.0 / 131072,
                  CleanRig::Chip::kFme7, OutputFilterKind::kFamicom, -45.0, -50.0}));

class CleanLevel : public ::testing::TestWithParam<OutputFilterKind> {};

TEST_P(CleanLevel, MatchesTheExactOutputAtOneKilohertz) {
    CleanRig clean(GetParam());
    CleanRig exact;
    clean.Write(Pulse(111));
    exact.Write(Pulse(111));
    const int count = kSettle + static_cast<int>(kFftSize);
    const double ratio = Partitioned(clean.Clean(count), PulseHz(111)).fundamental /
                         Partitioned(exact.Exact(count), PulseHz(111)).fundamental;
    EXPECT_NEAR(Db(ratio), 0.0, 1.0);
}

INSTANTIATE_TEST_SUITE_P(Filters, CleanLevel,
                         ::testing::Values(OutputFilterKind::kFamicom, OutputFilterKind::kNes));

double Mean(const std::vector<double>& samples, std::size_t from, std::size_t count) {
    double sum = 0.0;
    for (std::size_t i = from; i < from + count; ++i) sum += samples[i];
    return sum / static_cast<double>(count);
}

// A DPCM level left standing ($4011 = $20: +4096 on every exact sample) is
// where the clean output rests: no click at the start, and a level written
// later fades out of the mean as it does on the console.
TEST(CleanOutput, HasNoOffsetAndNoClickAtTheStart) {
    constexpr double kOnePercent = 327.67;
    CleanRig rig;
    rig.Write({{0x4011, 0x20}});
    const std::vector<double> still = rig.Clean(kRate / 2);
    EXPECT_EQ(*std::max_element(still.begin(), still.end()), 0.0);
    EXPECT_EQ(*std::min_element(still.begin(), still.end()), 0.0);

    rig.Write({{0x4011, 0x60}});
    rig.apu->EndBlock();
    rig.Write(Pulse(111));
    const std::vector<double> music = rig.Clean(kRate);
    EXPECT_NEAR(Mean(music, 0, music.size()), 0.0, kOnePercent);

    CleanRig exact;
    exact.Write({{0x4011, 0x60}});
    exact.Write(Pulse(111));
    EXPECT_NEAR(Mean(exact.Exact(kRate), 0, kRate), 12288.0,
                kOnePercent);  // what the clean output takes away
}

}  // namespace
