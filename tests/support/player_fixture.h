#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "base/clock.h"
#include "base/log.h"
#include "core/nsf.h"
#include "support/test_support.h"

// A player in a settings folder of its own that it neither adopts nor
// writes, with a fake clock: for tests that drive one or more players by hand.
struct StandalonePlayer {
    StandalonePlayer() {
        PlayerServices services{clock, log, home.Path()};
        services.ownsSettings = false;
        nsf = std::make_unique<CNSF>(std::move(services));
    }
    TempDir home;
    FakeClock clock{1000};
    Log log{home.Path()};
    std::unique_ptr<CNSF> nsf;
};

// A fresh player in its own settings folder, with a fake clock. With
// `recordDevices` the factory hands out RecordingDevices that the test can
// inspect; with `sound` the player streams into that mixer.
class PlayerTest : public ::testing::Test {
protected:
    void MakePlayer(bool recordDevices = false, CDSOUND* sound = nullptr) {
        player.reset();
        PlayerServices services{clock, log, home.Path(), sound};
        if (recordDevices) {
            services.makeDevices = [this](int engine, std::uint8_t chipFlags, const DeviceContext&) {
                lastEngine = engine;
                lastChipFlags = chipFlags;
                auto a = std::make_unique<RecordingDevice>();
                auto b = std::make_unique<RecordingDevice>();
                deviceA = a.get();
                deviceB = b.get();
                return DevicePair{std::move(a), std::move(b)};
            };
        }
        player = std::make_unique<CNSF>(std::move(services));
    }
    void SetUp() override { MakePlayer(); }
    void TearDown() override { player.reset(); }

    std::uint8_t Ram(std::uint16_t address) const { return player->Memory()[address]; }
    std::string LogText() const { return ReadText(home / "log.txt"); }

    TempDir home;
    FakeClock clock{1000};
    Log log{home.Path()};
    std::unique_ptr<CNSF> player;
    RecordingDevice* deviceA = nullptr;
    RecordingDevice* deviceB = nullptr;
    int lastEngine = -1;
    int lastChipFlags = -1;
};
