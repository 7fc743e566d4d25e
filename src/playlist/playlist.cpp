#include "playlist/playlist.h"

#include <algorithm>
#include <climits>
#include <system_error>

#include "base/clock.h"
#include "base/log.h"
#include "core/song_ctrl.h"
#include "playlist/archive_extractor.h"
#include "playlist/entry_path.h"
#include "playlist/file_type.h"
#include "playlist/folder_list.h"
#include "playlist/playlist_parser.h"

namespace {

std::uint32_t Ms(int value) {
    return static_cast<std::uint32_t>(std::max(value, 0));
}

int ClampToInt(std::int64_t value) {
    return static_cast<int>(std::clamp<std::int64_t>(value, INT_MIN, INT_MAX));
}

bool IsFile(const std::filesystem::path& path) {
    std::error_code ignored;
    return std::filesystem::is_regular_file(path, ignored);
}

}  // namespace

CPLAYLIST::CPLAYLIST(CSONGCTRL& songCtrl, Clock& clock, Log* log, ArchiveExtractor* archives)
    : songCtrl_(songCtrl), clock_(clock), log_(log), archives_(archives) {}

bool CPLAYLIST::Open(const std::string& path) {
    openDetails_.clear();
    openError_ = CheckReadableFile(path);
    if (openError_ == OpenError::Folder) {
        // A folder plays as the list of its NSF files.
        std::vector<PlaylistEntry> files = ReadFolderList(path, &openError_);
        if (openError_ != OpenError::None) return false;
        StartList(std::move(files), path);
        return true;
    }
    if (openError_ != OpenError::None) return false;
    const FileType type = TypeOfPath(path);
    if (type == FileType::M3u || type == FileType::Pls) {
        std::string why;
        auto list = ReadPlaylist(path, &why);
        if (!list.has_value()) {
            openDetails_ = {why};
            openError_ = OpenError::UnreadableList;
            return false;
        }
        StartList(std::move(*list), std::filesystem::path(path).parent_path());
        return true;
    }
    const PlaylistEntry entry = PlaylistEntry::SingleFile(path);
    const bool archive = type == FileType::Archive;
    // A file the player refuses leaves the player as it was, so the old
    // song, its entries and its timing all go on.
    if (!(archive ? LoadArchiveMember(path, entry.type) : songCtrl_.Load(path))) {
        openError_ = RefusedError(archive);
        return false;
    }
    entries_.clear();
    folder_ = std::filesystem::path(path).parent_path();
    isList_ = false;
    current_ = entry;
    loaded_ = true;
    Restart();
    currentIndex_ = songCtrl_.GetSong();
    TakeSongTimes();
    return true;
}

void CPLAYLIST::StartList(std::vector<PlaylistEntry> entries, std::filesystem::path folder) {
    entries_ = std::move(entries);
    folder_ = std::move(folder);
    isList_ = true;
    loaded_ = true;
    currentIndex_ = 0;
    state_ = State::Idle;
    GoTo(1);
}

int CPLAYLIST::GoTo(int number) {
    number = std::max(number, 1);
    if (!isList_) {
        // StartSong keeps the number within the file's songs.
        currentIndex_ = songCtrl_.StartSong(number);
        Restart();
        TakeSongTimes();
        return currentIndex_;
    }
    if (entries_.empty()) return currentIndex_;
    number = std::min(number, static_cast<int>(entries_.size()));
    current_ = entries_[static_cast<std::size_t>(number - 1)];
    currentIndex_ = number;
    Restart();
    LoadCurrent();
    return currentIndex_;
}

void CPLAYLIST::Idle() {
    if (!loaded_ || state_ == State::Idle) return;
    const std::uint32_t now = clock_.NowMs();
    // Differences, not sums, so the comparison survives the clock wrapping.
    const std::uint32_t inState = now - startTime_;
    switch (state_) {
        case State::Playing:
            if (inState > Ms(current_.time)) {
                state_ = State::Looping;
                startTime_ = now;
            }
            break;
        case State::Looping:
            if (inState > Ms(current_.loop)) {
                state_ = State::Fading;
                startTime_ = now;
            }
            break;
        case State::Fading:
            if (inState > Ms(current_.fade)) Step(1);
            break;
        case State::Idle:
            break;
    }
    if (state_ == State::Fading && current_.fade > 0) {
        // 64 bits: a fade of hours would overflow the product in 32.
        const std::uint64_t into = now - startTime_;
        const std::uint64_t drop = into * 255 / Ms(current_.fade);
        songCtrl_.SetVolume(static_cast<int>(255 - std::min<std::uint64_t>(drop, 255)));
    }
}

int CPLAYLIST::Elapsed(int mode) const {
    if (mode != 0 && mode != 1) return 0;
    const std::int64_t inState = clock_.NowMs() - startTime_;
    std::int64_t played = 0;
    switch (state_) {
        case State::Idle:
            played = 0;
            break;
        case State::Playing:
            played = inState;
            break;
        case State::Looping:
            played = std::int64_t{current_.time} + inState;
            break;
        case State::Fading:
            played = std::int64_t{current_.time} + current_.loop + inState;
            break;
    }
    if (mode == 0) return ClampToInt(played);
    return ClampToInt(std::int64_t{current_.time} + current_.loop + current_.fade - played);
}

int CPLAYLIST::Step(int by) {
    if (isList_ || (by != 1 && by != -1) || songCtrl_.Metadata().playOrder.empty()) {
        return GoTo(currentIndex_ + by);
    }
    return StepInOrder(by);
}

// A song outside the order steps to the order's start; past either end the
// first or last entry plays again, as numbers do.
int CPLAYLIST::StepInOrder(int by) {
    const std::vector<int>& order = songCtrl_.Metadata().playOrder;
    std::size_t position = 0;
    if (orderPosition_) {
        if (by > 0) position = std::min(*orderPosition_ + 1, order.size() - 1);
        if (by < 0) position = *orderPosition_ == 0 ? 0 : *orderPosition_ - 1;
    }
    GoTo(order[position] + 1);
    orderPosition_ = position;  // a repeated track keeps its own place
    return currentIndex_;
}

void CPLAYLIST::TakeSongTimes() {
    if (isList_) return;
    const NsfMetadata& metadata = songCtrl_.Metadata();
    current_.time = metadata.TrackLength(currentIndex_).value_or(PlaylistEntry::kSingleTime);
    current_.fade = metadata.TrackFade(currentIndex_).value_or(PlaylistEntry::kSingleFade);
    const std::vector<int>& order = metadata.playOrder;
    const auto found = std::find(order.begin(), order.end(), currentIndex_ - 1);
    orderPosition_.reset();
    if (found != order.end()) orderPosition_ = static_cast<std::size_t>(found - order.begin());
}

std::filesystem::path CPLAYLIST::CurrentFile() const {
    if (current_.path.empty()) return {};
    return isList_ ? ResolveEntryPath(folder_, current_.path) : std::filesystem::path(current_.path);
}

void CPLAYLIST::Restart() {
    state_ = State::Playing;
    startTime_ = clock_.NowMs();
}

// A file (or archive member) that the player refused: a broken one is told
// apart from anything else, which is no NSF file or no member of the type.
OpenError CPLAYLIST::RefusedError(bool archive) const {
    if (songCtrl_.LastLoadFailure() == LoadFailure::Malformed) return OpenError::Malformed;
    return archive ? OpenError::NoNsfInArchive : OpenError::NotNsf;
}

// Every step loads the entry's file again, even when it is already playing.
// A file that is not there leaves the previous song playing.
void CPLAYLIST::LoadCurrent() {
    const std::filesystem::path path = ResolveEntryPath(folder_, current_.path);
    const bool archive = IsArchivePath(current_.path);
    bool loaded = false;
    entryError_ = OpenError::None;
    openDetails_.clear();
    if (IsFile(path)) {
        loaded = archive ? LoadArchiveMember(path, current_.type) : songCtrl_.Load(path.string());
        if (!loaded) entryError_ = RefusedError(archive);
    } else if (archive) {
        // A list may name an archive that has since been unpacked beside it.
        loaded = songCtrl_.Load(ReplaceArchiveExtension(path.string(), current_.type));
        if (!loaded) entryError_ = OpenError::Missing;
    } else {
        entryError_ = CheckReadableFile(path);
        if (entryError_ == OpenError::None) entryError_ = OpenError::Missing;
        return;
    }
    // A failed load leaves the previous file in the player: do not restart it.
    if (loaded) songCtrl_.StartSong(current_.song);
}

// The player reads the whole file on Load, so the extracted copy may go
// right after. Without a match the archive itself is handed over and the
// player reports that it is no NSF file.
bool CPLAYLIST::LoadArchiveMember(const std::filesystem::path& archive, const std::string& type) {
    const std::string pattern = MemberPattern(type);
    const std::unique_ptr<ExtractedMembers> extracted =
        archives_ != nullptr ? archives_->Extract(pattern, archive) : nullptr;
    if (extracted) openDetails_ = extracted->Errors();
    if (log_ != nullptr && extracted) {
        for (const std::string& error : extracted->Errors()) log_->Write("アーカイブ: " + error + "\n");
    }
    std::string member;
    if (extracted && !extracted->Extracted().empty()) {
        member = extracted->Extracted().front().string();
    } else {
        if (log_ != nullptr) {
            log_->Write("アーカイブ: " + archive.filename().string() + " に " + pattern +
                        " のファイルがありません\n");
        }
        member = archive.string();
    }
    return songCtrl_.Load(member);
}
