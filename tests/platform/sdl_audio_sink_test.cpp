/*
 * Runs the mixer on a real SDL audio sink, with the driver chosen through an environment variable,
 * so no sound card is needed. One test waits for SDL's callback to move the play cursor, the other
 * asks for a driver that does not exist.
 */
#include "platform/sdl_audio_sink.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "output/dsound.h"
#include "output/sound_buffer.h"

namespace {

// Sets an environment variable for one test and puts the old value back.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : name_(name) {
        // Copied into a string at once, because setenv may invalidate the pointer. An unset
        // variable leaves `old_` empty, so the destructor can tell it from one set to an empty
        // text.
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
    // Declared before the mixer and so destroyed after it: the variable holds for the mixer's
    // whole life.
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
    // The write cursor leads by one block of 1024 frames of 2 bytes. Adding the buffer's 88200
    // bytes first keeps the unsigned difference from wrapping: with play at 87000 and write at 848
    // it is still 2048.
    EXPECT_EQ((write + buffer->Bytes() - play) % buffer->Bytes(), 1024u * 2);
    buffer.reset();
}

TEST(SinkSdl, UnknownDriverFailsInitWithSdlsReason) {
    ScopedEnv driver("SDL_AUDIODRIVER", "nonexistent");
    CDSOUND mixer(std::make_unique<SdlAudioSink>(), nullptr);
    EXPECT_FALSE(mixer.Init());
    EXPECT_FALSE(mixer.Error().empty());
}

}  // namespace
