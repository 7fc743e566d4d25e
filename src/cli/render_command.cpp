/*
 * Runs the render command: one song to a WAV or MIDI file, one file per channel, or everything
 * through RenderAll. Options and their combinations are checked before a session is made; only the
 * song number has to wait for the loaded header. Then the session is started, engine and quality
 * are set, the file is loaded and the song started, in that order, and a record function draws the
 * sound from the player. Interrupts and failures both come back as a result that is not ok, and
 * InterruptRequested tells them apart.
 */
#include <cstdio>
#include <filesystem>

#include "base/clock.h"
#include "base/log.h"
#include "cli/arguments.h"
#include "cli/command.h"
#include "cli/engine_option.h"
#include "cli/interrupt.h"
#include "cli/nsf_source.h"
#include "cli/quality_option.h"
#include "cli/render_all.h"
#include "cli/render_progress.h"
#include "core/device_factory.h"
#include "core/nsf.h"
#include "core/settings_folder.h"
#include "session/midi_recording.h"
#include "session/recording.h"
#include "session/session.h"
#include "session/stem_recording.h"

namespace {

// --stems FOLDER: one file per channel the song uses.
int RenderStems(CNSF& player, const std::filesystem::path& folder, const RecordRequest& request) {
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    // The outcome of creating the folder is not looked at by itself; an existing folder passes
    // here as well.
    if (!std::filesystem::is_directory(folder, ec))
        return Fail("cannot make the folder '" + folder.string() + "'");
    StemResult result;
    {
        // Lives only as long as the recording, so the progress line is gone before the messages
        // below.
        RenderProgress progress(folder.string());
        result =
            RecordStems(player, folder, request, [&progress](int done, int total) { progress(done, total); });
    }
    if (!result.ok) return InterruptRequested() ? Interrupted(result.error) : Fail(result.error);
    for (const auto& file : result.written) std::printf("wrote %s\n", file.c_str());
    // Here the length comes in samples, not bytes, so it is divided by the rate alone: 441000 at
    // 44100 Hz are 10.0 s.
    std::printf("song %d of %d: %zu stems, %.1f s at %d Hz%s\n", player.GetSong(), player.Header().songCount,
                result.written.size(), static_cast<double>(result.samples) / result.rate, result.rate,
                result.endedBySilence ? ", ended by silence"
                : request.fadeOut     ? ", faded"
                                      : "");
    return kExitSuccess;
}

}  // namespace

int RunRender(const std::vector<std::string>& args) {
    Arguments parsed(
        args, {"-o", "--all", "--stems", "--song", "--seconds", "--engine", "--quality", "--until-silence"},
        {"--fade"});
    if (!parsed.Error().empty()) return UsageError(parsed.Error());
    if (parsed.Positional().size() != 1)
        return UsageError("render needs one FILE (see 'sorvel-cli render --help')");
    const auto out = parsed.Value("-o");
    const auto all = parsed.Value("--all");
    const auto stems = parsed.Value("--stems");
    // From here on at least one output is known to be given, and after the next check exactly one.
    if (!out && !all && !stems) return UsageError("render needs -o OUT.wav, --all FOLDER or --stems FOLDER");
    // Adds up the options present: -o with --stems makes 2 and is refused.
    if ((out ? 1 : 0) + (all ? 1 : 0) + (stems ? 1 : 0) > 1)
        return UsageError("only one of -o, --all and --stems goes in one render");
    if (all && parsed.Value("--song")) return UsageError("--all renders every song: not with --song");
    // 0 means that no --song was given. The accepted range starts at 1, so a user cannot ask for
    // 0.
    const int song = parsed.Number("--song", 0, 1, kMaxSongOption);
    const int seconds = parsed.Number("--seconds", 60, 0, kMaxRecordSeconds);
    const auto untilSilence = parsed.Seconds("--until-silence", kMaxRecordSeconds);
    // Asked a second time because the number options above report a bad value through the same
    // Error.
    if (!parsed.Error().empty()) return UsageError(parsed.Error());
    // Without --engine a render uses the software engine, whatever the desktop program is set to.
    const std::string engineName = parsed.Value("--engine").value_or("software");
    const auto engine = EngineNamed(engineName);
    if (!engine) return UsageError("unknown engine '" + engineName + "' (use " + EngineNames() + ")");
    const bool midi = *engine == static_cast<int>(SoundEngine::Midi);
    // Without --quality a render follows OUTPUT_QUALITY of sorvel.ini.
    const auto qualityName = parsed.Value("--quality");
    // Empty both without --quality and for an unknown name; the check below uses qualityName to
    // tell which.
    const auto quality = qualityName ? QualityNamed(*qualityName) : std::nullopt;
    if (qualityName && !quality)
        return UsageError("unknown quality '" + *qualityName + "' (use exact|clean)");
    if (midi && parsed.Flag("--fade"))
        return UsageError("--fade does not apply to a MIDI file (--engine midi)");
    if (midi && untilSilence)
        return UsageError("--until-silence does not apply to a MIDI file (--engine midi)");
    // The software engine has the values 0 and 1, so this refuses hardware, MIDI and anything
    // above.
    if (stems && *engine > static_cast<int>(SoundEngine::Software))
        return UsageError("--stems come from the software engine: not with --engine " + engineName);
    // An absent quality is not equal to 1, so --stems without --quality passes and gets the exact
    // output further down.
    if (stems && quality == 1)
        return UsageError("--stems come from the exact output: not with --quality clean");
    // Leaves before the session below is made, since RenderAll makes its own. An absent
    // --until-silence goes along as 0, which is off.
    if (all) {
        if (midi) return UsageError("--all writes WAV files: not with --engine midi");
        return RenderAll(parsed.Positional()[0], *all,
                         {seconds, parsed.Flag("--fade"), untilSilence.value_or(0), *engine, quality});
    }

    const NsfSource source(parsed.Positional()[0]);
    if (source.Path().empty()) return Fail(source.Error());
    const std::string& path = source.Path();
    // No sound device: the recording pulls the samples itself.
    SteadyClock clock;
    Log log(SettingsFolder());
    Session session(clock, log, SettingsFolder(), SettingsUse::ReadOnly);
    session.Startup(nullptr, nullptr);
    CNSF& player = *session.Player();
    // The MIDI recording makes its own devices, with the file as their ports.
    player.SelectEngine(midi ? static_cast<int>(SoundEngine::Disabled) : *engine);
    // Set ahead of Load, so that the devices are built once and already in this quality. The
    // filter is handed back as it was.
    if (quality) player.SetOutputQuality(*quality, player.OutputFilter());
    // The channels are apart only in the exact output, whatever OUTPUT_QUALITY says.
    if (stems) player.SetOutputQuality(0, player.OutputFilter());
    if (!player.Load(path)) return Fail("cannot play " + source.Describe() + ": " + player.LoadError());
    // The parser could only hold --song against kMaxSongOption; the real count is known now.
    // StartSong would quietly clamp a number that is too high to the last song, so it has to be
    // refused before.
    if (song > player.Header().songCount)
        return UsageError(SongOutOfRange(song, path, player.Header().songCount));
    // Without --song the player stays on the song that Load started, the first one named in the
    // header.
    if (song != 0) player.StartSong(song);

    // With --stems there is no output file and the path stays empty; the folder goes to
    // RenderStems separately.
    RecordRequest request{out.value_or(""), seconds, parsed.Flag("--fade")};
    request.inputs = {source.Given()};
    request.stop = InterruptRequested;
    request.untilSilenceSeconds = untilSilence.value_or(0);
    if (stems) return RenderStems(player, *stems, request);
    RecordResult result;
    {
        // With --all and --stems dealt with, -o is certain to be there, so out can be dereferenced
        // from here on.
        RenderProgress progress(*out);
        const auto show = [&progress](int done, int total) { progress(done, total); };
        // RecordMidi takes no progress callback. The progress object draws only when called, so a
        // MIDI render shows no line.
        result = midi ? RecordMidi(player, request) : RecordWav(player, request, show);
    }
    // The recording reports an interrupt as an error too, so the flag decides which exit code it
    // becomes.
    if (!result.ok) return InterruptRequested() ? Interrupted(result.error) : Fail(result.error);
    // A device or FIFO as the output has no size to tell.
    std::error_code ec;
    std::string size;
    // With ec given, a path that cannot be examined leaves the size out instead of throwing.
    if (std::filesystem::is_regular_file(*out, ec))
        size = ", " + std::to_string(std::filesystem::file_size(*out, ec)) + " bytes";
    if (midi) {
        // The length shown is the one asked for, not one measured from the file.
        std::printf("wrote %s: song %d of %d, %d s as a Standard MIDI File%s\n", out->c_str(),
                    player.GetSong(), player.Header().songCount, seconds, size.c_str());
    } else {
        // A song that fell silent ends within a frame: its length to a tenth of a second.
        char length[32];
        if (result.endedBySilence) {
            // Two bytes a sample: 1102500 bytes at 44100 Hz print as 12.5.
            std::snprintf(length, sizeof length, "%.1f",
                          static_cast<double>(result.dataBytes) / 2.0 / static_cast<double>(result.rate));
        } else {
            std::snprintf(length, sizeof length, "%d", seconds);
        }
        std::printf("wrote %s: song %d of %d, %s s at %d Hz%s%s\n", out->c_str(), player.GetSong(),
                    player.Header().songCount, length, result.rate,
                    result.endedBySilence   ? ", ended by silence"
                    : parsed.Flag("--fade") ? ", faded"
                                            : "",
                    size.c_str());
    }
    return 0;
}
