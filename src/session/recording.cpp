/*
 * Renders the current song to a mono 16-bit WAV file without playing it aloud. RecordWav checks
 * the request and picks a frame source for the player's engine; Render then restarts the song and,
 * for each 60th of a second, runs the emulation, takes the samples from the source, fades them if
 * asked and writes them. Both sources offer the same Rate and Make, so one loop serves both
 * engines. A stop or a failed write abandons the file, while enough silence closes it early as a
 * success.
 */
#include "session/recording.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

#include "core/device_factory.h"
#include "core/nsf.h"
#include "output/audio_sink.h"
#include "output/dsound.h"
#include "output/offline_sink.h"
#include "output/silence_detector.h"

namespace {
constexpr int kFramesPerSecond = 60;
// Used when the request gives no fade time: 300 frames at 60 per second are 5 seconds.
constexpr int kFadeFrames = 300;

// The software engine's samples come from the devices, at the player's rate.
class DeviceFrames {
public:
    explicit DeviceFrames(CNSF& player) : player_(player) {}
    int Rate() const { return player_.SamplingRate(); }
    void Make(std::vector<std::int16_t>& frame) {
        player_.NextMixedSamples(frame.data(), frame.size());
        player_.EndDeviceBlocks();
    }

private:
    CNSF& player_;
};

// The hardware engine's devices make no samples: they play buffers of a
// mixer. For the recording they are rebuilt on a mixer of their own whose
// left channel is taken after every frame, and put back on the live mixer
// afterwards, so nothing is heard meanwhile.
class MixerFrames {
public:
    // Sets up the private mixer before the devices move to it. `stereo_` holds one frame of left
    // and right samples, so Make must not be given a frame longer than Rate() / 60.
    explicit MixerFrames(CNSF& player)
        : player_(player), mixer_(MakeMixer(sink_)), stereo_(2 * kOutputRate / kFramesPerSecond) {
        mixer_->Init();
        player_.MoveDevicesTo(mixer_.get());
    }
    // The body runs before the members are destroyed, so the devices have left the mixer by the
    // time it is freed.
    ~MixerFrames() { player_.MoveDevicesTo(nullptr); }
    MixerFrames(const MixerFrames&) = delete;
    MixerFrames& operator=(const MixerFrames&) = delete;

    int Rate() const { return static_cast<int>(kOutputRate); }
    void Make(std::vector<std::int16_t>& frame) {
        sink_->Pull(stereo_.data(), frame.size());
        // Samples are interleaved, left first, so index 2 * i is the left channel.
        for (std::size_t i = 0; i < frame.size(); ++i) frame[i] = stereo_[2 * i];
    }

private:
    static std::unique_ptr<CDSOUND> MakeMixer(OfflineSink*& sink) {
        auto owned = std::make_unique<OfflineSink>(kOutputRate / kFramesPerSecond);
        sink = owned.get();
        return std::make_unique<CDSOUND>(std::move(owned), nullptr);
    }

    CNSF& player_;
    // Not owned: the mixer owns the sink. It must stay declared before `mixer_`, whose initializer
    // sets it through MakeMixer; declared later, its own nullptr would overwrite that pointer.
    OfflineSink* sink_ = nullptr;
    std::unique_ptr<CDSOUND> mixer_;
    std::vector<std::int16_t> stereo_;
};

std::string Reason(const std::string& what, const std::string& path, int error) {
    return what + " '" + path + "': " + (error != 0 ? std::strerror(error) : "I/O error");
}

// A failed file operation, with its errno kept for front ends that say it in their own words.
RecordResult FileFailure(const std::string& what, const std::string& path, int error) {
    RecordResult failed{false, Reason(what, path, error)};
    failed.systemError = error;
    return failed;
}

bool SameFile(const std::filesystem::path& a, const std::filesystem::path& b) {
    std::error_code ec;
    // Compares the files themselves, so another spelling of the path or a link to the same file is
    // caught too. An output that does not exist yet sets `ec` and counts as different.
    return !a.empty() && !b.empty() && std::filesystem::equivalent(a, b, ec) && !ec;
}
}  // namespace

// The result points into `inputs`, so that vector must outlive its use.
const std::filesystem::path* OverwrittenInput(const std::filesystem::path& output,
                                              const std::vector<std::filesystem::path>& inputs) {
    for (const auto& input : inputs) {
        if (SameFile(output, input)) return &input;
    }
    return nullptr;
}
namespace {
// Nobody watches the meters of a render; they come back for whatever plays next.
class MetersOff {
public:
    explicit MetersOff(CNSF& player) : player_(player) { player_.SetMetering(false); }
    ~MetersOff() { player_.SetMetering(true); }
    MetersOff(const MetersOff&) = delete;
    MetersOff& operator=(const MetersOff&) = delete;

private:
    CNSF& player_;
};

template <class Frames>
RecordResult Render(CNSF& player, Frames& source, const RecordRequest& request,
                    const RecordProgress& progress) {
    const int rate = source.Rate();
    // Whole samples only: 44100 Hz gives 735 per frame, and a rate not divisible by 60 loses the
    // remainder.
    const int samplesPerFrame = rate / kFramesPerSecond;
    std::vector<std::int16_t> frame(static_cast<std::size_t>(samplesPerFrame));
    const auto [frames, fadeFrames] = LengthOf(request);
    const std::uint64_t expectedBytes =
        static_cast<std::uint64_t>(frames) * frame.size() * sizeof(std::int16_t);

    std::vector<std::filesystem::path> inputs = request.inputs;
    inputs.emplace_back(player.Path());
    const std::filesystem::path* input = OverwrittenInput(request.fileName, inputs);
    CWAVEFILE wav(request.maxPlainDataBytes);
    const bool opened =
        input == nullptr &&
        wav.Open(request.fileName, WaveFormat::Pcm16Mono(static_cast<std::uint32_t>(rate)), expectedBytes);
    // Runs before either failure is returned, so the song starts again even when nothing gets
    // recorded.
    player.StartSong(player.GetSong());
    if (input != nullptr) {
        RecordResult refused{
            false, "will not overwrite the input file '" + input->string() + "' with the recording"};
        refused.overwritesInput = true;
        return refused;
    }
    if (!opened) return FileFailure("cannot create", request.fileName, wav.Error());

    const MetersOff metersOff(player);
    // The detector counts samples, not frames: 2 seconds at 44100 Hz are 88200.
    SilenceDetector silence(std::llround(request.untilSilenceSeconds * rate));
    std::uint64_t written = 0;
    for (int i = 0; i < frames; ++i) {
        player.RunEmulationFrame();
        source.Make(frame);
        // Must come before the fade, or the faded end of a loud song could pass for silence.
        const bool silent = request.untilSilenceSeconds > 0 && silence.Feed(frame.data(), frame.size());
        // One gain holds for a whole frame. With 300 fade frames it falls from 299/300 to 1/300 in
        // the last frame; a recording of only 100 frames starts at 100/300.
        if (const int remaining = frames - i; request.fadeOut && remaining < fadeFrames) {
            for (auto& sample : frame) sample = static_cast<std::int16_t>(sample * remaining / fadeFrames);
        }
        std::size_t taken = 0;
        if (!wav.Write(frame.data(), frame.size() * sizeof(std::int16_t), taken)) {
            wav.Abandon();
            return FileFailure("cannot write", request.fileName, wav.Error());
        }
        written += taken;
        if (progress) progress(i + 1, frames);
        if (request.stop && request.stop()) {
            wav.Abandon();
            return {false, "recording of '" + request.fileName + "' stopped; nothing was written"};
        }
        // Silence found in the very last frame is no early end, so that recording finishes below
        // without the flag. The silent frames already written stay in the file.
        if (silent && i + 1 < frames) {
            if (!wav.Close(0)) return FileFailure("cannot finish", request.fileName, wav.Error());
            return {true, {}, written, rate, true};
        }
    }
    if (!wav.Close(0)) return FileFailure("cannot finish", request.fileName, wav.Error());
    return {true, {}, written, rate};
}

}  // namespace

RecordResult RecordWav(CNSF& player, const RecordRequest& request, const RecordProgress& progress) {
    if (!player.IsLoaded()) return {false, "nothing is loaded"};
    if (request.milliseconds > kMaxRecordSeconds * 1000) {
        return {false, "cannot record " + std::to_string(request.milliseconds / 1000) + " seconds: at most " +
                           std::to_string(kMaxRecordSeconds) + " (a day)"};
    }
    if (request.seconds > kMaxRecordSeconds) {
        return {false, "cannot record " + std::to_string(request.seconds) + " seconds: at most " +
                           std::to_string(kMaxRecordSeconds) + " (a day)"};
    }
    // `source` must live until Render returns; for the hardware engine its destructor then gives
    // the devices back to the live mixer, on failures too.
    if (player.Engine() == static_cast<int>(SoundEngine::Hardware)) {
        MixerFrames source(player);
        return Render(player, source, request, progress);
    }
    DeviceFrames source(player);
    return Render(player, source, request, progress);
}

std::string DefaultRecordingName(const std::string& path) {
    std::filesystem::path p(path);
    if (!p.has_filename()) return path + ".wav";
    // The path keeps its folder: "music/a.nsf" becomes "music/a.wav".
    p.replace_extension("wav");
    return p.string();
}

RecordLength LengthOf(const RecordRequest& request) {
    const auto toFrames = [](int ms) {
        // A day is 86400000 ms, and times 60 that exceeds an int, hence the 64-bit product.
        // Fractions of a frame are dropped: 1500 ms are 90 frames, 10 ms are 0.
        return static_cast<int>(static_cast<std::int64_t>(ms) * kFramesPerSecond / 1000);
    };
    RecordLength length;
    // Milliseconds win over seconds when both are given; with neither, the recording has no
    // frames.
    length.frames = request.milliseconds > 0 ? toFrames(request.milliseconds)
                    : request.seconds > 0    ? request.seconds * kFramesPerSecond
                                             : 0;
    length.fadeFrames =
        request.fadeMilliseconds > 0 ? std::max(toFrames(request.fadeMilliseconds), 1) : kFadeFrames;
    return length;
}
