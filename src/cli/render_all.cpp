/*
 * Renders the songs of one NSF file, or the entries of a list or folder, each to its own numbered
 * WAV. RenderAll sets up one session and passes it to RenderList or RenderFile, which put the
 * player on a song, work out its title and length, and hand both to an AllRenderer. The renderer
 * records whatever the player has started, so the player must be on the right song before each
 * Render call. Failures are counted and the run goes on; an interrupt ends it, and ExitCode turns
 * both into the result.
 */
#include "cli/render_all.h"

#include <cstdio>
#include <memory>
#include <vector>

#include "base/clock.h"
#include "base/log.h"
#include "cli/command.h"
#include "cli/error_text.h"
#include "cli/interrupt.h"
#include "cli/nsf_source.h"
#include "cli/render_progress.h"
#include "cli/safe_file_name.h"
#include "core/nsf.h"
#include "core/settings_folder.h"
#include "platform/libarchive_extractor.h"
#include "playlist/file_type.h"
#include "playlist/playlist.h"
#include "session/recording.h"
#include "session/session.h"

namespace {

constexpr int kDefaultFadeMs = 5000;

// One song to render: which, under what name, how long.
struct Song {
    // Counts from 1: the song's number in a file, the entry's place in a list.
    int number;
    std::string title;
    int milliseconds;  // with the fade
    int fadeMilliseconds;
};

// A file's songs: the file's own length and fade where it gives them (the
// fade after the length, as players do), else --seconds with --fade inside it.
Song FileSong(const CNSF& player, int song, const RenderSettings& settings) {
    const NsfMetadata& m = player.Metadata();
    const auto length = m.TrackLength(song);
    if (length) {
        // A fade given by the file wins, even one of 0; --fade only fills in for a missing one. A
        // length of 90000 ms without a fade becomes 95000 ms in all with --fade on.
        const int fade = m.TrackFade(song).value_or(settings.fade ? kDefaultFadeMs : 0);
        return {song, m.TrackTitle(song), *length + fade, fade};
    }
    // The total stays at --seconds: 60 with --fade gives 60000 ms, the fade's 5000 included.
    return {song, m.TrackTitle(song), settings.seconds * 1000, settings.fade ? kDefaultFadeMs : 0};
}

class AllRenderer {
public:
    // The count is that of the whole run; it sets how wide the numbers in the file names are
    // padded.
    AllRenderer(std::filesystem::path folder, const RenderSettings& settings, int count)
        : folder_(std::move(folder)), settings_(settings), count_(count) {}

    // Renders what the player has started. False when interrupted.
    bool Render(CNSF& player, const Song& song, const std::vector<std::filesystem::path>& inputs) {
        const auto file = folder_ / NumberedFileName(song.number, count_, song.title, ".wav");
        // The whole seconds stay 0 here, because the song's length goes in as milliseconds below.
        RecordRequest request{file.string(), 0, song.fadeMilliseconds > 0};
        request.milliseconds = song.milliseconds;
        request.fadeMilliseconds = song.fadeMilliseconds;
        request.untilSilenceSeconds = settings_.untilSilence;
        request.inputs = inputs;
        request.stop = InterruptRequested;
        // Happens with --seconds 0 for a song that has no length of its own. Returning true fails
        // this song only and lets the caller go on.
        if (song.milliseconds <= 0) {
            Failed("song " + std::to_string(song.number) + " has no length");
            return true;
        }
        RecordResult result;
        {
            // The inner block destroys the progress object before anything is printed, so its line
            // is wiped first.
            RenderProgress progress(file.filename().string());
            result = RecordWav(player, request, [&progress](int done, int total) { progress(done, total); });
        }
        if (!result.ok) {
            // A stopped recording also comes back as not ok, so the interrupt is looked for first.
            // Its text is kept for ExitCode and not counted as a failure.
            if (InterruptRequested()) {
                interruption_ = result.error;
                return false;
            }
            Failed(result.error);
            return true;
        }
        // The data holds two bytes a sample on one channel: 88200 bytes at 44100 Hz are 1.0 s.
        std::printf("wrote %s: %.1f s at %d Hz%s\n", file.c_str(),
                    static_cast<double>(result.dataBytes) / 2.0 / static_cast<double>(result.rate),
                    result.rate,
                    result.endedBySilence       ? ", ended by silence"
                    : song.fadeMilliseconds > 0 ? ", faded"
                                                : "");
        std::fflush(stdout);
        return true;
    }

    // RenderList calls this too, for entries that never get as far as Render, so they count in the
    // exit code.
    void Failed(const std::string& why) {
        Fail(why);
        ++failures_;
    }
    int ExitCode() const {
        // An interruption is known by its stored text and outranks the failures counted before it.
        if (!interruption_.empty()) return Interrupted(interruption_);
        return failures_ == 0 ? kExitSuccess : kExitFailure;
    }

private:
    std::filesystem::path folder_;
    RenderSettings settings_;
    int count_;
    int failures_ = 0;
    std::string interruption_;
};

int RenderList(Session& session, const std::string& path, const std::filesystem::path& folder,
               const RenderSettings& settings) {
    CNSF& player = *session.Player();
    CPLAYLIST& list = *session.Playlist();
    if (!list.Open(path))
        return Fail("cannot read the list '" + path + "': " + ReasonText(list.LastOpenError()));
    const int count = static_cast<int>(list.Entries().size());
    AllRenderer renderer(folder, settings, count);
    for (int entry = 1; entry <= count; ++entry) {
        // Has to come first: the error, the entry and the player's song read below all belong to
        // the current entry.
        list.GoTo(entry);
        if (list.CurrentEntryError() != OpenError::None) {
            // A skipped entry keeps its number, so the others do not shift: with entry 3
            // unplayable, 04 follows 02.
            renderer.Failed("entry " + std::to_string(entry) + " ('" + list.Current().path +
                            "') cannot be played: " + ReasonText(list.CurrentEntryError()));
            continue;
        }
        // A list says how long each entry plays, loops and fades.
        const PlaylistEntry& e = list.Current();
        const std::string title =
            e.title.empty() ? player.Metadata().DisplayTitle(player.GetSong()) : e.title;
        // The three parts add up: 120000 + 30000 + 8000 ms records 158000 ms, with a fade of 8000.
        const Song song{entry, title, e.time + e.loop + e.fade, e.fade};
        if (!renderer.Render(player, song, {path, list.CurrentFile()})) break;
    }
    return renderer.ExitCode();
}

int RenderFile(Session& session, const std::string& given, const std::filesystem::path& folder,
               const RenderSettings& settings) {
    const NsfSource source(given);
    if (source.Path().empty()) return Fail(source.Error());
    CNSF& player = *session.Player();
    if (!player.Load(source.Path()))
        return Fail("cannot play " + source.Describe() + ": " + player.LoadError());
    const int count = player.Header().songCount;
    AllRenderer renderer(folder, settings, count);
    for (int song = 1; song <= count; ++song) {
        // Load has already started the header's first song, which need not be song 1, so each song
        // is started by its number, from a reset machine.
        player.StartSong(song);
        if (!renderer.Render(player, FileSong(player, song, settings), {source.Given()})) break;
    }
    return renderer.ExitCode();
}

}  // namespace

int RenderAll(const std::string& given, const std::filesystem::path& folder, const RenderSettings& settings) {
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    // What counts is that a directory is there now, so one that existed before is as good as a new
    // one.
    if (!std::filesystem::is_directory(folder, ec)) {
        return Fail("cannot make the folder '" + folder.string() + "'" + (ec ? ": " + ec.message() : ""));
    }
    SteadyClock clock;
    Log log(SettingsFolder());
    // Declared after the clock and the log it is given, so that it is destroyed before them.
    Session session(clock, log, SettingsFolder(), SettingsUse::ReadOnly);
    session.Startup(nullptr, std::make_unique<LibArchiveExtractor>());
    // While nothing is loaded, the engine and quality are only stored; the next load builds the
    // devices from them.
    session.Player()->SelectEngine(settings.engine);
    if (settings.quality)
        session.Player()->SetOutputQuality(*settings.quality, session.Player()->OutputFilter());
    const FileType type = TypeOfPath(given);
    // A folder renders as the list of its NSF files.
    if (type == FileType::M3u || type == FileType::Pls || std::filesystem::is_directory(given, ec))
        return RenderList(session, given, folder, settings);
    return RenderFile(session, given, folder, settings);
}
