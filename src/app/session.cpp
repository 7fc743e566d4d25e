/*
 * Wires the program's long-lived objects together, handing each new one the objects it depends on.
 * Startup either completes or leaves the reason in error_.
 */
#include "app/session.h"

#include "core/nsf.h"
#include "output/audio_sink.h"
#include "output/dsound.h"
#include "platform/libarchive_extractor.h"
#include "playlist/playlist.h"

Session::Session(Clock& clock, Log& log, std::filesystem::path settingsFolder)
    : clock_(clock),
      log_(log),
      settingsFolder_(std::move(settingsFolder)),
      archives_(std::make_unique<LibArchiveExtractor>()) {}

Session::~Session() {
    Shutdown();
}

bool Session::Startup(std::unique_ptr<AudioSink> sink) {
    sound_ = std::make_unique<CDSOUND>(std::move(sink), &log_);
    if (!sound_->Init()) {
        // The message is copied out before the mixer that holds it is destroyed; player and
        // playlist are not made.
        error_ = sound_->Error();
        sound_.reset();
        return false;
    }
    player_ = std::make_unique<CNSF>(PlayerServices{clock_, log_, settingsFolder_, sound_.get()});
    playlist_ = std::make_unique<CPLAYLIST>(*player_, clock_, &log_, archives_.get());
    return true;
}

// Resetting an empty pointer does nothing, so this may run after a failed Startup and again from
// the destructor.
void Session::Shutdown() {
    playlist_.reset();
    player_.reset();
    sound_.reset();
}
