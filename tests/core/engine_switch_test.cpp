#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/clock.h"
#include "base/log.h"
#include "core/nsf.h"
#include "output/dsound.h"
#include "output/offline_sink.h"
#include "session/recording.h"
#include "sound/apu.h"
#include "sound/apu_hw.h"
#include "support/test_support.h"

namespace {

// A live mixer whose output a thread of its own pulls, as the audio
// device's callback would, noting the loudest sample while asked to.
class MixingThread {
public:
    explicit MixingThread(OfflineSink& sink) : thread_([this, &sink] { Run(sink); }) {}
    ~MixingThread() {
        stop_ = true;
        thread_.join();
    }
    MixingThread(const MixingThread&) = delete;
    MixingThread& operator=(const MixingThread&) = delete;

    void StartMeasuring() {
        peak_ = 0;
        measuring_ = true;
    }
    int StopMeasuring() {
        measuring_ = false;
        return peak_;
    }
    // Waits until about one emulated frame's worth of output (768 frames) has been mixed.
    void WaitForAFrame() {
        const int target = pulls_ + 3;
        while (pulls_ < target) std::this_thread::yield();
    }

private:
    void Run(OfflineSink& sink) {
        std::vector<std::int16_t> frames(2 * 256);
        while (!stop_) {
            sink.Pull(frames.data(), 256);
            ++pulls_;
            if (measuring_) {
                for (std::int16_t v : frames) peak_ = std::max(peak_.load(), std::abs(static_cast<int>(v)));
            }
            // A device takes a period every few milliseconds; spinning would only starve the player.
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    std::atomic<bool> stop_{false};
    std::atomic<bool> measuring_{false};
    std::atomic<int> peak_{0};
    std::atomic<int> pulls_{0};
    std::thread thread_;
};

TEST(EngineSwitch, HundredSwitchesWhilePlayingLeaveTheLastEngineSounding) {
    TempDir home;
    FakeClock clock{1000};
    Log log{home.Path()};
    auto owned = std::make_unique<OfflineSink>(512);
    OfflineSink& sink = *owned;
    CDSOUND mixer(std::move(owned), nullptr);
    ASSERT_TRUE(mixer.Init());
    PlayerServices services{clock, log, home.Path(), &mixer};
    services.ownsSettings = false;
    CNSF player(std::move(services));
    ASSERT_TRUE(player.Load(std::string(SORVEL_DEMO_DIR) + "/demo.nsf"));
    MixingThread mixing(sink);

    const auto runFrames = [&](int count) {
        for (int i = 0; i < count; ++i) {
            player.RunFrame();
            mixing.WaitForAFrame();
        }
    };
    for (int i = 0; i < 100; ++i) {
        player.CreateDevices(i % 2 == 0 ? 0 : 2);
        runFrames(3);
    }
    EXPECT_NE(dynamic_cast<CAPUHW*>(player.DeviceA()), nullptr);
    mixing.StartMeasuring();
    runFrames(60);
    EXPECT_GT(mixing.StopMeasuring(), 1000) << "hardware";

    player.CreateDevices(0);
    EXPECT_NE(dynamic_cast<CAPU*>(player.DeviceA()), nullptr);
    mixing.StartMeasuring();
    runFrames(60);
    EXPECT_GT(mixing.StopMeasuring(), 1000) << "software";
}

// A change of output quality keeps the song and so every channel switch,
// not only the six an engine switch keeps: the VRC6's sawtooth (7) stays off.
TEST(EngineSwitch, AQualityChangeKeepsEveryChannelSwitch) {
    TempDir home;
    FakeClock clock{1000};
    Log log{home.Path()};
    const auto record = [&](bool switchOffFirst, const std::string& name) {
        CNSF player(PlayerServices{clock, log, home.Path()});
        EXPECT_TRUE(player.Load(std::string(SORVEL_DEMO_DIR) + "/vrc6.nsf"));
        if (switchOffFirst) player.SetChannelEnabled(7, false);
        player.SetOutputQuality(1, 0);
        if (!switchOffFirst) player.SetChannelEnabled(7, false);
        EXPECT_FALSE(player.ChannelEnabled(7));
        EXPECT_TRUE(RecordWav(player, {(home / name).string(), 2}).ok);
        return ReadBytes(home / name);
    };
    const auto switchedOffBefore = record(true, "before.wav");
    EXPECT_TRUE(switchedOffBefore == record(false, "after.wav"));
}

}  // namespace
