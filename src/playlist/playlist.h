#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "playlist/open_error.h"
#include "playlist/playlist_entry.h"

class ArchiveExtractor;
class CSONGCTRL;
class Clock;
class Log;

// Decides what the player plays: a single NSF file (stepping between its
// songs), an archive (its first NSF member, played as a single file), an
// .m3u/.pls list or a folder's NSF files in name order (stepping between
// entries). Each song or entry plays for its
// time, then its loop time, then fades out over its fade time, and the next
// one starts; the last one starts again, for ever. A single file's songs take
// their own lengths and fades from the file where it gives them, and the next
// song is the next in the file's play order when it has one.
class CPLAYLIST {
public:
    enum class State { Idle, Playing, Looping, Fading };

    // `log`, when given, receives the archive extractor's complaints. Without
    // `archives` an archive is handed to the player as it is (which refuses it).
    CPLAYLIST(CSONGCTRL& songCtrl, Clock& clock, Log* log = nullptr, ArchiveExtractor* archives = nullptr);
    virtual ~CPLAYLIST() = default;
    CPLAYLIST(const CPLAYLIST&) = delete;
    CPLAYLIST& operator=(const CPLAYLIST&) = delete;

    // Opens a file, archive, list or folder and starts playing it. A single
    // file or archive: whether it loaded. A list: whether the list file could
    // be read. A folder: whether it holds an NSF file (see ReadFolderList).
    // On failure nothing changes (what plays, the entries, the index, the
    // timing) and LastOpenError() says why.
    bool Open(const std::string& path);
    OpenError LastOpenError() const { return openError_; }
    // The details of the last failure, for the user: what the archive
    // extractor said (a bad CRC, an oversized member, ...) or why the list
    // could not be read; empty when there are none.
    const std::vector<std::string>& LastOpenDetails() const { return openDetails_; }
    // Why the current list entry did not load; None when it did (and for a
    // single file).
    OpenError CurrentEntryError() const { return entryError_; }
    // Plays entry (list) or song (single file) `number`, kept within range;
    // returns the new current index.
    int GoTo(int number);
    // The song-step commands: one step (+1 or -1) goes to the next or
    // previous song of a single file's play order, when it has one; other
    // steps, and every step in a list, go by number. Returns the new index.
    int Step(int by);
    // One step of the timing; the main loop calls it after every frame.
    void Idle();
    // 0: ms played of the current song or entry; 1: ms left until the
    // advance; any other mode: 0.
    int Elapsed(int mode) const;

    // 1-based entry (list) or song (single file); 0 before anything plays.
    int CurrentIndex() const { return currentIndex_; }
    State GetState() const { return state_; }
    bool Loaded() const { return loaded_; }
    bool IsList() const { return isList_; }
    const std::vector<PlaylistEntry>& Entries() const { return entries_; }
    const PlaylistEntry& Current() const { return current_; }
    // The file the current song comes from: the opened file or archive, or
    // the current entry's file; empty before anything is opened.
    std::filesystem::path CurrentFile() const;
    // The folder relative entry paths are taken from: the list's own, or the
    // opened folder.
    const std::filesystem::path& Folder() const { return folder_; }

private:
    // Plays `entries` from the first, their relative paths taken from `folder`.
    void StartList(std::vector<PlaylistEntry> entries, std::filesystem::path folder);
    void LoadCurrent();
    OpenError RefusedError(bool archive) const;
    bool LoadArchiveMember(const std::filesystem::path& archive, const std::string& type);
    void Restart();
    // A single file's song `currentIndex_` just started: its times and place in the play order.
    void TakeSongTimes();
    int StepInOrder(int by);

    CSONGCTRL& songCtrl_;
    Clock& clock_;
    Log* log_;
    ArchiveExtractor* archives_;
    std::vector<PlaylistEntry> entries_;
    PlaylistEntry current_;
    int currentIndex_ = 0;
    State state_ = State::Idle;
    std::uint32_t startTime_ = 0;
    bool loaded_ = false;
    bool isList_ = false;
    std::filesystem::path folder_;
    OpenError openError_ = OpenError::None;
    OpenError entryError_ = OpenError::None;
    std::vector<std::string> openDetails_;
    // Where the current song stands in a single file's play order; nullopt
    // when it was reached otherwise and is not in the order.
    std::optional<std::size_t> orderPosition_;
};
