/*
 * Records songs through the hardware engine and checks the bytes of the WAV it writes: layout,
 * pitch, repeatability, fading and muting. The fixture builds the player on a CDSOUND mixer whose
 * sink the test pulls itself, so the live output can be listened to at chosen moments. Record
 * starts a song, writes home/out.wav and returns its bytes, which U32 and Samples take apart.
 * SetUp loads no song, so each test loads its own before anything else.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "output/dsound.h"
#include "output/offline_sink.h"
#include "session/recording.h"
#include "sound/apu_hw.h"
#include "support/pitch.h"
#include "support/player_fixture.h"

namespace {

// Reads four bytes as a little-endian number. The top byte is widened to unsigned first, because
// 128 or more shifted left by 24 does not fit a signed int. The caller must keep at + 3 inside the
// buffer.
std::uint32_t U32(const std::vector<std::uint8_t>& b, std::size_t at) {
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<std::uint32_t>(b[at + 3]) << 24);
}
std::vector<int> Samples(const std::vector<std::uint8_t>& wav, std::size_t first, std::size_t count) {
    std::vector<int> out(count);
    for (std::size_t i = 0; i < count; ++i) {
        // Samples are counted from the end of the 56-byte header, two bytes each, so sample 735
        // starts at byte 56 + 1470 = 1526. The file must hold at least first + count of them.
        const std::size_t at = 56 + 2 * (first + i);
        // The cast brings the sign back: the bytes FF FF join to 65535 and come out as -1.
        out[i] = static_cast<std::int16_t>(wav[at] | (wav[at + 1] << 8));
    }
    return out;
}

// A player in the hardware engine on a live mixer the test pulls by hand,
// with SAMPLING_RATE at 22050 to show that the hardware WAV ignores it.
class HardwareRecording : public PlayerTest {
protected:
    void SetUp() override {
        WriteText(home / "sorvel.ini", "[Sound]\nSOUND_ENGINE=2\nSAMPLING_RATE=22050\n");
        auto sink = std::make_unique<OfflineSink>(735);
        // The raw pointer is taken before the sink moves into the mixer, and is good only as long
        // as the mixer lives.
        liveSink = sink.get();
        live = std::make_unique<CDSOUND>(std::move(sink), nullptr);
        ASSERT_TRUE(live->Init());
        MakePlayer(false, live.get());
    }
    void TearDown() override {
        // The player was built on a raw pointer to the mixer, so it has to go before the mixer
        // does.
        player.reset();
        live.reset();
    }
    std::vector<std::uint8_t> Record(int song, int seconds, bool fade = false,
                                     const RecordProgress& progress = {}) {
        // The request names no song; the recording takes the one the player is on.
        player->StartSong(song);
        const auto path = home / "out.wav";
        const RecordResult r = RecordWav(*player, {path.string(), seconds, fade}, progress);
        EXPECT_TRUE(r.ok) << r.error;
        return ReadBytes(path);
    }
    int LivePeak() {
        std::vector<std::int16_t> stereo(2 * 735);
        liveSink->Pull(stereo.data(), 735);
        int peak = 0;
        for (std::int16_t v : stereo) peak = std::max(peak, std::abs(static_cast<int>(v)));
        return peak;
    }

    OfflineSink* liveSink = nullptr;
    std::unique_ptr<CDSOUND> live;
};

TEST_F(HardwareRecording, IsMonoAt44100HzWhateverTheSamplingRate) {
    ASSERT_TRUE(player->Load(FixturePath("apu_pitch.nsf")));
    const auto wav = Record(1, 2);
    EXPECT_EQ(player->SamplingRate(), 22050);
    // Two seconds of 16-bit mono at 44100 Hz are 176400 bytes after the header; at the 22050 Hz of
    // the settings there would be half as many.
    ASSERT_EQ(wav.size(), 56u + 2u * 2u * 44100u);
    EXPECT_EQ(U32(wav, 20), 1u | (1u << 16));  // PCM, mono
    EXPECT_EQ(U32(wav, 24), 44100u);
    EXPECT_EQ(U32(wav, 32), 2u | (16u << 16));
}

// Each fixture song's tone, measured in both engines' renders.
TEST_F(HardwareRecording, TonesSoundAtTheirFormulaPitchesInBothEngines) {
    struct Tone {
        int song;
        double hz;
    };
    const std::vector<Tone> tones = {{1, 440.4}, {2, 220.2}, {4, 2071.6}};
    ASSERT_TRUE(player->Load(FixturePath("apu_pitch.nsf")));
    for (int engine : {2, 0}) {
        player->CreateDevices(engine);
        for (const Tone& tone : tones) {
            const auto wav = Record(tone.song, 2);
            // The rate is read from the file itself, so the measurement holds whichever rate an
            // engine writes.
            const int rate = static_cast<int>(U32(wav, 24));
            // Leaves out the first half second and measures the full second after it, which ends
            // inside the two recorded.
            const auto second =
                Samples(wav, static_cast<std::size_t>(rate / 2), static_cast<std::size_t>(rate));
            EXPECT_NEAR(MeasureHz(second, rate), tone.hz, tone.hz * 0.002) << engine << " song " << tone.song;
        }
    }
}

TEST_F(HardwareRecording, NoiseSoundsAtItsTableRate) {
    ASSERT_TRUE(player->Load(FixturePath("apu_pitch.nsf")));
    player->StartSong(3);
    player->RunEmulationFrame();
    const auto* apu = dynamic_cast<CAPUHW*>(player->DeviceA());
    ASSERT_NE(apu, nullptr);
    EXPECT_EQ(apu->CurrentBuffer(3)->Frequency(), 583u * 128u);
    EXPECT_EQ(apu->CurrentBuffer(3)->Volume(), 0);
}

TEST_F(HardwareRecording, IsTheSameOnEveryRunAndSilentLiveMeanwhile) {
    ASSERT_TRUE(player->Load(std::string(SORVEL_DEMO_DIR) + "/demo.nsf"));
    int livePeak = 0;
    // The progress callback runs while the recording does, and each call pulls a block from the
    // live sink. Keeping the maximum means that a single block with sound in it fails the check
    // below.
    const auto first = Record(1, 3, false, [&](int, int) { livePeak = std::max(livePeak, LivePeak()); });
    EXPECT_EQ(livePeak, 0);
    const auto again = Record(1, 3);
    EXPECT_EQ(first, again);
    int peak = 0;
    for (int v : Samples(first, 0, 3 * 44100)) peak = std::max(peak, std::abs(v));
    // Two silent files would be equal as well, so the first must hold real sound.
    EXPECT_GT(peak, 2000);

    // Afterwards the devices are back on the live mixer and the song goes on there.
    for (int i = 0; i < 30; ++i) player->RunEmulationFrame();
    EXPECT_GT(LivePeak(), 0);
}

TEST_F(HardwareRecording, FadesOutOverTheLastFrames) {
    ASSERT_TRUE(player->Load(FixturePath("apu_pitch.nsf")));
    const auto plain = Record(1, 6);
    const auto faded = Record(1, 6, true);
    const std::size_t frame = 735;
    // Frame i of 360 keeps (360 - i) / 300 of its level once fewer than 300 remain.
    for (const std::size_t i :
         {std::size_t{0}, std::size_t{59}, std::size_t{61}, std::size_t{200}, std::size_t{359}}) {
        const auto p = Samples(plain, i * frame, frame);
        const auto f = Samples(faded, i * frame, frame);
        const int remaining = 360 - static_cast<int>(i);
        for (std::size_t j = 0; j < frame; ++j) {
            // Frame 59 has 301 left and stays as it is; frame 61 has 299, so a sample of 3000
            // becomes 2990; frame 359 has 1, which leaves 10. Multiplying before the division
            // matters, as remaining / 300 alone would be 0.
            const int expected = remaining < 300 ? p[j] * remaining / 300 : p[j];
            ASSERT_EQ(f[j], expected) << "frame " << i;
        }
    }
}

// Each chip's demo in the hardware engine, one expansion channel at a time:
// every channel sounds on its own, and with every box unticked nothing does.
TEST_F(HardwareRecording, EachExpansionChannelOfEveryChipDemoSoundsAlone) {
    struct Chip {
        const char* file;
        int first;  // the demo's expansion channels
        int last;
    };
    const std::vector<Chip> chips = {{"vrc6.nsf", 0, 2}, {"fme7.nsf", 0, 2}, {"mmc5.nsf", 0, 1},
                                     {"n106.nsf", 4, 7}, {"fds.nsf", 0, 0},  {"vrc7.nsf", 0, 5}};
    for (const Chip& chip : chips) {
        ASSERT_TRUE(player->Load(std::string(SORVEL_DEMO_DIR) + "/" + chip.file));
        for (int solo = chip.first - 1; solo <= chip.last; ++solo) {
            for (int channel = 0; channel < CNSF::kChannelCount; ++channel) {
                // Expansion channel n is the player's channel 5 + n, so those of n106.nsf, 4 to 7,
                // are 9 to 12. Each pass sets every switch anew, so no choice of the pass before
                // remains.
                player->SetChannelEnabled(channel, channel == 5 + solo);
            }
            int peak = 0;
            // Samples returns a vector of its own that the loop keeps alive, so the temporary from
            // Record may go before the first step.
            for (int v : Samples(Record(1, 4), 0, 4 * 44100)) peak = std::max(peak, std::abs(v));
            if (solo < chip.first) {
                EXPECT_EQ(peak, 0) << chip.file << " with every channel muted";
            } else {
                EXPECT_GT(peak, 500) << chip.file << " channel " << solo;
            }
        }
    }
}

}  // namespace
