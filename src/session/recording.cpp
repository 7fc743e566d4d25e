#include "session/recording.h"

#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

#include "core/nsf.h"

namespace {
constexpr int kFramesPerSecond = 60;
constexpr int kFadeFrames = 300;

std::string Reason(const std::string& what, const std::string& path, int error) {
    return what + " '" + path + "': " + (error != 0 ? std::strerror(error) : "I/O error");
}

bool SameFile(const std::filesystem::path& a, const std::filesystem::path& b) {
    std::error_code ec;
    return !a.empty() && !b.empty() && std::filesystem::equivalent(a, b, ec) && !ec;
}

// The input the output would destroy, if any.
const std::filesystem::path* OverwrittenInput(const std::filesystem::path& output,
                                              const std::vector<std::filesystem::path>& inputs) {
    for (const auto& input : inputs) {
        if (SameFile(output, input)) return &input;
    }
    return nullptr;
}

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
}  // namespace

RecordResult RecordWav(CNSF& player, const RecordRequest& request, const RecordProgress& progress) {
    if (!player.IsLoaded()) return {false, "nothing is loaded"};
    if (request.seconds > kMaxRecordSeconds) {
        return {false, "cannot record " + std::to_string(request.seconds) + " seconds: at most " +
                           std::to_string(kMaxRecordSeconds) + " (a day)"};
    }
    const int rate = player.SamplingRate();
    const int samplesPerFrame = rate / kFramesPerSecond;
    std::vector<std::int16_t> frame(static_cast<std::size_t>(samplesPerFrame));
    const int frames = request.seconds > 0 ? request.seconds * kFramesPerSecond : 0;
    const std::uint64_t expectedBytes =
        static_cast<std::uint64_t>(frames) * frame.size() * sizeof(std::int16_t);

    std::vector<std::filesystem::path> inputs = request.inputs;
    inputs.emplace_back(player.Path());
    const std::filesystem::path* input = OverwrittenInput(request.fileName, inputs);
    CWAVEFILE wav(request.maxPlainDataBytes);
    const bool opened =
        input == nullptr &&
        wav.Open(request.fileName, WaveFormat::Pcm16Mono(static_cast<std::uint32_t>(rate)), expectedBytes);
    player.StartSong(player.GetSong());
    if (input != nullptr) {
        return {false, "will not overwrite the input file '" + input->string() + "' with the recording"};
    }
    if (!opened) return {false, Reason("cannot create", request.fileName, wav.Error())};

    const MetersOff metersOff(player);
    for (int i = 0; i < frames; ++i) {
        player.RunEmulationFrame();
        player.NextMixedSamples(frame.data(), frame.size());
        player.EndDeviceBlocks();
        if (const int remaining = frames - i; request.fadeOut && remaining < kFadeFrames) {
            for (auto& sample : frame) sample = static_cast<std::int16_t>(sample * remaining / kFadeFrames);
        }
        std::size_t written = 0;
        if (!wav.Write(frame.data(), frame.size() * sizeof(std::int16_t), written)) {
            wav.Abandon();
            return {false, Reason("cannot write", request.fileName, wav.Error())};
        }
        if (progress) progress(i + 1, frames);
        if (request.stop && request.stop()) {
            wav.Abandon();
            return {false, "recording of '" + request.fileName + "' stopped; nothing was written"};
        }
    }
    if (!wav.Close(0)) return {false, Reason("cannot finish", request.fileName, wav.Error())};
    return {true, {}, expectedBytes};
}

std::string DefaultRecordingName(const std::string& path) {
    std::filesystem::path p(path);
    if (!p.has_filename()) return path + ".wav";
    p.replace_extension("wav");
    return p.string();
}
