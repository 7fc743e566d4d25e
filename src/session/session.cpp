/*
 * Makes the parts a program runs on from the mixer up to the playlist, lending each one plain
 * pointers or references to those made before it, and takes them down from the other end so that
 * no pointer outlives its target.
 */
#include "session/session.h"

#include "core/nsf.h"
#include "output/dsound.h"
#include "playlist/playlist.h"

Session::Session(Clock& clock, Log& log, std::filesystem::path settingsFolder, SettingsUse settings)
    : clock_(clock), log_(log), settingsFolder_(std::move(settingsFolder)), settings_(settings) {}

Session::~Session() {
    Shutdown();
}

bool Session::Startup(std::unique_ptr<AudioSink> sink, std::unique_ptr<ArchiveExtractor> archives,
                      std::unique_ptr<MidiPortProvider> midi) {
    // A second Startup begins from nothing; otherwise replacing sound_ would pull the mixer from
    // under a living player.
    Shutdown();
    error_.clear();
    if (sink) {
        sound_ = std::make_unique<CDSOUND>(std::move(sink), &log_);
        if (!sound_->Init()) {
            error_ = sound_->Error();
            sound_.reset();
            return false;
        }
    }
    midi_ = std::move(midi);
    PlayerServices services{clock_, log_, settingsFolder_, sound_.get()};
    services.midiPorts = midi_.get();
    services.ownsSettings = settings_ == SettingsUse::Own;
    player_ = std::make_unique<CNSF>(std::move(services));
    archives_ = std::move(archives);
    playlist_ = std::make_unique<CPLAYLIST>(*player_, clock_, &log_, archives_.get());
    return true;
}

void Session::Shutdown() {
    playlist_.reset();
    archives_.reset();
    player_.reset();
    midi_.reset();
    sound_.reset();
}
