#include <cstdio>
#include <memory>

#include "base/clock.h"
#include "base/log.h"
#include "cli/arguments.h"
#include "cli/command.h"
#include "cli/engine_option.h"
#include "cli/interrupt.h"
#include "cli/nsf_source.h"
#include "cli/terminal_keys.h"
#include "core/nsf.h"
#include "core/settings_folder.h"
#include "platform/libarchive_extractor.h"
#include "platform/sdl_audio_sink.h"
#include "playlist/playlist.h"
#include "session/session.h"

namespace {

void ShowStatus(const CNSF& player, const CPLAYLIST& list, bool fast) {
    const int seconds = list.Elapsed(0) / 1000;
    const std::string& entryTitle = list.IsList() ? list.Current().title : std::string();
    const std::string title = entryTitle.empty() ? player.Metadata().title : entryTitle;
    std::printf("\r\x1b[K%s  song %d/%d", title.c_str(), player.GetSong(), player.Header().songCount);
    if (list.IsList()) std::printf("  entry %d/%zu", list.CurrentIndex(), list.Entries().size());
    std::printf("  %d:%02d%s", seconds / 60, seconds % 60, fast ? "  >>" : "");
    std::fflush(stdout);
}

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

}  // namespace

int RunPlay(const std::vector<std::string>& args) {
    Arguments parsed(args, {"--song", "--seconds", "--engine"}, {});
    if (!parsed.Error().empty()) return UsageError(parsed.Error());
    if (parsed.Positional().size() != 1)
        return UsageError("play needs one FILE (see 'sorvel-cli play --help')");
    const int song = parsed.Number("--song", 0, 1, kMaxSongOption);
    // Playing for no time at all is a mistake, not a request.
    const int seconds = parsed.Number("--seconds", 0, 1, 24 * 60 * 60);
    if (!parsed.Error().empty()) return UsageError(parsed.Error());
    // Without --engine, play follows SOUND_ENGINE as the desktop program does.
    const auto engineName = parsed.Value("--engine");
    const auto engine = engineName ? EngineNamed(*engineName) : std::nullopt;
    if (engineName && !engine)
        return UsageError("unknown engine '" + *engineName + "' (use " + EngineNames() + ")");

    const std::string path = ResolveDemo(parsed.Positional()[0]);
    SteadyClock clock;
    Log log(SettingsFolder());
    Session session(clock, log, SettingsFolder(), SettingsUse::ReadOnly);
    if (!session.Startup(std::make_unique<SdlAudioSink>(), std::make_unique<LibArchiveExtractor>())) {
        return Fail("cannot open the audio device: " + session.Error());
    }
    CNSF& player = *session.Player();
    if (engine) player.SelectEngine(*engine);
    CPLAYLIST& list = *session.Playlist();
    if (!list.Open(path) || !player.IsLoaded()) return Fail("cannot play '" + path + "'");
    if (list.IsList() && song > static_cast<int>(list.Entries().size())) {
        return UsageError(SongOutOfRange(song, path, static_cast<int>(list.Entries().size()), "entries"));
    }
    if (!list.IsList() && song > player.Header().songCount) {
        return UsageError(SongOutOfRange(song, path, player.Header().songCount));
    }
    if (song != 0) list.GoTo(song);

    TerminalKeys keys;
    HeldKey space;
    const std::uint32_t start = clock.NowMs();
    std::uint32_t lastStatus = start - 1000;
    bool quit = false;
    while (!InterruptRequested() && !quit) {
        const std::uint32_t now = clock.NowMs();
        if (seconds > 0 && now - start >= static_cast<std::uint32_t>(seconds) * 1000) break;
        while (const auto key = keys.Poll()) {
            if (*key == TerminalKeys::Key::Quit) quit = true;
            if (*key == TerminalKeys::Key::Space) space.Pressed(now);
            if (const int step = StepFor(*key); step != 0) list.Step(step);
        }
        const bool fast = space.Held(now);
        player.SetFastPlay(fast);
        player.RunFrame();
        list.Idle();
        if (now - lastStatus >= 250) {
            ShowStatus(player, list, fast);
            lastStatus = now;
        }
    }
    std::printf("\n");
    return InterruptRequested() ? InterruptExitCode() : kExitSuccess;
}
