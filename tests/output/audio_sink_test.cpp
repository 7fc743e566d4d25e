#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "output/dsound.h"
#include "output/offline_sink.h"
#include "output/sdl_audio_sink.h"
#include "output/sound_buffer.h"

namespace {

// Sets an environment variable for one test and puts the old value back.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : name_(name) {
        if (const char* old = getenv(name)) old_ = old;
        setenv(name, value, 1);
    }
    ~ScopedEnv() {
        if (old_) {
            setenv(name_.c_str(), old_->c_str(), 1);
        } else {
            unsetenv(name_.c_str());
        }
    }

private:
    std::string name_;
    std::optional<std::string> old_;
};

TEST(SinkSdl, DummyDriverOpensAndItsCallbackMixes) {
    ScopedEnv driver("SDL_AUDIODRIVER", "dummy");
    CDSOUND mixer(std::make_unique<SdlAudioSink>(1024), nullptr);
    ASSERT_TRUE(mixer.Init()) << mixer.Error();

    auto buffer = mixer.CreateBuffer(44100 * 2, 16, 44100, 1, BufferKind::Streaming);
    ASSERT_NE(buffer, nullptr);
    buffer->Play(true);
    // Only the callback moves the play cursor; wait for it, but not forever.
    std::size_t play = 0;
    std::size_t write = 0;
    for (int i = 0; i < 1000 && play == 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        buffer->GetCurrentPosition(&play, &write);
    }
    EXPECT_GT(play, 0u);
    EXPECT_EQ((write + buffer->Bytes() - play) % buffer->Bytes(), 1024u * 2);
    buffer.reset();
}

TEST(SinkSdl, UnknownDriverFailsInitWithSdlsReason) {
    ScopedEnv driver("SDL_AUDIODRIVER", "nonexistent");
    CDSOUND mixer(std::make_unique<SdlAudioSink>(), nullptr);
    EXPECT_FALSE(mixer.Init());
    EXPECT_FALSE(mixer.Error().empty());
}

TEST(SinkOffline, PullsTheMixerOnlyWhileOpen) {
    auto owned = std::make_unique<OfflineSink>(512);
    OfflineSink& sink = *owned;
    EXPECT_EQ(sink.PeriodFrames(), 512u);
    CDSOUND mixer(std::move(owned), nullptr);
    auto buffer = mixer.CreateBuffer(8, 16, 44100, 2, BufferKind::Static);
    LockedRegion region;
    ASSERT_TRUE(buffer->Lock(0, 8, region));
    std::fill_n(static_cast<std::int16_t*>(region.first), 4, std::int16_t{-700});
    buffer->Unlock(region);
    buffer->Play(true);

    std::vector<std::int16_t> out(2 * 16, 1);
    sink.Pull(out.data(), 16);  // not opened yet: silence
    EXPECT_EQ(std::count(out.begin(), out.end(), 0), 32);
    ASSERT_TRUE(mixer.Init());
    sink.Pull(out.data(), 16);
    EXPECT_EQ(std::count(out.begin(), out.end(), -700), 32);
    sink.Close();
    sink.Pull(out.data(), 16);
    EXPECT_EQ(std::count(out.begin(), out.end(), 0), 32);
    buffer.reset();
}

}  // namespace
