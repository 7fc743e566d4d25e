#pragma once

#include <memory>
#include <string>

#include "base/clock.h"
#include "base/log.h"
#include "core/nsf.h"
#include "output/dsound.h"

// A player for command-line use: the real clock, the log in the settings
// folder, and settings that are read but never written back. With sound it
// also opens the audio device through the mixer.
struct CliPlayer {
    enum class Output { None, Device };

    explicit CliPlayer(Output output = Output::None);

    bool Ready() const { return player != nullptr; }
    const std::string& Error() const { return error; }

    SteadyClock clock;
    Log log;
    std::unique_ptr<CDSOUND> sound;
    std::unique_ptr<CNSF> player;
    std::string error;
};

// "demo" names the bundled demo tune when no such file exists.
std::string ResolveDemo(const std::string& path);
