#include "platform/rtmidi_ports.h"

#include <jack/jack.h>
#include <rtmidi/RtMidi.h>
#include <rtmidi/rtmidi_c.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "platform/shared_library.h"

// The functions of librtmidi and libjack that are called by name. RtMidi's
// objects are made and freed through its C functions; everything else goes
// through the objects' own virtual functions, which need no symbol.
struct RtMidiPorts::Libraries {
    std::unique_ptr<SharedLibrary> rtmidi;
    std::unique_ptr<SharedLibrary> jack;
    decltype(&rtmidi_out_create) outCreate = nullptr;
    decltype(&rtmidi_out_free) outFree = nullptr;
    decltype(&jack_set_error_function) setJackError = nullptr;
    decltype(&jack_set_info_function) setJackInfo = nullptr;
    decltype(&jack_client_open) jackOpen = nullptr;
    decltype(&jack_client_close) jackClose = nullptr;

    static std::shared_ptr<const Libraries> Load() {
        std::string error;
        auto l = std::make_shared<Libraries>();
        l->rtmidi = SharedLibrary::Open("librtmidi.so.6", error);
        l->jack = SharedLibrary::Open("libjack.so.0", error);
        if (!l->rtmidi || !l->jack) return nullptr;
        const bool all = l->rtmidi->Bind(l->outCreate, "rtmidi_out_create", error) &&
                         l->rtmidi->Bind(l->outFree, "rtmidi_out_free", error) &&
                         l->jack->Bind(l->setJackError, "jack_set_error_function", error) &&
                         l->jack->Bind(l->setJackInfo, "jack_set_info_function", error) &&
                         l->jack->Bind(l->jackOpen, "jack_client_open", error) &&
                         l->jack->Bind(l->jackClose, "jack_client_close", error);
        return all ? std::move(l) : nullptr;
    }
};

namespace {

constexpr const char* kClientName = "Sorvel";

// RtMidi reports through a callback instead of throwing once one is set;
// failures then show as a port that did not open.
void IgnoreError(RtMidiError::Type /*type*/, const std::string& /*text*/, void* /*data*/) {}

// An RtMidiOut made by librtmidi's C functions, freed by them.
class Output {
public:
    Output(std::shared_ptr<const RtMidiPorts::Libraries> libraries, RtMidi::Api api)
        : libraries_(std::move(libraries)),
          wrapper_(libraries_->outCreate(static_cast<RtMidiApi>(api), kClientName)) {
        if (wrapper_ != nullptr && wrapper_->ok && wrapper_->ptr != nullptr) {
            out_ = static_cast<RtMidiOut*>(wrapper_->ptr);
            // Through the base class's virtual function: RtMidiOut's inline
            // one would call into the library by name.
            static_cast<RtMidi*>(out_)->setErrorCallback(IgnoreError, nullptr);
        }
    }
    ~Output() {
        if (wrapper_ != nullptr) libraries_->outFree(wrapper_);
    }
    Output(const Output&) = delete;
    Output& operator=(const Output&) = delete;

    // Null when there is no such MIDI system here (no /dev/snd/seq, no JACK server).
    RtMidiOut* Get() const { return out_; }

private:
    std::shared_ptr<const RtMidiPorts::Libraries> libraries_;
    RtMidiOutPtr wrapper_;
    RtMidiOut* out_ = nullptr;
};

std::unique_ptr<Output> MakeOut(const std::shared_ptr<const RtMidiPorts::Libraries>& libraries,
                                RtMidi::Api api) {
    auto out = std::make_unique<Output>(libraries, api);
    return out->Get() != nullptr ? std::move(out) : nullptr;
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
bool JackServerRuns(const RtMidiPorts::Libraries& libraries) {
    libraries.setJackError(Quiet);
    libraries.setJackInfo(Quiet);
    jack_status_t status{};
    jack_client_t* client = libraries.jackOpen("sorvel-probe", JackNoStartServer, &status);
    if (client == nullptr) return false;
    libraries.jackClose(client);
    return true;
}

class RtMidiPort final : public MidiPort {
public:
    RtMidiPort(std::unique_ptr<Output> out, bool limitBursts)
        : out_(std::move(out)), limitBursts_(limitBursts) {}
    ~RtMidiPort() override {
        // JACK passes a client's messages on in its next cycles, which a busy
        // machine runs late: closed at once, the port would drop the last
        // ones (the closing all-notes-off above all, leaving notes hanging).
        if (limitBursts_) std::this_thread::sleep_until(lastSend_ + kDrain);
        out_->Get()->closePort();
    }
    void Send(std::span<const std::uint8_t> message) override {
        if (limitBursts_) {
            burst_.Before();
            lastSend_ = std::chrono::steady_clock::now();
        }
        try {
            out_->Get()->sendMessage(message.data(), message.size());
        } catch (const RtMidiError&) {
            // A lost message is not worth stopping the music for.
        }
    }

private:
    static constexpr auto kDrain = std::chrono::milliseconds(100);

    std::unique_ptr<Output> out_;
    bool limitBursts_;  // JACK's ports
    BurstLimit burst_;
    std::chrono::steady_clock::time_point lastSend_{};
};

}  // namespace

RtMidiPorts::RtMidiPorts() = default;
RtMidiPorts::~RtMidiPorts() = default;

void RtMidiPorts::Probe() {
    names_.clear();
    // The libraries are loaded when the ports are first looked at, so that a
    // program that never plays MIDI never loads them.
    if (!libraries_) libraries_ = Libraries::Load();
    if (!libraries_) return;
    // A JACK client would otherwise start a server of its own when none runs.
    setenv("JACK_NO_START_SERVER", "1", 0);
    for (const RtMidi::Api api : {RtMidi::LINUX_ALSA, RtMidi::UNIX_JACK}) {
        // Without the sequencer device the ALSA attempt only fails noisily on stderr.
        std::error_code ec;
        if (api == RtMidi::LINUX_ALSA && !std::filesystem::exists("/dev/snd/seq", ec)) continue;
        if (api == RtMidi::UNIX_JACK && !JackServerRuns(*libraries_)) continue;
        const auto out = MakeOut(libraries_, api);
        if (!out) continue;
        const unsigned count = out->Get()->getPortCount();
        if (count == 0) continue;
        api_ = api;
        for (unsigned i = 0; i < count; ++i) names_.push_back(out->Get()->getPortName(i));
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
    if (deviceId < 0 || deviceId >= static_cast<int>(names_.size()) || !libraries_) return nullptr;
    auto holder = MakeOut(libraries_, static_cast<RtMidi::Api>(api_));
    if (!holder) return nullptr;
    RtMidiOut* out = holder->Get();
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
    return std::make_unique<RtMidiPort>(std::move(holder), api_ == RtMidi::UNIX_JACK);
}
