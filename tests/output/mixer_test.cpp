/*
 * Tests CDSOUND and its SoundBuffers by pulling mixed frames from an OfflineSink and comparing
 * samples, cursors and flags with worked values. The usual path is Make16, which creates a buffer
 * and fills it through Lock and Unlock, then Play, then Pull, which makes the mixer advance the
 * playing buffers. Output is interleaved 16-bit stereo at 44100 Hz, so a mono buffer at that rate
 * moves one sample per output frame. Outside the thread test, playback moves only when a test
 * pulls, which makes the expected positions exact.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <numbers>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "base/log.h"
#include "output/audio_sink.h"
#include "output/dsound.h"
#include "output/offline_sink.h"
#include "output/sound_buffer.h"

namespace {

// A mixer on an OfflineSink; the test pulls its frames.
class OfflineMixer {
public:
    explicit OfflineMixer(std::size_t periodFrames = 1024, Log* log = nullptr) {
        auto sink = std::make_unique<OfflineSink>(periodFrames);
        // Taken before the move, because the mixer then owns the sink. The pointer dies with the
        // mixer, so no pull may follow Destroy.
        sink_ = sink.get();
        mixer_ = std::make_unique<CDSOUND>(std::move(sink), log);
        EXPECT_TRUE(mixer_->Init());
    }
    CDSOUND& Mixer() { return *mixer_; }
    OfflineSink& Sink() { return *sink_; }
    void Destroy() { mixer_.reset(); }

    // Interleaved stereo frames.
    std::vector<std::int16_t> Pull(std::size_t frames) {
        std::vector<std::int16_t> out(frames * 2);
        sink_->Pull(out.data(), frames);
        return out;
    }

private:
    OfflineSink* sink_ = nullptr;
    std::unique_ptr<CDSOUND> mixer_;
};

// Copies through a lock in up to two pieces; the second continues in `data` where the first
// stopped and lands at the start of the buffer. A failed ASSERT_TRUE leaves only this helper, not
// the calling test.
void Write(SoundBuffer& buffer, std::size_t offset, const void* data, std::size_t bytes) {
    LockedRegion region;
    ASSERT_TRUE(buffer.Lock(offset, bytes, region));
    std::memcpy(region.first, data, region.firstBytes);
    if (region.second != nullptr) {
        std::memcpy(region.second, static_cast<const std::uint8_t*>(data) + region.firstBytes,
                    region.secondBytes);
    }
    buffer.Unlock(region);
}

// A 16-bit buffer at `rate` holding `samples` (interleaved when stereo).
std::unique_ptr<SoundBuffer> Make16(CDSOUND& mixer, const std::vector<std::int16_t>& samples,
                                    int channels = 1, std::uint32_t rate = 44100,
                                    BufferKind kind = BufferKind::Static) {
    const std::size_t bytes = samples.size() * 2;
    auto buffer = mixer.CreateBuffer(bytes, 16, rate, channels, kind);
    EXPECT_NE(buffer, nullptr);
    // EXPECT_NE does not return, so a null buffer is skipped here and reaches the caller as null.
    if (buffer) Write(*buffer, 0, samples.data(), bytes);
    return buffer;
}

// Gives 100, 200, 300 and so on, so each sample tells its own index and none equals silence. A
// count above 327 would pass the 16-bit limit.
std::vector<std::int16_t> Ramp(std::size_t count) {
    std::vector<std::int16_t> ramp(count);
    for (std::size_t i = 0; i < count; ++i) ramp[i] = static_cast<std::int16_t>(100 * (i + 1));
    return ramp;
}

// Picks every second sample, starting at 0 for the left side and at 1 for the right.
std::vector<std::int16_t> Channel(const std::vector<std::int16_t>& stereo, int channel) {
    std::vector<std::int16_t> out;
    for (std::size_t i = static_cast<std::size_t>(channel); i < stereo.size(); i += 2)
        out.push_back(stereo[i]);
    return out;
}

class TempFolder {
public:
    TempFolder() {
        // mkdtemp replaces the six X characters in place, so the pattern has to be a writable
        // string; each object gets a folder of its own.
        std::string pattern = (std::filesystem::temp_directory_path() / "sorvel-mixer-XXXXXX").string();
        path_ = mkdtemp(pattern.data());
    }
    ~TempFolder() {
        // With an error_code, remove_all reports a failed removal without throwing, which a
        // destructor must not do.
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    const std::filesystem::path& Path() const { return path_; }

private:
    std::filesystem::path path_;
};

// A file that cannot be opened gives an empty string, so a missing log shows up as a failed
// comparison in the test.
std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// ---- Mixing ------------------------------------------------------------------

TEST(MixerPitch, FortySampleWaveformSoundsAtFrequencyOverForty) {
    struct Case {
        std::uint32_t frequency;
        double hz;
    };
    for (const Case c : {Case{17615, 440.375}, Case{35230, 880.75}, Case{4404, 110.1}}) {
        SCOPED_TRACE(c.frequency);
        OfflineMixer rig;
        std::vector<std::int16_t> wave;  // stereo, as the hardware engine makes them
        for (int i = 0; i < 40; ++i) {
            const auto value =
                static_cast<std::int16_t>(std::lround(16000 * std::sin(2 * std::numbers::pi * i / 40)));
            wave.insert(wave.end(), {value, value});
        }
        auto buffer = Make16(rig.Mixer(), wave, 2);
        // At 17615 frames a second a lap of 40 frames repeats 17615 / 40 = 440.375 times a second.
        ASSERT_TRUE(buffer->SetFrequency(c.frequency));
        buffer->Play(true);

        int rising = 0;
        // Kept across blocks, so a rise from negative that falls between two pulls is still
        // counted.
        std::int16_t last = 0;
        // 84 blocks of 1050 make exactly 88200 frames, so half the count is the frequency, and the
        // tolerance of 1.0 allows for two crossings.
        for (int block = 0; block < 2 * 44100 / 1050; ++block) {  // two seconds
            for (const std::int16_t sample : Channel(rig.Pull(1050), 0)) {
                if (last < 0 && sample >= 0) ++rising;
                last = sample;
            }
        }
        EXPECT_NEAR(rising / 2.0, c.hz, 1.0);
    }
}

TEST(MixerLevel, VolumeAttenuatesByHundredthsOfADecibel) {
    struct Case {
        int volume;
        double gain;
    };
    // The gain is 10 to the power of volume / 2000: -2000 gives 0.1 and -600 gives 0.501, which is
    // within one percent of the 0.5 in the table.
    for (const Case c :
         {Case{0, 1.0}, Case{-600, 0.5}, Case{-2000, 0.1}, Case{-4000, 0.01}, Case{-10000, 0.0}}) {
        SCOPED_TRACE(c.volume);
        OfflineMixer rig;
        auto buffer = Make16(rig.Mixer(), std::vector<std::int16_t>(64, 20000));
        ASSERT_TRUE(buffer->SetVolume(c.volume));
        buffer->Play(true);
        for (const std::int16_t sample : rig.Pull(256)) {
            // The relative part covers the rounded 0.5. The fixed 0.0001 is two sample steps at
            // 20000 and leaves room for rounding to whole samples at the low gains.
            EXPECT_NEAR(sample / 20000.0, c.gain, c.gain * 0.01 + 0.0001);
        }
    }
}

TEST(MixerLevel, PanAttenuatesTheOppositeSide) {
    struct Case {
        int pan;
        double left;
        double right;
    };
    // Pan uses the scale of the volume, but on the far side only: 600 lowers the left by 6 dB, to
    // 0.501, and leaves the right at full level.
    const double minus6dB = std::pow(10.0, -600 / 2000.0);
    for (const Case c : {Case{0, 1, 1}, Case{-10000, 1, 0}, Case{10000, 0, 1}, Case{600, minus6dB, 1},
                         Case{-600, 1, minus6dB}}) {
        SCOPED_TRACE(c.pan);
        OfflineMixer rig;
        auto buffer = Make16(rig.Mixer(), std::vector<std::int16_t>(64, 20000));
        ASSERT_TRUE(buffer->SetPan(c.pan));
        buffer->Play(true);
        const auto out = rig.Pull(128);
        for (const std::int16_t sample : Channel(out, 0)) EXPECT_NEAR(sample / 20000.0, c.left, 0.001);
        for (const std::int16_t sample : Channel(out, 1)) EXPECT_NEAR(sample / 20000.0, c.right, 0.001);
    }
}

TEST(MixerFormats, StepsAtHalfRateWithLinearInterpolation) {
    struct Case {
        const char* name;
        int bits;
        int channels;
        std::vector<std::uint8_t> bytes;
        std::vector<std::int16_t> left;
        std::vector<std::int16_t> right;
    };
    // Copies the raw memory of the values, so the bytes are in the host's order.
    auto le16 = [](std::initializer_list<std::int16_t> values) {
        std::vector<std::uint8_t> bytes(values.size() * 2);
        std::memcpy(bytes.data(), std::data(values), bytes.size());
        return bytes;
    };
    // At 22050 Hz each output frame moves half a source frame. The five outputs are therefore
    // frame 0, the midpoint, frame 1, the midpoint back towards frame 0 because the buffer loops,
    // and frame 0 again. 8-bit samples are unsigned around 0x80 and scale by 256: 0xC0 is 64 above
    // the middle, which gives 16384 and a midpoint of 8192.
    const std::vector<Case> cases = {
        {"16-bit mono", 16, 1, le16({0, 16000}), {0, 8000, 16000, 8000, 0}, {0, 8000, 16000, 8000, 0}},
        {"8-bit mono", 8, 1, {0x80, 0xC0}, {0, 8192, 16384, 8192, 0}, {0, 8192, 16384, 8192, 0}},
        {"16-bit stereo",
         16,
         2,
         le16({0, -16000, 16000, 0}),
         {0, 8000, 16000, 8000, 0},
         {-16000, -8000, 0, -8000, -16000}},
        {"8-bit stereo",
         8,
         2,
         {0x80, 0x40, 0xC0, 0x80},
         {0, 8192, 16384, 8192, 0},
         {-16384, -8192, 0, -8192, -16384}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OfflineMixer rig;
        auto buffer = rig.Mixer().CreateBuffer(c.bytes.size(), c.bits, 22050, c.channels, BufferKind::Static);
        ASSERT_NE(buffer, nullptr);
        Write(*buffer, 0, c.bytes.data(), c.bytes.size());
        buffer->Play(true);
        const auto out = rig.Pull(5);
        EXPECT_EQ(Channel(out, 0), c.left);
        EXPECT_EQ(Channel(out, 1), c.right);
    }
}

TEST(MixerSum, AddsPlayingBuffersAndClips) {
    struct Case {
        std::int16_t a;
        std::int16_t b;
        std::int16_t sum;
    };
    // 30000 + 10000 = 40000 has to stop at 32767; kept in 16 bits without clipping it would turn
    // negative. The last row stays in range and must come out unchanged.
    for (const Case c : {Case{30000, 10000, 32767}, Case{-30000, -10000, -32768}, Case{1000, -300, 700}}) {
        SCOPED_TRACE(c.sum);
        OfflineMixer rig;
        auto first = Make16(rig.Mixer(), std::vector<std::int16_t>(8, c.a));
        auto second = Make16(rig.Mixer(), std::vector<std::int16_t>(8, c.b));
        auto silent = Make16(rig.Mixer(), std::vector<std::int16_t>(8, 12345));  // never played
        first->Play(true);
        second->Play(true);
        // 600 frames take the 8-sample buffers through 75 laps, so the sum must hold across the
        // loop point too.
        for (const std::int16_t sample : rig.Pull(600)) EXPECT_EQ(sample, c.sum);
    }
}

// ---- Buffer playback ---------------------------------------------------------

TEST(SoundBufferPlay, LoopingWrapsAndOneShotStopsAtItsEnd) {
    struct Case {
        bool looping;
        std::size_t soundingFrames;
        bool playingAfter;
        std::size_t playCursorAfter;
    };
    // In 250 frames the looping buffer plays two and a half laps and stands at frame 50, byte 100.
    // The one-shot gives its 100 frames, then 150 of silence, and its cursor goes back to 0.
    for (const Case c : {Case{true, 250, true, 50 * 2}, Case{false, 100, false, 0}}) {
        SCOPED_TRACE(c.looping);
        OfflineMixer rig;
        auto buffer = Make16(rig.Mixer(), std::vector<std::int16_t>(100, 10000));
        buffer->Play(c.looping);
        const auto left = Channel(rig.Pull(250), 0);
        const auto sounding = static_cast<std::size_t>(std::count(left.begin(), left.end(), 10000));
        EXPECT_EQ(sounding, c.soundingFrames);
        EXPECT_EQ(std::count(left.begin(), left.end(), 0), static_cast<long>(250 - c.soundingFrames));
        EXPECT_EQ(buffer->IsPlaying(), c.playingAfter);
        // Starts at 1, so the 0 expected for the one-shot can only come from the call.
        std::size_t play = 1;
        buffer->GetCurrentPosition(&play, nullptr);
        EXPECT_EQ(play, c.playCursorAfter);
    }
}

// A silent buffer is skipped rather than mixed; it must still move on (and a
// one-shot stop) exactly as an audible one does.
TEST(SoundBufferPlay, SilentBufferMovesOnAsAnAudibleOne) {
    for (const bool looping : {true, false}) {
        // 30011 and 97000 do not step by whole frames, so the two buffers must also agree on the
        // fraction carried from one pull to the next.
        for (const std::uint32_t hz : {44100u, 30011u, 97000u}) {
            SCOPED_TRACE(std::to_string(hz) + (looping ? " looping" : " one-shot"));
            OfflineMixer rig;
            const auto ramp = Ramp(150);
            auto audible = Make16(rig.Mixer(), ramp);
            auto silent = Make16(rig.Mixer(), ramp);
            for (SoundBuffer* b : {audible.get(), silent.get()}) {
                b->SetFrequency(hz);
                b->Play(looping);
            }
            silent->SetVolume(SoundBuffer::kSilent);
            audible->SetPan(-10000);  // audible on the left only, the silent one adds nothing
            // Seven pulls of 37 are 259 output frames. Even at 30011 Hz that moves about 176
            // source frames, so the one-shot of 150 frames ends before the last pull at all three
            // rates.
            for (int pull = 0; pull < 7; ++pull) {
                rig.Pull(37);
                std::size_t a = 0;
                std::size_t b = 0;
                audible->GetCurrentPosition(&a, nullptr);
                silent->GetCurrentPosition(&b, nullptr);
                ASSERT_EQ(b, a) << pull;
                ASSERT_EQ(silent->IsPlaying(), audible->IsPlaying()) << pull;
            }
        }
    }
}

TEST(SoundBufferPlay, StopHoldsThePositionAndPlayResumesFromIt) {
    OfflineMixer rig;
    const auto ramp = Ramp(100);
    auto buffer = Make16(rig.Mixer(), ramp);
    buffer->Play(true);
    EXPECT_EQ(Channel(rig.Pull(30), 0).back(), ramp[29]);

    buffer->Stop();
    EXPECT_FALSE(buffer->IsPlaying());
    const auto quiet = rig.Pull(10);
    EXPECT_TRUE(std::all_of(quiet.begin(), quiet.end(), [](std::int16_t s) { return s == 0; }));
    std::size_t play = 0;
    buffer->GetCurrentPosition(&play, nullptr);
    // The ten frames pulled while stopped must not count: the cursor stays at frame 30, byte 60,
    // and playback goes on with ramp[30], which is 3100.
    EXPECT_EQ(play, 30u * 2);

    buffer->Play(true);
    EXPECT_EQ(Channel(rig.Pull(1), 0), std::vector<std::int16_t>{ramp[30]});
}

TEST(SoundBufferPlay, SetCurrentPositionMovesThePlayCursorAligned) {
    // Offsets are rounded down to a whole frame and wrap at the end of the buffer: 83 becomes 80,
    // which is frame 20, and 408 is 8 bytes past the 400-byte lap, which is frame 2.
    struct Case {
        std::size_t offset;
        std::size_t frame;
    };
    // Stereo 16-bit: four bytes a frame, 100 frames.
    for (const Case c : {Case{0, 0}, Case{80, 20}, Case{83, 20}, Case{400 + 8, 2}}) {
        SCOPED_TRACE(c.offset);
        OfflineMixer rig;
        std::vector<std::int16_t> stereo;
        for (const std::int16_t value : Ramp(100)) stereo.insert(stereo.end(), {value, value});
        auto buffer = Make16(rig.Mixer(), stereo, 2);
        buffer->SetCurrentPosition(c.offset);
        std::size_t play = 1;
        buffer->GetCurrentPosition(&play, nullptr);
        EXPECT_EQ(play, c.frame * 4);
        buffer->Play(true);
        EXPECT_EQ(rig.Pull(1)[0], stereo[c.frame * 2]);
    }
}

TEST(SoundBufferControls, OutOfRangeValuesAreRejectedKeepingTheOld) {
    OfflineMixer rig;
    auto buffer = Make16(rig.Mixer(), std::vector<std::int16_t>(44100, 1000));
    struct Case {
        std::uint32_t hz;
        bool accepted;
        std::uint32_t after;
    };
    ASSERT_TRUE(buffer->SetFrequency(22050));
    // The rows run in order on one buffer, so after a refused value the rate is still the one set
    // before. The limits 100 and 100000 are themselves accepted. 0 returns to the rate the buffer
    // was made with, and that row must stay last because the playback check below counts on 44100.
    for (const Case c : {Case{99, false, 22050}, Case{100001, false, 22050}, Case{100, true, 100},
                         Case{100000, true, 100000}, Case{22050, true, 22050}, Case{0, true, 44100}}) {
        SCOPED_TRACE(c.hz);
        EXPECT_EQ(buffer->SetFrequency(c.hz), c.accepted);
        EXPECT_EQ(buffer->Frequency(), c.after);
    }
    // The restored rate is what plays: 100 output frames move 100 frames.
    buffer->Play(true);
    rig.Pull(100);
    std::size_t play = 0;
    buffer->GetCurrentPosition(&play, nullptr);
    EXPECT_EQ(play, 100u * 2);

    ASSERT_TRUE(buffer->SetVolume(-1500));
    // Each value is one step outside its range, which is -10000 to 0 for volume and -10000 to
    // 10000 for pan.
    for (const int volume : {1, -10001}) EXPECT_FALSE(buffer->SetVolume(volume));
    EXPECT_EQ(buffer->Volume(), -1500);
    ASSERT_TRUE(buffer->SetPan(-2500));
    for (const int pan : {10001, -10001}) EXPECT_FALSE(buffer->SetPan(pan));
    EXPECT_EQ(buffer->Pan(), -2500);
}

// ---- Cursors and locking -------------------------------------------------------

TEST(SoundBufferCursor, WriteCursorLeadsThePlayCursorByAtLeastOnePeriod) {
    struct Case {
        std::size_t period;
        int channels;
        std::size_t frames;
        std::uint32_t frequency;
        std::size_t leadFrames;  // one period at the buffer's frequency, rounded up
    };
    // The lead is period * frequency / 44100, rounded up: 1024 * 48000 / 44100 = 1114.6 gives
    // 1115. In the last row that would be 410 frames in a buffer of 40, so the lead stops at 39; a
    // whole lap would put both cursors on the same byte and look like no lead at all.
    for (const Case c : {Case{1024, 1, 22050, 44100, 1024}, Case{512, 1, 22050, 44100, 512},
                         Case{1024, 1, 22050, 22050, 512}, Case{1024, 2, 9000, 48000, 1115},
                         Case{1024, 2, 40, 17615, 39}}) {  // a lap shorter than a period
        SCOPED_TRACE(::testing::Message() << c.period << " " << c.frames << " " << c.frequency);
        OfflineMixer rig(c.period);
        auto buffer = Make16(rig.Mixer(), std::vector<std::int16_t>(c.frames * c.channels, 0), c.channels,
                             44100, BufferKind::Streaming);
        ASSERT_TRUE(buffer->SetFrequency(c.frequency));
        buffer->Play(true);
        const std::size_t align = 2 * static_cast<std::size_t>(c.channels);
        const std::size_t bytes = buffer->Bytes();
        bool wrapped = false;
        std::size_t lastPlay = 0;
        for (std::size_t i = 0; i < 300; ++i) {
            std::size_t play = 0;
            std::size_t write = 0;
            buffer->GetCurrentPosition(&play, &write);
            ASSERT_LT(play, bytes);
            ASSERT_LT(write, bytes);
            EXPECT_EQ(play % align, 0u);
            // Adding `bytes` first keeps the unsigned difference from going below zero once the
            // write cursor has wrapped: with 44100 bytes, play 43000 and write 948 give 2048
            // bytes, or 1024 mono frames.
            const std::size_t lead = (write + bytes - play) % bytes;
            EXPECT_GE(lead, std::min(c.period * c.frequency / 44100, c.frames - 1) * align);
            EXPECT_EQ(lead, c.leadFrames * align);
            wrapped = wrapped || play < lastPlay;
            lastPlay = play;
            // Sizes vary between 1 and 1500 frames, so the cursors are checked after pulls both
            // shorter and longer than a period, and once before the first pull.
            rig.Pull(1 + i * 37 % 1500);
        }
        EXPECT_TRUE(wrapped);
    }
}

TEST(SoundBufferLock, GivesTwoRegionsWhenTheRangeWraps) {
    OfflineMixer rig;
    const auto ramp = Ramp(50);  // 100 bytes
    auto buffer = Make16(rig.Mixer(), ramp);

    LockedRegion region;
    // Bytes 80 to 99 make the first region and bytes 0 to 19 the second; at two bytes a sample
    // they begin at samples 40 and 0.
    ASSERT_TRUE(buffer->Lock(80, 40, region));
    ASSERT_NE(region.first, nullptr);
    ASSERT_NE(region.second, nullptr);
    EXPECT_EQ(region.firstBytes, 20u);
    EXPECT_EQ(region.secondBytes, 20u);
    // A region shows the data already there.
    EXPECT_EQ(static_cast<std::int16_t*>(region.first)[0], ramp[40]);
    EXPECT_EQ(static_cast<std::int16_t*>(region.second)[0], ramp[0]);
    for (int i = 0; i < 10; ++i) {
        static_cast<std::int16_t*>(region.first)[i] = static_cast<std::int16_t>(-1 - i);
        static_cast<std::int16_t*>(region.second)[i] = static_cast<std::int16_t>(-11 - i);
    }
    buffer->Unlock(region);

    std::vector<std::int16_t> expected(ramp);
    for (int i = 0; i < 10; ++i) {
        expected[static_cast<std::size_t>(40 + i)] = static_cast<std::int16_t>(-1 - i);
        expected[static_cast<std::size_t>(i)] = static_cast<std::int16_t>(-11 - i);
    }
    // A one-shot of 50 frames reads each sample once from the start, so the changes to both
    // regions show up at their own index.
    buffer->Play(false);
    EXPECT_EQ(Channel(rig.Pull(50), 0), expected);
}

TEST(SoundBufferLock, RejectsRangesOutsideTheBuffer) {
    struct Case {
        std::size_t offset;
        std::size_t bytes;
        bool ok;
        std::size_t firstBytes;
    };
    OfflineMixer rig;
    auto buffer = rig.Mixer().CreateBuffer(100, 16, 44100, 1, BufferKind::Streaming);
    // The offset must lie inside the 100 bytes and the length must be 1 to 100. One byte at offset
    // 99 is accepted, so a lock need not begin or end on a sample boundary.
    for (const Case c : {Case{0, 100, true, 100}, Case{10, 20, true, 20}, Case{99, 1, true, 1},
                         Case{0, 101, false, 0}, Case{100, 2, false, 0}, Case{0, 0, false, 0}}) {
        SCOPED_TRACE(::testing::Message() << c.offset << "+" << c.bytes);
        // Filled with non-null pointers and 7s, so the checks prove that a refused lock clears the
        // region, and that the second half is cleared when the range does not wrap.
        LockedRegion region{buffer.get(), 7, buffer.get(), 7};
        EXPECT_EQ(buffer->Lock(c.offset, c.bytes, region), c.ok);
        EXPECT_EQ(region.first != nullptr, c.ok);
        EXPECT_EQ(region.firstBytes, c.firstBytes);
        EXPECT_EQ(region.second, nullptr);
        EXPECT_EQ(region.secondBytes, 0u);
        // Runs after refused locks too, so Unlock has to accept an empty region.
        buffer->Unlock(region);
    }
}

// ---- The mixer object ----------------------------------------------------------

TEST(MixerCreateBuffer, RejectsFormatsItCannotPlay) {
    struct Case {
        std::size_t bytes;
        int bits;
        std::uint32_t rate;
        int channels;
        bool made;
    };
    OfflineMixer rig;
    // The size must be a non-zero multiple of the frame size: 3 bytes do not divide into 2-byte
    // frames, nor 6 into 4-byte ones. Rates 99 and 100001 lie just outside the limits, 100 and
    // 100000 on them. The last three rows each hold a single frame.
    for (const Case c :
         {Case{0, 16, 44100, 2, false}, Case{400, 12, 44100, 2, false}, Case{400, 24, 44100, 2, false},
          Case{400, 16, 44100, 0, false}, Case{400, 16, 44100, 3, false}, Case{3, 16, 44100, 1, false},
          Case{6, 16, 44100, 2, false}, Case{400, 16, 99, 2, false}, Case{400, 16, 100001, 2, false},
          Case{4, 16, 100, 2, true}, Case{1, 8, 100000, 1, true}, Case{2, 8, 8000, 2, true}}) {
        SCOPED_TRACE(::testing::Message() << c.bytes << " " << c.bits << " " << c.rate << " " << c.channels);
        auto buffer = rig.Mixer().CreateBuffer(c.bytes, c.bits, c.rate, c.channels, BufferKind::Streaming);
        ASSERT_EQ(buffer != nullptr, c.made);
        if (!buffer) continue;
        EXPECT_EQ(buffer->Bytes(), c.bytes);
        EXPECT_EQ(buffer->BitsPerSample(), c.bits);
        EXPECT_EQ(buffer->Channels(), c.channels);
        EXPECT_EQ(buffer->SamplesPerSecond(), c.rate);
        EXPECT_EQ(buffer->Frequency(), c.rate);
        EXPECT_EQ(buffer->Kind(), BufferKind::Streaming);
        EXPECT_EQ(buffer->Volume(), 0);
        EXPECT_EQ(buffer->Pan(), 0);
        EXPECT_FALSE(buffer->IsPlaying());
    }
}

// Silence in unsigned 8-bit sound is 0x80, so a buffer that was merely zeroed would play as (0 -
// 128) * 256 = -32768. Fresh 8-bit buffers need the midpoint, 16-bit ones zero.
TEST(MixerCreateBuffer, NewBuffersAreSilentInEveryFormat) {
    OfflineMixer rig;
    std::vector<std::unique_ptr<SoundBuffer>> buffers;
    for (const int bits : {8, 16}) {
        for (const int channels : {1, 2}) {
            buffers.push_back(rig.Mixer().CreateBuffer(64, bits, 44100, channels, BufferKind::Static));
            buffers.back()->Play(true);
        }
    }
    const auto out = rig.Pull(100);
    EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](std::int16_t s) { return s == 0; }));
}

TEST(MixerLifetime, DestructorWritesTheReleaseLine) {
    TempFolder folder;
    {
        // Declared before the rig and so destroyed after it: the mixer's destructor still has a
        // log to write to. The file is read once both are gone.
        Log log(folder.Path());
        OfflineMixer rig(1024, &log);
    }
    const std::string text = ReadFile(folder.Path() / "log.txt");
    const std::string line = "* CDSOUNDデストラクタ呼び出しにより、DirectSoundが解放されました。\n";
    // Guards the subtractions below, which on unsigned sizes would wrap to a huge offset if the
    // text were shorter than the line.
    ASSERT_GE(text.size(), line.size());
    EXPECT_EQ(text.substr(text.size() - line.size()), line);
    EXPECT_EQ(text.find(line), text.size() - line.size());  // exactly once
}

// A sink whose Open fails with a known reason, so that the error path of Init can be tested
// without an audio device.
class FailingSink final : public AudioSink {
public:
    bool Open(CDSOUND&, std::string& error) override {
        error = "no device here";
        return false;
    }
    void Close() override {}
    std::size_t PeriodFrames() const override { return 1024; }
};

TEST(MixerLifetime, InitFailureReportsTheSinkReasonAndLogsIt) {
    struct Case {
        std::unique_ptr<AudioSink> sink;
        const char* reason;
    };
    // A plain array is filled in place, whereas a vector would have to copy the unique_ptr out of
    // its initializer list. With a null sink there is no Open to give a reason, so the mixer has
    // to supply its own.
    Case cases[] = {{std::make_unique<FailingSink>(), "no device here"}, {nullptr, "no audio output"}};
    for (Case& c : cases) {
        SCOPED_TRACE(c.reason);
        TempFolder folder;
        Log log(folder.Path());
        CDSOUND mixer(std::move(c.sink), &log);
        EXPECT_FALSE(mixer.Init());
        EXPECT_EQ(mixer.Error(), c.reason);
        // Read while the mixer and the log still exist, so the reason must have reached the file
        // by the time Init returns.
        EXPECT_NE(ReadFile(folder.Path() / "log.txt").find(c.reason), std::string::npos);
    }
}

TEST(MixerLifetime, BufferOutlivingTheMixerStaysSafe) {
    OfflineMixer rig;
    auto buffer = Make16(rig.Mixer(), Ramp(32));
    buffer->Play(true);
    rig.Pull(10);
    // The mixer goes first and takes the sink with it; from here on the buffer has to answer calls
    // with neither of them left.
    rig.Destroy();

    LockedRegion region;
    // 60 + 8 passes the end at 64 bytes, so both regions are set and each memset below gets four
    // bytes.
    ASSERT_TRUE(buffer->Lock(60, 8, region));
    std::memset(region.first, 0, region.firstBytes);
    std::memset(region.second, 0, region.secondBytes);
    buffer->Unlock(region);
    EXPECT_TRUE(buffer->SetFrequency(1000));
    buffer->SetCurrentPosition(4);
    std::size_t play = 0;
    std::size_t write = 0;
    buffer->GetCurrentPosition(&play, &write);
    EXPECT_EQ(play, 4u);
    buffer.reset();
}

// The audio thread mixes while the main thread does everything a player and
// the hardware engine do; ThreadSanitizer checks the locking.
TEST(MixerThreads, MixingRacesNothingTheMainThreadDoes) {
    OfflineMixer rig(256);
    std::vector<std::unique_ptr<SoundBuffer>> buffers;
    for (int i = 0; i < 4; ++i) {
        // The buffers alternate between mono and stereo; 4400 bytes is a whole number of frames
        // for both.
        buffers.push_back(rig.Mixer().CreateBuffer(4400, 16, 44100, 1 + i % 2, BufferKind::Streaming));
        ASSERT_NE(buffers.back(), nullptr);
    }
    buffers.push_back(Make16(rig.Mixer(), Ramp(40), 2));

    std::atomic<bool> stop{false};
    std::atomic<long> pulls{0};
    // The thread shares only the rig and the two atomics with the main thread; the output array is
    // its own.
    std::thread audio([&] {
        std::vector<std::int16_t> out(2 * 256);
        do {
            rig.Sink().Pull(out.data(), 256);
            ++pulls;
            // A device takes a period now and then; pulling back to back
            // would starve the main thread of the mutex.
            std::this_thread::sleep_for(std::chrono::microseconds(50));
        } while (!stop);
    });

    while (pulls == 0) std::this_thread::yield();  // overlap from the first iteration

    // The fixed seed gives the same series of numbers on each run, so what varies is the timing of
    // the threads.
    std::uint32_t seed = 12345;
    auto next = [&seed](std::uint32_t range) {
        seed = seed * 1664525u + 1013904223u;
        // The low bits of such a generator repeat after a few steps, so they are shifted away
        // before the modulo.
        return (seed >> 8) % range;
    };
    for (int i = 0; i < 20000; ++i) {
        SoundBuffer& buffer = *buffers[next(static_cast<std::uint32_t>(buffers.size()))];
        switch (next(9)) {
            case 0: {
                LockedRegion region;
                // The last buffer made above has only 80 bytes, so longer ranges are refused there
                // and the block is skipped.
                if (buffer.Lock(next(static_cast<std::uint32_t>(buffer.Bytes())), 1 + next(400), region)) {
                    std::memset(region.first, static_cast<int>(next(256)), region.firstBytes);
                    if (region.second) std::memset(region.second, 0x11, region.secondBytes);
                    buffer.Unlock(region);
                }
                break;
            }
            case 1:
                buffer.Play(next(2) == 0);
                break;
            case 2:
                buffer.Stop();
                break;
            case 3:
                // Reaches 119999, so refused rates are tried along with valid ones, and so is 0,
                // which restores the original rate.
                buffer.SetFrequency(next(120000));
                break;
            case 4:
                buffer.SetVolume(-static_cast<int>(next(10001)));
                break;
            case 5:
                buffer.SetPan(static_cast<int>(next(20001)) - 10000);
                break;
            case 6:
                buffer.SetCurrentPosition(next(static_cast<std::uint32_t>(buffer.Bytes())));
                break;
            case 7: {
                std::size_t play = 0;
                std::size_t write = 0;
                buffer.GetCurrentPosition(&play, &write);
                // EXPECT and not ASSERT: an ASSERT would return while the audio thread is still
                // joinable, and destroying such a std::thread ends the program.
                EXPECT_LT(play, buffer.Bytes());
                EXPECT_LT(write, buffer.Bytes());
                break;
            }
            default:  // a device replaced while the stream plays
                // The new buffer is made before the assignment destroys the old one, so both exist
                // for a moment while the audio thread pulls. `buffer` may refer to the destroyed
                // one afterwards, so it must not be used again in this pass.
                buffers[0] = rig.Mixer().CreateBuffer(800, 8, 22050, 2, BufferKind::Static);
                buffers[0]->Play(true);
                break;
        }
    }
    // The thread uses the rig and the atomics by reference, so it has to be joined before they go
    // out of scope.
    stop = true;
    audio.join();
    EXPECT_GT(pulls.load(), 0);
}

}  // namespace
