/*
 * Renders a song once and splits it into one WAV file per channel. RecordStems restarts the song,
 * opens a file for each name from StemNames, then for each frame runs the emulation, takes the
 * samples one by one and sorts the devices' channel outputs into the stems. The names must stand
 * in the order in which the devices report their channels, since only the index links the two. A
 * failure or stop once the files are being opened goes through the Failed that abandons the stems.
 */
#include "session/stem_recording.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <memory>

#include "core/device_factory.h"
#include "core/nsf.h"
#include "core/nsf_header.h"
#include "output/silence_detector.h"
#include "output/wave_file.h"

namespace {

constexpr int kFramesPerSecond = 60;
constexpr int kApuChannels = 5;

// Channel names by chip, in the order of the header's chip bits.
const std::array<std::vector<std::string>, NsfHeader::kChipCount>& ChipStemNames() {
    static const std::array<std::vector<std::string>, NsfHeader::kChipCount> names = {{
        {"vrc6-pulse1", "vrc6-pulse2", "vrc6-sawtooth"},
        {"vrc7-1", "vrc7-2", "vrc7-3", "vrc7-4", "vrc7-5", "vrc7-6"},
        {"fds"},
        {"mmc5-pulse1", "mmc5-pulse2"},
        {"n106-1", "n106-2", "n106-3", "n106-4", "n106-5", "n106-6", "n106-7", "n106-8"},
        {"fme7-a", "fme7-b", "fme7-c"},
    }};
    return names;
}

// One channel's file and whether anything but 0 went into it.
struct Stem {
    std::filesystem::path path;
    std::unique_ptr<CWAVEFILE> wav = std::make_unique<CWAVEFILE>();
    std::vector<std::int16_t> frame;
    bool used = false;
};

std::string Reason(const std::string& what, const std::filesystem::path& path, int error) {
    return what + " '" + path.string() + "': " + (error != 0 ? std::strerror(error) : "I/O error");
}

StemResult Failed(std::string why) {
    StemResult result;
    result.error = std::move(why);
    return result;
}

// Abandons every stem, also those not yet opened when an earlier one in the list is refused.
StemResult Failed(std::vector<Stem>& stems, std::string why) {
    for (auto& stem : stems) stem.wav->Abandon();
    return Failed(std::move(why));
}

}  // namespace

std::vector<std::string> StemNames(std::uint8_t chipFlags) {
    std::vector<std::string> names = {"pulse1", "pulse2", "triangle", "noise", "dpcm"};
    NsfHeader header;
    header.chipFlags = chipFlags;
    // Names come from one chip at most, even when several chip bits are set.
    if (const auto chip = header.FirstChip()) {
        const auto& chipNames = ChipStemNames()[static_cast<std::size_t>(*chip)];
        names.insert(names.end(), chipNames.begin(), chipNames.end());
    }
    return names;
}

StemResult RecordStems(CNSF& player, const std::filesystem::path& folder, const RecordRequest& request,
                       const RecordProgress& progress) {
    if (!player.IsLoaded()) return Failed("nothing is loaded");
    if (player.Engine() != static_cast<int>(SoundEngine::Software0) &&
        player.Engine() != static_cast<int>(SoundEngine::Software)) {
        return Failed("stems come from the software engine");
    }
    if (player.CleanOutputOn()) return Failed("stems come from the exact output, not the clean one");
    const int rate = player.SamplingRate();
    // Rounded down: at 22050 Hz a frame is 367 samples, not 367.5, so 60 frames give 22020
    // samples.
    const std::size_t samplesPerFrame = static_cast<std::size_t>(rate / kFramesPerSecond);
    const auto [frames, fadeFrames] = LengthOf(request);

    std::vector<Stem> stems;
    std::vector<std::filesystem::path> inputs = request.inputs;
    inputs.emplace_back(player.Path());
    for (const std::string& name : StemNames(player.Header().chipFlags)) {
        Stem stem;
        stem.path = folder / (name + ".wav");
        stem.frame.resize(samplesPerFrame);
        stems.push_back(std::move(stem));
    }
    // Done before the files are opened, so the song is restarted even when a stem is refused or
    // cannot be created.
    player.StartSong(player.GetSong());
    for (auto& stem : stems) {
        if (const auto* input = OverwrittenInput(stem.path, inputs)) {
            return Failed(stems, "will not overwrite the input file '" + input->string() + "' with a stem");
        }
        const std::uint64_t bytes = static_cast<std::uint64_t>(frames) * samplesPerFrame * 2;
        if (!stem.wav->Open(stem.path, WaveFormat::Pcm16Mono(static_cast<std::uint32_t>(rate)), bytes)) {
            return Failed(stems, Reason("cannot create", stem.path, stem.wav->Error()));
        }
    }

    // One sample at a time: that path keeps each channel's last output.
    CSOUNDDEV& apu = *player.DeviceA();
    CSOUNDDEV& chip = *player.DeviceB();
    SilenceDetector silence(std::llround(request.untilSilenceSeconds * rate));
    std::array<std::int16_t, CSOUNDDEV::kMaxChannels> outputs{};
    StemResult result;
    result.rate = rate;
    for (int i = 0; i < frames; ++i) {
        player.RunEmulationFrame();
        bool silent = false;
        for (std::size_t k = 0; k < samplesPerFrame; ++k) {
            const int mixed = std::clamp(apu.NextSample() + chip.NextSample(), -32768, 32767);
            const auto mix = static_cast<std::int16_t>(mixed);
            // Fed sample by sample, so after the loop `silent` tells the state at the frame's last
            // sample. With no silence limit the detector is never fed.
            silent = request.untilSilenceSeconds > 0 && silence.Feed(&mix, 1);
            // Both devices fill the same array, so the APU's five values must be copied out before
            // the chip overwrites them.
            apu.LastChannelOutputs(outputs.data());
            for (int c = 0; c < kApuChannels; ++c) stems[static_cast<std::size_t>(c)].frame[k] = outputs[c];
            const int chipChannels = chip.LastChannelOutputs(outputs.data());
            // Bounded by the stems as well: with no chip named there are 5, and whatever chip
            // channels are reported go nowhere.
            for (int c = 0; c < chipChannels && kApuChannels + c < static_cast<int>(stems.size()); ++c) {
                stems[static_cast<std::size_t>(kApuChannels + c)].frame[k] = outputs[c];
            }
        }
        player.EndDeviceBlocks();
        for (auto& stem : stems) {
            // One factor per frame: with 300 fade frames the first faded frame has 299 left and is
            // scaled by 299/300, the last by 1/300. `remaining` is at least 1, so a fade of 0
            // frames never gets to the division.
            if (const int remaining = frames - i; request.fadeOut && remaining < fadeFrames) {
                for (auto& s : stem.frame) s = static_cast<std::int16_t>(s * remaining / fadeFrames);
            }
            // Judged after the fade, so a stem whose few quiet samples all round to 0 counts as
            // unused.
            stem.used =
                stem.used || std::any_of(stem.frame.begin(), stem.frame.end(), [](auto s) { return s != 0; });
            std::size_t taken = 0;
            if (!stem.wav->Write(stem.frame.data(), stem.frame.size() * 2, taken)) {
                return Failed(stems, Reason("cannot write", stem.path, stem.wav->Error()));
            }
        }
        result.samples += samplesPerFrame;
        if (progress) progress(i + 1, frames);
        if (request.stop && request.stop())
            return Failed(stems, "the stems were stopped; nothing was written");
        // Silence reached on the very last frame cut nothing short, so it is not reported.
        if (silent && i + 1 < frames) {
            result.endedBySilence = true;
            break;
        }
    }
    for (auto& stem : stems) {
        if (!stem.used) {
            stem.wav->Abandon();
            continue;
        }
        if (!stem.wav->Close(0)) return Failed(stems, Reason("cannot finish", stem.path, stem.wav->Error()));
        result.written.push_back(stem.path);
    }
    result.ok = true;
    return result;
}
