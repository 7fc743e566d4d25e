#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "core/song_ctrl.h"
#include "support/test_support.h"

// A player that remembers what the playlist asked of it. A file loads when it
// begins with "NESM" and is taken as a broken NSFe file when it begins with
// "NSFE"; what it held is kept, since extracted files vanish.
class FakeSongCtrl final : public CSONGCTRL {
public:
    struct LoadCall {
        std::string path;
        std::string content;
    };

    bool Load(const std::string& path) override {
        const std::string content = ReadText(path);
        loads.push_back({path, content});
        if (content.rfind("NESM", 0) != 0) {
            failure = content.rfind("NSFE", 0) == 0 ? LoadFailure::Malformed : LoadFailure::NotNsf;
            return false;
        }
        failure = LoadFailure::None;
        loaded = true;
        song = 1;
        return true;
    }
    int StartSong(int number) override {
        starts.push_back(number);
        if (!loaded) return 0;
        song = std::clamp(number, 1, songCount);
        return song;
    }
    int GetSong() const override { return loaded ? song : 0; }
    void SetVolume(int level) override { volumes.push_back(level); }
    const NsfMetadata& Metadata() const override { return metadata; }
    LoadFailure LastLoadFailure() const override { return failure; }

    int songCount = 10;
    NsfMetadata metadata;
    LoadFailure failure = LoadFailure::None;
    bool loaded = false;
    int song = 0;
    std::vector<LoadCall> loads;
    std::vector<int> starts;
    std::vector<int> volumes;
};

// The content FakeSongCtrl accepts, marked with a name to tell files apart.
inline std::string FakeNsf(const std::string& mark) {
    return "NESM\x1A" + mark;
}
