#include "platform/rtmidi_ports.h"

#include <jack/jack.h>
#include <rtmidi/RtMidi.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

namespace {

constexpr const char* kClientName = "Sorvel";

// RtMidi reports through a callback instead of throwing once one is set;
// failures then show as a port that did not open.
void IgnoreError(RtMidiError::Type /*type*/, const std::string& /*text*/, void* /*data*/) {}

std::unique_ptr<RtMidiOut> MakeOut(RtMidi::Api api) {
    try {
        auto out = std::make_unique<RtMidiOut>(api, kClientName);
        out->setErrorCallback(IgnoreError, nullptr);
        return out;
    } catch (const RtMidiError&) {
        return nullptr;  // no such MIDI system here (no /dev/snd/seq, no JACK server)
    }
}

// JACK hands a client every message of a cycle at once, and a receiver
// whose queue is shorter than a burst loses the rest (a channel reset and
// set-up is over a hundred messages). So a burst is spread over cycles, as a
// MIDI cable spreads it anyway; the music's own few messages a frame pass at once.
class BurstLimit {
public:
    static constexpr int kMessages = 16;
    static constexpr auto kWindow = std::chrono::milliseconds(6);  // a little over a cycle of 256 frames

    void Before() {
        const auto now = std::chrono::steady_clock::now();
        if (now - start_ >= kWindow) {
            start_ = now;
            count_ = 0;
        }
        if (++count_ > kMessages) {
            std::this_thread::sleep_until(start_ + kWindow);
            start_ = std::chrono::steady_clock::now();
            count_ = 1;
        }
    }

private:
    std::chrono::steady_clock::time_point start_{};
    int count_ = 0;
};

void Quiet(const char* /*message*/) {}

// Whether a JACK server runs. RtMidi would find out by making a client of its
// own, which leaks its buffers when no server answers; libjack's own
// messages about the missing server are kept off the terminal.
bool JackServerRuns() {
    jack_set_error_function(Quiet);
    jack_set_info_function(Quiet);
    jack_status_t status{};
    jack_client_t* client = jack_client_open("sorvel-probe", JackNoStartServer, &status);
    if (client == nullptr) return false;
    jack_client_close(client);
    return true;
}

class RtMidiPort final : public MidiPort {
public:
    RtMidiPort(std::unique_ptr<RtMidiOut> out, bool limitBursts)
        : out_(std::move(out)), limitBursts_(limitBursts) {}
    ~RtMidiPort() override { out_->closePort(); }
    void Send(std::span<const std::uint8_t> message) override {
        if (limitBursts_) burst_.Before();
        try {
            out_->sendMessage(message.data(), message.size());
        } catch (const RtMidiError&) {
            // A lost message is not worth stopping the music for.
        }
    }

private:
    std::unique_ptr<RtMidiOut> out_;
    bool limitBursts_;
    BurstLimit burst_;
};

}  // namespace

RtMidiPorts::RtMidiPorts() = default;
RtMidiPorts::~RtMidiPorts() = default;

void RtMidiPorts::Probe() {
    names_.clear();
    // A JACK client would otherwise start a server of its own when none runs.
    setenv("JACK_NO_START_SERVER", "1", 0);
    for (const RtMidi::Api api : {RtMidi::LINUX_ALSA, RtMidi::UNIX_JACK}) {
        // Without the sequencer device the ALSA attempt only fails noisily on stderr.
        std::error_code ec;
        if (api == RtMidi::LINUX_ALSA && !std::filesystem::exists("/dev/snd/seq", ec)) continue;
        if (api == RtMidi::UNIX_JACK && !JackServerRuns()) continue;
        auto out = MakeOut(api);
        if (!out) continue;
        const unsigned count = out->getPortCount();
        if (count == 0) continue;
        api_ = api;
        for (unsigned i = 0; i < count; ++i) names_.push_back(out->getPortName(i));
        return;
    }
}

// Looks again every time: a synthesiser started since the last look is found.
int RtMidiPorts::PortCount() {
    Probe();
    return static_cast<int>(names_.size());
}

std::string RtMidiPorts::PortName(int index) {
    if (index < 0 || index >= static_cast<int>(names_.size())) return {};
    return names_[static_cast<std::size_t>(index)];
}

std::unique_ptr<MidiPort> RtMidiPorts::Open(int deviceId) {
    if (deviceId < 0 || deviceId >= static_cast<int>(names_.size())) return nullptr;
    auto out = MakeOut(static_cast<RtMidi::Api>(api_));
    if (!out) return nullptr;
    // The port by its name, in case the list changed since it was counted.
    unsigned index = static_cast<unsigned>(deviceId);
    for (unsigned i = 0; i < out->getPortCount(); ++i) {
        if (out->getPortName(i) == names_[static_cast<std::size_t>(deviceId)]) index = i;
    }
    try {
        out->openPort(index, std::string(kClientName) + " out");
    } catch (const RtMidiError&) {
        return nullptr;
    }
    if (!out->isPortOpen()) return nullptr;
    return std::make_unique<RtMidiPort>(std::move(out), api_ == RtMidi::UNIX_JACK);
}
