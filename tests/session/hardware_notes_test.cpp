// The hardware engine plays the same notes at the same times as the software
// engine, on every chip's demo tune, channel by channel: each pitched channel
// soloed with the player's channel switches, recorded in both engines the way
// `sorvel-cli render` records, and the strongest partial of each 10 ms frame
// compared where both sound.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "core/device_factory.h"
#include "session/recording.h"
#include "support/player_fixture.h"
#include "support/spectrum.h"

namespace {

constexpr int kRate = 44100;  // the hardware recording's rate, and the software engine's by default
constexpr int kSeconds = 3;
constexpr std::size_t kFrame = kRate / 100;

// The samples of a 16-bit mono WAV file as the recording writes it.
std::vector<std::int16_t> WavSamples(const std::vector<std::uint8_t>& wav) {
    constexpr std::size_t kHeader = 56;
    std::vector<std::int16_t> out((wav.size() - kHeader) / 2);
    for (std::size_t i = 0; i < out.size(); ++i) {
        out[i] = static_cast<std::int16_t>(wav[kHeader + 2 * i] | (wav[kHeader + 2 * i + 1] << 8));
    }
    return out;
}

struct Demo {
    const char* name;
    std::vector<int> channels;  // the pitched ones: 0-2 the APU's, 5-12 the expansion chip's
    // The VRC7's hardware sine plays an FM tone's fundamental, while the FM
    // tone's strongest partial may be any of its first harmonics: those
    // match too. Elsewhere the waves are alike and only the note itself does.
    int harmonics = 1;
};

void PrintTo(const Demo& demo, std::ostream* out) {
    *out << demo.name;
}

// Which harmonic (1 to `harmonics`) of the hardware's partial `hardwareHz`
// the software's `softwareHz` is, within 50 cents; 0 for none.
int Harmonic(double softwareHz, double hardwareHz, int harmonics) {
    const double ratio = softwareHz / hardwareHz;
    const double n = std::round(ratio);
    const bool near = n >= 1.0 && n <= harmonics && std::abs(1200.0 * std::log2(ratio / n)) <= 50.0;
    return near ? static_cast<int>(n) : 0;
}

// The strongest partial of every 10 ms frame, 0 where the frame is below
// -50 dB of full scale: nothing sounds.
std::vector<double> Partials(const std::vector<std::int16_t>& samples) {
    std::vector<double> hz(samples.size() / kFrame, 0.0);
    for (std::size_t f = 0; f < hz.size(); ++f) {
        if (FrameRms(samples, f * kFrame, kFrame) >= 100.0)
            hz[f] = StrongestPartialHz(samples, f * kFrame, kFrame, kRate);
    }
    return hz;
}

class HardwareNotes : public PlayerTest, public ::testing::WithParamInterface<Demo> {
protected:
    // Song 1 with only `channel` switched on, recorded in `engine`.
    std::vector<std::int16_t> Solo(SoundEngine engine, int channel) {
        player->SelectEngine(static_cast<int>(engine));
        for (int c = 0; c < CNSF::kChannelCount; ++c) player->SetChannelEnabled(c, c == channel);
        player->StartSong(1);
        const auto path = home / "solo.wav";
        const RecordResult r = RecordWav(*player, {path.string(), kSeconds});
        EXPECT_TRUE(r.ok) << r.error;
        EXPECT_EQ(r.rate, kRate);
        return WavSamples(ReadBytes(path));
    }
};

// The thresholds come from measurement over 3 s. Of the frames sounding in
// either engine, 95-100 % sound in both (90 % required). Of those, 65-100 %
// hold the same note (60 % required; the least in the 2A03 and MMC5 pulses'
// arpeggios and the FDS demo's broken chords, a note a frame, where the
// 46 ms window holds three), and 53-100 % the same fundamental (40 %
// required: on the VRC7, a sine an octave low is no match). A hardware frame
// holds the software's note when a software frame beside it does: the
// hardware engine steps once per 1/60 s frame. A rate a semitone off leaves
// 3-44 % the same, an octave off none.
TEST_P(HardwareNotes, EachChannelPlaysTheSoftwareEnginesNotesAtTheSameTimes) {
    const Demo& demo = GetParam();
    ASSERT_TRUE(player->Load(std::string(SORVEL_DEMO_DIR) + "/" + demo.name + ".nsf"));
    for (const int channel : demo.channels) {
        const auto software = Partials(Solo(SoundEngine::Software, channel));
        const auto hardware = Partials(Solo(SoundEngine::Hardware, channel));
        ASSERT_EQ(software.size(), hardware.size());
        int inEither = 0;
        int inBoth = 0;
        int same = 0;         // the software's partial is a harmonic of the hardware's
        int fundamental = 0;  // the first one
        for (std::size_t f = 0; f < software.size(); ++f) {
            inEither += software[f] > 0.0 || hardware[f] > 0.0;
            if (software[f] <= 0.0 || hardware[f] <= 0.0) continue;
            ++inBoth;
            int best = 0;
            const std::size_t last = std::min(f + 1, software.size() - 1);
            for (std::size_t g = f == 0 ? 0 : f - 1; g <= last; ++g) {
                if (software[g] <= 0.0) continue;
                const int n = Harmonic(software[g], hardware[f], demo.harmonics);
                if (n != 0 && (best == 0 || n < best)) best = n;
            }
            same += best != 0;
            fundamental += best == 1;
        }
        const std::string what = std::string(demo.name) + " channel " + std::to_string(channel);
        ASSERT_GT(inEither, 50) << what << " never sounds";
        EXPECT_GE(inBoth, 0.9 * inEither)
            << what << ": " << inBoth << " of " << inEither << " frames sound in both engines";
        EXPECT_GE(same, 0.6 * inBoth)
            << what << ": the same note in " << same << " of " << inBoth << " frames";
        EXPECT_GE(fundamental, 0.4 * inBoth)
            << what << ": the same fundamental in " << fundamental << " of " << inBoth << " frames";
    }
}

// Left out: the 2A03 demo's triangle, silent for its first seconds, and the
// kick drums on the triangle of the VRC7 and Namco 106 demos (channel 2),
// whose pitch falls an octave within four frames, too fast for a 46 ms window.
INSTANTIATE_TEST_SUITE_P(Demos, HardwareNotes,
                         ::testing::Values(Demo{"demo", {0, 1}}, Demo{"vrc6", {2, 5, 6, 7}},
                                           Demo{"vrc7", {5, 6, 7, 8, 9, 10}, 4}, Demo{"fds", {0, 1, 2, 5}},
                                           Demo{"mmc5", {0, 1, 2, 5, 6}}, Demo{"n106", {9, 10, 11, 12}},
                                           Demo{"fme7", {2, 5, 6, 7}}),
                         [](const ::testing::TestParamInfo<Demo>& demo) {
                             return std::string(demo.param.name);
                         });

}  // namespace
