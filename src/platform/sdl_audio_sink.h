#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "output/audio_sink.h"

// The sound device through SDL2's audio subsystem (SDL_AUDIODRIVER chooses
// the driver: `dummy` and `disk` run without a sound card). SDL's callback
// thread mixes. libSDL2 is loaded by the first Open, so a program that never
// plays never loads it.
class SdlAudioSink final : public AudioSink {
public:
    // A power of two: SDL's dummy driver paces correctly only with one.
    explicit SdlAudioSink(std::uint16_t periodFrames = 1024);
    ~SdlAudioSink() override;
    SdlAudioSink(const SdlAudioSink&) = delete;
    SdlAudioSink& operator=(const SdlAudioSink&) = delete;

    bool Open(CDSOUND& mixer, std::string& error) override;
    void Close() override;
    // The requested period until Open, then the one SDL granted.
    std::size_t PeriodFrames() const override { return periodFrames_; }

private:
    struct Sdl;

    static void Callback(void* self, std::uint8_t* stream, int bytes);

    std::unique_ptr<Sdl> sdl_;  // the library's functions once loaded
    std::size_t periodFrames_;
    CDSOUND* mixer_ = nullptr;
    std::uint32_t device_ = 0;  // an SDL_AudioDeviceID; 0 while closed
};
