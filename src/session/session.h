#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "output/audio_sink.h"
#include "output/midi_port.h"
#include "playlist/archive_extractor.h"

class CDSOUND;
class CNSF;
class CPLAYLIST;
class Clock;
class Log;

// How a program treats sorvel.ini: the desktop program owns it (moves to
// CURRENT_PATH at start, writes the settings back at exit); the command line
// only reads it, so a run neither moves nor records the user.
enum class SettingsUse { Own, ReadOnly };

// The objects both programs are made of: the mixer, the MIDI ports, the
// player and the playlist, made in that order and removed in the reverse order.
class Session {
public:
    Session(Clock& clock, Log& log, std::filesystem::path settingsFolder,
            SettingsUse settings = SettingsUse::Own);
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // Opens the mixer on `sink`, then makes the player (which reads the
    // settings and starts the stream) and the playlist, which opens archives
    // through `archives`. Without a sink there is no mixer: frames run and
    // nothing is streamed (rendering needs no sound device). The MIDI engine
    // plays through `midi` (none: silently). False, with the reason in
    // Error(), when the mixer cannot open.
    bool Startup(std::unique_ptr<AudioSink> sink, std::unique_ptr<ArchiveExtractor> archives,
                 std::unique_ptr<MidiPortProvider> midi = nullptr);
    // Playlist, then player (which saves owned settings), then mixer.
    void Shutdown();

    CNSF* Player() const { return player_.get(); }
    CPLAYLIST* Playlist() const { return playlist_.get(); }
    CDSOUND* Sound() const { return sound_.get(); }
    Clock& GetClock() const { return clock_; }
    const std::string& Error() const { return error_; }

private:
    Clock& clock_;
    Log& log_;
    std::filesystem::path settingsFolder_;
    SettingsUse settings_;
    std::unique_ptr<ArchiveExtractor> archives_;
    std::unique_ptr<CDSOUND> sound_;
    std::unique_ptr<MidiPortProvider> midi_;
    std::unique_ptr<CNSF> player_;
    std::unique_ptr<CPLAYLIST> playlist_;
    std::string error_;
};
