#pragma once

#include <memory>

#include "core/clock.h"
#include "core/log.h"
#include "core/nsf.h"

// A player for command-line use: the real clock, the log in the settings
// folder, and settings that are read but never written back.
struct CliPlayer {
    CliPlayer();

    SteadyClock clock;
    Log log;
    std::unique_ptr<CNSF> player;
};
