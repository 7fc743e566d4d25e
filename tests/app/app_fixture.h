#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/key_filter.h"
#include "app/main_window.h"
#include "base/clock.h"
#include "base/log.h"
#include "core/nsf.h"
#include "output/offline_sink.h"
#include "platform/libarchive_extractor.h"
#include "playlist/playlist.h"
#include "session/session.h"
#include "support/test_support.h"

inline std::string DemoPath() {
    return std::string(SORVEL_DEMO_DIR) + "/demo.nsf";
}

// The program's objects over an offline sink and a fake clock in a fresh
// settings folder, with the main window and the accelerators.
class AppTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(
            session.Startup(std::make_unique<OfflineSink>(), std::make_unique<LibArchiveExtractor>()));
        window = std::make_unique<MainWindow>(session);
        keys = std::make_unique<KeyFilter>(
            window.get(), [this](int command) { window->RunCommand(command); },
            [this](bool held) {
                fastPlays.push_back(held);
                player().SetFastPlay(held);
            });
        qApp->installEventFilter(keys.get());
        window->show();
    }
    void TearDown() override {
        qApp->removeEventFilter(keys.get());
        window.reset();
        session.Shutdown();
        // Opening a file moves the working directory; the next test starts afresh.
        std::filesystem::current_path(startFolder);
    }

    CNSF& player() { return *session.Player(); }
    CPLAYLIST& playlist() { return *session.Playlist(); }

    std::filesystem::path startFolder = std::filesystem::current_path();
    TempDir home;
    FakeClock clock{1000};
    Log log{home.Path()};
    Session session{clock, log, home.Path()};
    std::unique_ptr<MainWindow> window;
    std::unique_ptr<KeyFilter> keys;
    std::vector<bool> fastPlays;  // what the filter told the player
};
