#pragma once

#include <filesystem>
#include <memory>
#include <string>

class ArchiveExtractor;
class AudioSink;
class CDSOUND;
class CNSF;
class CPLAYLIST;
class Clock;
class Log;

// The program-wide objects: the mixer, the player and the playlist, made in
// that order and removed in the reverse order.
class Session {
public:
    Session(Clock& clock, Log& log, std::filesystem::path settingsFolder);
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // Opens the mixer on `sink`, then makes the player (which reads the
    // settings and starts the stream) and the playlist. False, with the
    // reason in Error(), when the mixer cannot open.
    bool Startup(std::unique_ptr<AudioSink> sink);
    // Playlist, then player (which saves the settings), then mixer.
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
    std::unique_ptr<ArchiveExtractor> archives_;
    std::unique_ptr<CDSOUND> sound_;
    std::unique_ptr<CNSF> player_;
    std::unique_ptr<CPLAYLIST> playlist_;
    std::string error_;
};
