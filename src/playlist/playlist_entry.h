#pragma once

#include <cstddef>
#include <string>
#include <utility>

// One thing to play: a file (or archive) path as the list gives it, the song
// in it and how long to play, loop and fade, in milliseconds.
struct PlaylistEntry {
    // Defaults of list entries.
    static constexpr int kListTime = 300000;
    static constexpr int kListFade = 5000;
    // Defaults of a single file, where the entry steps between the file's songs.
    static constexpr int kSingleTime = 180000;
    static constexpr int kSingleFade = 5000;
    // Longest fields kept, in bytes, as the list format allows.
    static constexpr std::size_t kMaxTitle = 255;
    static constexpr std::size_t kMaxType = 15;

    std::string title;
    std::string path;          // absolute, or relative to the list's folder; "\" or "/"
    std::string type = "NSF";  // the member extension looked for when `path` is an archive
    int song = 1;              // 1-based, handed to StartSong
    int time = kListTime;
    int loop = 0;
    int fade = kListFade;

    static PlaylistEntry SingleFile(std::string path) {
        PlaylistEntry e;
        e.path = std::move(path);
        e.song = 0;
        e.time = kSingleTime;
        e.fade = kSingleFade;
        return e;
    }
    friend bool operator==(const PlaylistEntry&, const PlaylistEntry&) = default;
};
