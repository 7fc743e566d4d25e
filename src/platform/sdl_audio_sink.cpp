/*
 * Plays a mixer's output through SDL2, whose functions are looked up at run time. Open loads the
 * library once, starts the audio subsystem and opens a device, and from then on SDL's thread calls
 * Callback, which has the mixer fill each buffer. The mixer is borrowed, so it must outlive the
 * open device. Close undoes Open and keeps the loaded library for the next one.
 */
#include "platform/sdl_audio_sink.h"

#include <SDL.h>

#include "output/dsound.h"
#include "platform/shared_library.h"

// The functions of libSDL2 that the sink calls.
struct SdlAudioSink::Sdl {
    std::unique_ptr<SharedLibrary> library;
    decltype(&SDL_SetHint) SetHint = nullptr;
    decltype(&SDL_InitSubSystem) InitSubSystem = nullptr;
    decltype(&SDL_QuitSubSystem) QuitSubSystem = nullptr;
    decltype(&SDL_GetError) GetError = nullptr;
    decltype(&SDL_OpenAudioDevice) OpenAudioDevice = nullptr;
    decltype(&SDL_PauseAudioDevice) PauseAudioDevice = nullptr;
    decltype(&SDL_CloseAudioDevice) CloseAudioDevice = nullptr;

    // The chain of Bind calls stops at the first missing function, whose reason stays in `error`.
    // The partly filled table is then dropped, so a caller never holds one with null entries.
    static std::unique_ptr<Sdl> Load(std::string& error) {
        auto sdl = std::make_unique<Sdl>();
        sdl->library = SharedLibrary::Open("libSDL2-2.0.so.0", error);
        if (!sdl->library) return nullptr;
        const SharedLibrary& l = *sdl->library;
        const bool all = l.Bind(sdl->SetHint, "SDL_SetHint", error) &&
                         l.Bind(sdl->InitSubSystem, "SDL_InitSubSystem", error) &&
                         l.Bind(sdl->QuitSubSystem, "SDL_QuitSubSystem", error) &&
                         l.Bind(sdl->GetError, "SDL_GetError", error) &&
                         l.Bind(sdl->OpenAudioDevice, "SDL_OpenAudioDevice", error) &&
                         l.Bind(sdl->PauseAudioDevice, "SDL_PauseAudioDevice", error) &&
                         l.Bind(sdl->CloseAudioDevice, "SDL_CloseAudioDevice", error);
        return all ? std::move(sdl) : nullptr;
    }
};

SdlAudioSink::SdlAudioSink(std::uint16_t periodFrames) : periodFrames_(periodFrames) {}

SdlAudioSink::~SdlAudioSink() {
    Close();
}

bool SdlAudioSink::Open(CDSOUND& mixer, std::string& error) {
    // A second Open changes nothing: the device keeps the mixer it was first given.
    if (device_ != 0) return true;
    if (!sdl_) {
        std::string why;
        sdl_ = Sdl::Load(why);
        if (!sdl_) {
            error = "SDL2 could not be loaded: " + why;
            return false;
        }
    }
    // Without this hint SDL installs its own SIGINT handler and Ctrl-C no
    // longer ends the program.
    sdl_->SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // SDL counts these starts, so each one that succeeds is matched by one QuitSubSystem, either
    // in the failure path below or in Close.
    if (sdl_->InitSubSystem(SDL_INIT_AUDIO) != 0) {
        error = sdl_->GetError();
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
    device_ = sdl_->OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (device_ == 0) {
        error = sdl_->GetError();
        if (error.empty()) error = "SDL could not open the audio device";
        mixer_ = nullptr;
        sdl_->QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    // After a Close, the next Open asks for this granted period, not the one given to the
    // constructor.
    periodFrames_ = have.samples;
    // SDL opens devices paused. The callback can run from here on, so mixer_ must be set by now.
    sdl_->PauseAudioDevice(device_, 0);
    return true;
}

void SdlAudioSink::Close() {
    // Makes a repeated Close harmless, such as the destructor's after an explicit one.
    if (device_ == 0) return;
    sdl_->CloseAudioDevice(device_);  // waits for a running callback
    device_ = 0;
    mixer_ = nullptr;
    sdl_->QuitSubSystem(SDL_INIT_AUDIO);
}

void SdlAudioSink::Callback(void* self, std::uint8_t* stream, int bytes) {
    auto* sink = static_cast<SdlAudioSink*>(self);
    // A frame is one sample for each channel: with two channels it takes 4 bytes, so 4096 bytes
    // are 1024 frames.
    const auto frames = static_cast<std::size_t>(bytes) / (sizeof(std::int16_t) * kOutputChannels);
    sink->mixer_->Mix(reinterpret_cast<std::int16_t*>(stream), frames);
}
