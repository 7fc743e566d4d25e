// render --stems: each channel apart, adding up to the mix.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "cli/cli_run.h"
#include "support/test_support.h"

namespace {

// The 16-bit samples of a WAV file's data chunk.
std::vector<std::int16_t> Samples(const std::filesystem::path& wav) {
    const auto bytes = ReadBytes(wav);
    for (std::size_t at = 12; at + 8 <= bytes.size();) {
        const std::size_t size = bytes[at + 4] | (bytes[at + 5] << 8) | (bytes[at + 6] << 16) |
                                 (static_cast<std::size_t>(bytes[at + 7]) << 24);
        if (std::memcmp(bytes.data() + at, "data", 4) == 0) {
            std::vector<std::int16_t> samples(std::min(size, bytes.size() - at - 8) / 2);
            std::memcpy(samples.data(), bytes.data() + at + 8, samples.size() * 2);
            return samples;
        }
        at += 8 + size + (size & 1);
    }
    return {};
}

TEST(CliStems, EveryDemoTunesStemsAddUpToItsMix) {
    // The VRC7's shares of its scaled sum add up too; only clipping (clamped
    // here as in the mix) and a fade's rounding of each stem may differ.
    for (const char* name : {"demo", "vrc6", "vrc7", "fds", "mmc5", "n106", "fme7"}) {
        for (const bool fade : {false, true}) {
            const TempDir dir;
            const std::string nsf = Quoted(std::string(SORVEL_DEMO_DIR) + "/" + name + ".nsf");
            const std::string length = fade ? " --seconds 6 --fade" : " --seconds 3";
            const CliRun stems =
                RunSorvelCli("render " + nsf + " --stems " + Quoted((dir / "stems").string()) + length);
            ASSERT_EQ(stems.exitCode, 0) << name << stems.err;
            ASSERT_EQ(
                RunSorvelCli("render " + nsf + " -o " + Quoted((dir / "mix.wav").string()) + length).exitCode,
                0);
            const auto mix = Samples(dir / "mix.wav");
            std::vector<int> sum(mix.size(), 0);
            int files = 0;
            for (const auto& entry : std::filesystem::directory_iterator(dir / "stems")) {
                const auto stem = Samples(entry.path());
                ASSERT_EQ(stem.size(), mix.size())
                    << name << " " << entry.path();  // the same length and start
                for (std::size_t i = 0; i < stem.size(); ++i) sum[i] += stem[i];
                ++files;
            }
            EXPECT_GE(files, 2) << name;
            // A fade rounds every stem on its own: a step each at most.
            const int allowed = fade ? files : 0;
            int worst = 0;
            for (std::size_t i = 0; i < mix.size(); ++i) {
                worst = std::max(worst, std::abs(std::clamp(sum[i], -32768, 32767) - mix[i]));
            }
            EXPECT_LE(worst, allowed) << name << (fade ? " faded" : "");
        }
    }
}

TEST(CliStems, NamesTheChannelsAndLeavesOutThoseUnused) {
    const TempDir dir;
    const CliRun run = RunSorvelCli("render " + Quoted(std::string(SORVEL_DEMO_DIR) + "/vrc6.nsf") +
                                    " --stems " + Quoted((dir / "s").string()) + " --seconds 3");
    EXPECT_EQ(run.exitCode, 0) << run.err;
    for (const char* name : {"vrc6-pulse1.wav", "vrc6-pulse2.wav", "vrc6-sawtooth.wav"}) {
        EXPECT_TRUE(std::filesystem::exists(dir / "s" / name)) << name;
    }
    // A channel that stays at 0 has no file; any file has sound in it.
    for (const auto& entry : std::filesystem::directory_iterator(dir / "s")) {
        const auto samples = Samples(entry.path());
        EXPECT_TRUE(std::any_of(samples.begin(), samples.end(), [](auto s) { return s != 0; }))
            << entry.path();
    }
    EXPECT_EQ(RunSorvelCli("render demo --stems x --engine hardware").exitCode, 2);
    EXPECT_EQ(RunSorvelCli("render demo --stems x --quality clean").exitCode, 2);
    EXPECT_EQ(RunSorvelCli("render demo --stems x -o y.wav").exitCode, 2);
}

}  // namespace
