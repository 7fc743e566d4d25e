// Clean output plays the same notes at the same times as exact output, on
// every demo tune: the strongest partial of each 10 ms frame is the same
// note within 50 cents in at least 95 % of the frames that sound.
//
// The VRC7 plays at the chip's own rate in the clean output, and there its
// FM tones' partials stand a few dB apart from what the output rate makes of
// them; where several voices sound within a few dB, which one is strongest
// can change. For it, a frame also holds the same notes when each output's
// strongest partial sounds in the other within 6 dB of its strongest.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "base/clock.h"
#include "base/log.h"
#include "core/nsf.h"
#include "sound/output_filter.h"
#include "support/spectrum.h"
#include "support/test_support.h"

namespace {

constexpr int kRate = 44100;
constexpr int kSeconds = 6;
constexpr std::size_t kFrame = kRate / 100;

std::vector<std::int16_t> Render(const std::string& path, int quality) {
    TempDir home;
    FakeClock clock{1000};
    Log log{home.Path()};
    PlayerServices services{clock, log, home.Path()};
    services.ownsSettings = false;
    CNSF player(std::move(services));
    player.SetOutputQuality(quality, 0);
    EXPECT_TRUE(player.Load(path)) << path;
    std::vector<std::int16_t> samples(static_cast<std::size_t>(kRate) * kSeconds);
    constexpr std::size_t kPerFrame = kRate / 60;
    for (std::size_t at = 0; at < samples.size(); at += kPerFrame) {
        player.RunEmulationFrame();
        player.NextMixedSamples(samples.data() + at, std::min(kPerFrame, samples.size() - at));
        player.EndDeviceBlocks();
    }
    return samples;
}

struct NotesCase {
    const char* demo;
    bool fmTimbre;  // the strongest partials may change places (see above)
};

void PrintTo(const NotesCase& c, std::ostream* out) {
    *out << c.demo;
}

std::string DemoName(const ::testing::TestParamInfo<NotesCase>& param) {
    return param.param.demo;
}

class CleanNotes : public ::testing::TestWithParam<NotesCase> {};

TEST_P(CleanNotes, AreTheExactOutputsNotesAtTheSameTimes) {
    const NotesCase& c = GetParam();
    const std::string path = std::string(SORVEL_DEMO_DIR) + "/" + c.demo + ".nsf";
    // The exact output heard through the same console filter: its offset
    // moves with every volume change, and that is no note.
    std::vector<std::int16_t> exact = Render(path, 0);
    OutputFilter console(OutputFilterKind::kFamicom, kRate);
    for (auto& sample : exact) sample = console.Next(sample);
    const std::vector<std::int16_t> clean = Render(path, 1);
    ASSERT_NE(exact, clean);
    int sounding = 0;
    int same = 0;
    for (std::size_t at = 0; at + kFrame <= exact.size(); at += kFrame) {
        const double exactRms = FrameRms(exact, at, kFrame);
        if (exactRms < 100.0) continue;  // below -50 dB of full scale: nothing sounds
        ++sounding;
        const double exactHz = StrongestPartialHz(exact, at, kFrame, kRate);
        const double cleanHz = StrongestPartialHz(clean, at, kFrame, kRate);
        if (exactHz <= 0.0 || cleanHz <= 0.0) continue;
        if (std::abs(1200.0 * std::log2(cleanHz / exactHz)) <= 50.0) {
            ++same;
        } else if (c.fmTimbre &&
                   PartialLevelDb(FramePower(exact, at, kFrame, kRate), kRate, cleanHz) >= -6.0 &&
                   PartialLevelDb(FramePower(clean, at, kFrame, kRate), kRate, exactHz) >= -6.0) {
            ++same;
        }
    }
    ASSERT_GT(sounding, 100);
    EXPECT_GE(same, 0.95 * sounding) << same << " of " << sounding << " sounding frames";
}

INSTANTIATE_TEST_SUITE_P(Demos, CleanNotes,
                         ::testing::Values(NotesCase{"demo", false}, NotesCase{"vrc6", false},
                                           NotesCase{"vrc7", true}, NotesCase{"fds", false},
                                           NotesCase{"mmc5", false}, NotesCase{"n106", false},
                                           NotesCase{"fme7", false}),
                         DemoName);

}  // namespace
