#include "platform/sdl_audio_sink.h"

#include <SDL.h>

#include "output/dsound.h"

SdlAudioSink::SdlAudioSink(std::uint16_t periodFrames) : periodFrames_(periodFrames) {}

SdlAudioSink::~SdlAudioSink() {
    Close();
}

bool SdlAudioSink::Open(CDSOUND& mixer, std::string& error) {
    if (device_ != 0) return true;
    // Without this hint SDL installs its own SIGINT handler and Ctrl-C no
    // longer ends the program.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        error = SDL_GetError();
        if (error.empty()) error = "SDL audio could not be initialised";
        return false;
    }
    SDL_AudioSpec want{};
    want.freq = static_cast<int>(kOutputRate);
    want.format = AUDIO_S16SYS;
    want.channels = static_cast<Uint8>(kOutputChannels);
    want.samples = static_cast<Uint16>(periodFrames_);
    want.callback = &SdlAudioSink::Callback;
    want.userdata = this;
    SDL_AudioSpec have{};
    // No changes allowed: SDL converts to the device's format for us.
    mixer_ = &mixer;
    device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (device_ == 0) {
        error = SDL_GetError();
        if (error.empty()) error = "SDL could not open the audio device";
        mixer_ = nullptr;
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    periodFrames_ = have.samples;
    SDL_PauseAudioDevice(device_, 0);
    return true;
}

void SdlAudioSink::Close() {
    if (device_ == 0) return;
    SDL_CloseAudioDevice(device_);  // waits for a running callback
    device_ = 0;
    mixer_ = nullptr;
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

void SdlAudioSink::Callback(void* self, std::uint8_t* stream, int bytes) {
    auto* sink = static_cast<SdlAudioSink*>(self);
    const auto frames = static_cast<std::size_t>(bytes) / (sizeof(std::int16_t) * kOutputChannels);
    sink->mixer_->Mix(reinterpret_cast<std::int16_t*>(stream), frames);
}
