/*
 * Renders a song to a WAV file one sixtieth of a second at a time: emulate a frame, collect its
 * samples, fade them if due, write them. Every failure ends the run with a message built from
 * errno, which is cleared before each file call and read before anything else can change it.
 */
#include "output/recording.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <vector>

#include "core/nsf.h"
#include "output/wave_file.h"

namespace {
constexpr int kFramesPerSecond = 60;
constexpr int kFadeFrames = 300;

std::string Reason(const std::string& what, const std::string& path, int error) {
    return what + " '" + path + "': " + (error != 0 ? std::strerror(error) : "I/O error");
}
}  // namespace

RecordResult RecordWav(CNSF& player, const RecordRequest& request, const RecordProgress& progress) {
    if (!player.IsLoaded()) return {false, "nothing is loaded"};
    const int rate = player.SamplingRate();
    // At 44100 Hz this is 735 samples.
    const int samplesPerFrame = rate / kFramesPerSecond;
    std::vector<std::int16_t> frame(static_cast<std::size_t>(samplesPerFrame));

    CWAVEFILE wav;
    errno = 0;
    const bool opened = wav.Open(request.fileName, WaveFormat::Pcm16Mono(static_cast<std::uint32_t>(rate)));
    // Saved now because StartSong may overwrite errno.
    const int openError = errno;
    player.StartSong(player.GetSong());
    if (!opened) return {false, Reason("cannot create", request.fileName, openError)};
    // Nobody watches the meters of a render; they come back for whatever plays next.
    struct MetersOff {
        CNSF& player;
        explicit MetersOff(CNSF& p) : player(p) { player.SetMetering(false); }
        // Runs on every return below, including the write failures.
        ~MetersOff() { player.SetMetering(true); }
        MetersOff(const MetersOff&) = delete;
        MetersOff& operator=(const MetersOff&) = delete;
    } metersOff(player);

    const int frames = request.seconds > 0 ? request.seconds * kFramesPerSecond : 0;
    for (int i = 0; i < frames; ++i) {
        player.RunEmulationFrame();
        player.NextMixedSamples(frame.data(), frame.size());
        player.EndDeviceBlocks();
        // The first faded frame has 299 left and is scaled by 299/300, the last by 1/300. A
        // recording shorter than 300 frames starts already lowered: one second begins at 60/300.
        if (const int remaining = frames - i; request.fadeOut && remaining < kFadeFrames) {
            for (auto& sample : frame) sample = static_cast<std::int16_t>(sample * remaining / kFadeFrames);
        }
        std::size_t written = 0;
        errno = 0;
        if (!wav.Write(frame.data(), frame.size() * sizeof(std::int16_t), written)) {
            // Kept before Close, which may set errno itself.
            const int error = errno;
            wav.Close(0);
            return {false, Reason("cannot write", request.fileName, error)};
        }
        if (progress) progress(i + 1, frames);
    }
    errno = 0;
    // Closing can fail too, so success is reported only after it.
    if (!wav.Close(0)) return {false, Reason("cannot finish", request.fileName, errno)};
    return {true, {}};
}

std::string DefaultRecordingName(const std::string& path) {
    std::filesystem::path p(path);
    // A path ending in a separator has no file name to replace: "songs/" becomes "songs/.wav".
    if (!p.has_filename()) return path + ".wav";
    p.replace_extension("wav");
    return p.string();
}
