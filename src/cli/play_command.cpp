/*
 * Plays a file, an archive's tune, a list or a folder through the audio device until a key, the
 * time limit or a signal ends it. Options are checked before the device is opened; the session
 * then supplies the player and the playlist. One loop takes the keys, runs a frame of the player,
 * lets the playlist and the silence check move on, and refreshes the status line. List entries
 * that do not load are named on stderr while the list goes on.
 */
#include <cstdio>
#include <memory>

#include "base/clock.h"
#include "base/log.h"
#include "base/text_encoding.h"
#include "cli/arguments.h"
#include "cli/command.h"
#include "cli/engine_option.h"
#include "cli/error_text.h"
#include "cli/interrupt.h"
#include "cli/nsf_source.h"
#include "cli/quality_option.h"
#include "cli/terminal_keys.h"
#include "cli/terminal_text.h"
#include "core/nsf.h"
#include "core/settings_folder.h"
#include "platform/libarchive_extractor.h"
#include "platform/live_midi.h"
#include "platform/sdl_audio_sink.h"
#include "playlist/playlist.h"
#include "session/session.h"
#include "session/silence_advance.h"

namespace {

// What plays, where it is in its time (played / whole, left), its fade, and
// on a terminal the keys. Without a terminal only the fields up to the fade.
std::string StatusText(const CNSF& player, const CPLAYLIST& list, bool fast, bool terminal) {
    const std::string entryTitle = list.IsList() ? TextToUtf8(list.Current().title) : std::string();
    const std::string title =
        entryTitle.empty() ? player.Metadata().DisplayTitle(player.GetSong()) : entryTitle;
    std::string text = title + "  song " + std::to_string(player.GetSong()) + "/" +
                       std::to_string(player.Header().songCount);
    if (list.IsList()) {
        text +=
            "  entry " + std::to_string(list.CurrentIndex()) + "/" + std::to_string(list.Entries().size());
    }
    const PlaylistEntry& times = list.Current();
    // Milliseconds: 120000 of time, 30000 of loop and 5000 of fade make 155000.
    const int whole = times.time + times.loop + times.fade;
    // Elapsed(0) is the time played and Elapsed(1) the time left. Both keep changing, so they are
    // left out without a terminal, where Show prints a line whenever the text differs from the
    // last.
    text += "  " + (terminal ? ClockText(list.Elapsed(0)) + " / " : std::string()) + ClockText(whole);
    if (terminal) text += "  -" + ClockText(list.Elapsed(1));
    text += "  fade " + ClockText(times.fade);
    if (terminal)
        text += std::string(fast ? "  >>" : "") + "  [Left/Right song, Up/Down 10, Space fast, q quit]";
    return text;
}

// On a terminal the line is redrawn in place and cut to the width, so it never
// wraps; elsewhere a plain line is written whenever another song starts.
class StatusLine {
public:
    StatusLine() : terminal_(IsTerminal(stdout)) {}
    ~StatusLine() {
        // The status line has no line end of its own; without this the shell's prompt would follow
        // it.
        if (terminal_ && !last_.empty()) std::printf("\n");
    }
    StatusLine(const StatusLine&) = delete;
    StatusLine& operator=(const StatusLine&) = delete;

    void Show(const CNSF& player, const CPLAYLIST& list, bool fast) {
        const std::string text = StatusText(player, list, fast, terminal_);
        if (terminal_) {
            // Goes back to the first column and clears the line before writing. One column is kept
            // free, 79 of 80, since filling the last one can make a terminal wrap.
            std::printf("\r\x1b[K%s", FitColumns(text, TerminalColumns(stdout) - 1).c_str());
        } else if (text != last_) {
            std::printf("%s\n", text.c_str());
        }
        last_ = text;
        std::fflush(stdout);
    }
    bool Terminal() const { return terminal_; }

private:
    bool terminal_;
    std::string last_;
};

int StepFor(TerminalKeys::Key key) {
    switch (key) {
        case TerminalKeys::Key::Right:
            return 1;
        case TerminalKeys::Key::Left:
            return -1;
        case TerminalKeys::Key::Up:
            return 10;
        case TerminalKeys::Key::Down:
            return -10;
        default:
            return 0;
    }
}

// Why the file, or the list's current entry, did not load.
std::string Reason(OpenError error, const CNSF& player, const CPLAYLIST& list) {
    // Only a file that was found but refused is given the loader's own reason; in other cases the
    // general words and the extractor's details are used.
    const bool refused = error == OpenError::NotNsf || error == OpenError::Malformed;
    if (refused && !player.LoadError().empty()) return player.LoadError();
    return ReasonText(error, list.LastOpenDetails());
}

// Names a list entry that did not load; the list plays on without it.
void ReportEntry(const std::string& listPath, const CNSF& player, const CPLAYLIST& list) {
    std::fprintf(stderr, "%ssorvel-cli: %s, entry %d: cannot play '%s': %s\n",
                 IsTerminal(stdout) ? "\r\x1b[K" : "", listPath.c_str(), list.CurrentIndex(),
                 TextToUtf8(list.Current().path).c_str(),
                 Reason(list.CurrentEntryError(), player, list).c_str());
}

}  // namespace

int RunPlay(const std::vector<std::string>& args) {
    Arguments parsed(args, {"--song", "--seconds", "--engine", "--quality", "--until-silence"}, {});
    if (!parsed.Error().empty()) return UsageError(parsed.Error());
    if (parsed.Positional().size() != 1)
        return UsageError("play needs one FILE (see 'sorvel-cli play --help')");
    // 0 stands for an option that was not given, which cannot be typed, as 1 is the least allowed.
    const int song = parsed.Number("--song", 0, 1, kMaxSongOption);
    // Playing for no time at all is a mistake, not a request.
    const int seconds = parsed.Number("--seconds", 0, 1, 24 * 60 * 60);
    const auto untilSilence = parsed.Seconds("--until-silence", 24 * 60 * 60);
    // Asked again because reading the numbers can add errors of its own.
    if (!parsed.Error().empty()) return UsageError(parsed.Error());
    // Without --engine, play follows SOUND_ENGINE as the desktop program does.
    const auto engineName = parsed.Value("--engine");
    const auto engine = engineName ? EngineNamed(*engineName) : std::nullopt;
    if (engineName && !engine)
        return UsageError("unknown engine '" + *engineName + "' (use " + EngineNames() + ")");
    // Without --quality, play follows OUTPUT_QUALITY as the desktop program does.
    const auto qualityName = parsed.Value("--quality");
    const auto quality = qualityName ? QualityNamed(*qualityName) : std::nullopt;
    if (qualityName && !quality)
        return UsageError("unknown quality '" + *qualityName + "' (use exact|clean)");

    const std::string path = ResolveDemo(parsed.Positional()[0]);
    SteadyClock clock;
    Log log(SettingsFolder());
    Session session(clock, log, SettingsFolder(), SettingsUse::ReadOnly);
    if (!session.Startup(std::make_unique<SdlAudioSink>(), std::make_unique<LibArchiveExtractor>(),
                         std::make_unique<LiveMidi>(SettingsFolder(), log))) {
        return Fail("cannot open the audio device: " + session.Error());
    }
    CNSF& player = *session.Player();
    if (!player.Stream().Error().empty()) return Fail(player.Stream().Error());
    if (engine) player.SelectEngine(*engine);  // for this run only: the settings are not written
    if (quality) player.SetOutputQuality(*quality, player.OutputFilter());
    CPLAYLIST& list = *session.Playlist();
    if (!list.Open(path))
        return Fail("cannot play '" + path + "': " + Reason(list.LastOpenError(), player, list));
    // The counts are known only once the file is open. A song of 0 passes both checks.
    if (list.IsList() && song > static_cast<int>(list.Entries().size())) {
        return UsageError(SongOutOfRange(song, path, static_cast<int>(list.Entries().size()), "entries"));
    }
    if (!list.IsList() && song > player.Header().songCount) {
        return UsageError(SongOutOfRange(song, path, player.Header().songCount));
    }
    if (song != 0) list.GoTo(song);
    // A list starts at its first entry that plays, naming those that do not.
    while (list.IsList() && list.CurrentEntryError() != OpenError::None) {
        ReportEntry(path, player, list);
        if (list.CurrentIndex() >= static_cast<int>(list.Entries().size())) break;
        list.GoTo(list.CurrentIndex() + 1);
    }
    // Tested before IsLoaded, so a signal is reported as such even if nothing was loaded.
    if (InterruptRequested()) return Interrupted("interrupted");
    if (!player.IsLoaded()) return Fail("cannot play '" + path + "': no entry of the list can be played");
    int reportedIndex = list.CurrentIndex();
    std::unique_ptr<SilenceAdvance> silence;
    if (untilSilence) silence = std::make_unique<SilenceAdvance>(player, list, *untilSilence);

    TerminalKeys keys;
    HeldKey space;
    const std::uint32_t start = clock.NowMs();
    // Set back by 1000 ms so that the first pass draws at once. Unsigned arithmetic wraps, so with
    // start at 200 the difference below still comes to 1000.
    std::uint32_t lastStatus = start - 1000;
    StatusLine status;
    bool quit = false;
    while (!InterruptRequested() && !quit) {
        const std::uint32_t now = clock.NowMs();
        // The unsigned difference stays right if the counter wraps. The limit of 86400 seconds
        // makes 86,400,000 ms, which fits in 32 bits.
        if (seconds > 0 && now - start >= static_cast<std::uint32_t>(seconds) * 1000) break;
        while (const auto key = keys.Poll()) {
            if (*key == TerminalKeys::Key::Quit) quit = true;
            if (*key == TerminalKeys::Key::Space) space.Pressed(now);
            if (const int step = StepFor(*key); step != 0) list.Step(step);
        }
        // A terminal sends presses and repeats but no release, so HeldKey judges from the press
        // times whether Space is still down.
        const bool fast = space.Held(now);
        player.SetFastPlay(fast);
        player.RunFrame();
        list.Idle();
        if (silence) silence->Idle();
        // Compared after the keys, the playlist and the silence check have had their turn, so a
        // move by any of them is noticed here and a broken entry is named once.
        if (list.CurrentIndex() != reportedIndex) {
            reportedIndex = list.CurrentIndex();
            if (list.IsList() && list.CurrentEntryError() != OpenError::None) ReportEntry(path, player, list);
        }
        if (now - lastStatus >= 250) {
            status.Show(player, list, fast);
            lastStatus = now;
        }
    }
    // The q key and --seconds end with 0; a signal ends with 128 plus its number.
    return InterruptRequested() ? InterruptExitCode() : kExitSuccess;
}
