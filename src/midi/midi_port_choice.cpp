/*
 * Resolves two fixed device numbers to ports of the MIDI system, by part of a name or, for an
 * empty setting, by position. Opening counts the ports once and uses that count for both the log
 * and the choice, so the two agree. A null result means that no port was chosen or that the system
 * did not open it.
 */
#include "midi/midi_port_choice.h"

#include <algorithm>
#include <cctype>

#include "base/log.h"
#include "base/profile.h"

namespace {

constexpr const char* kSection = "MIDI";
constexpr std::array<const char*, 2> kRoles = {"APU", "VRC6"};

std::string Lower(std::string text) {
    // The unsigned char parameter matters: std::tolower is undefined for negative values other
    // than EOF.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

}  // namespace

MidiPortSettings ReadMidiPortSettings(const ProfileFile& file) {
    return {file.GetString(kSection, "APU_PORT", ""), file.GetString(kSection, "VRC6_PORT", "")};
}

MidiPortChoice::MidiPortChoice(MidiSystem& system, MidiPortSettings settings, Log* log)
    : system_(system), settings_(std::move(settings)), log_(log) {}

// Devices 0 and 1 always exist here; whether a port stands behind them is up to Open.
int MidiPortChoice::PortCount() {
    return 2;
}

std::optional<int> MidiPortChoice::Find(const std::string& part, int fallback, int count) {
    // With a single port, the fallback 1 is out of range and the second device gets none.
    if (part.empty()) return fallback < count ? std::optional<int>(fallback) : std::nullopt;
    const std::string wanted = Lower(part);
    for (int i = 0; i < count; ++i) {
        // The lowest matching index wins when several names contain the text.
        if (Lower(system_.PortName(i)).find(wanted) != std::string::npos) return i;
    }
    return std::nullopt;
}

std::optional<int> MidiPortChoice::PortIndex(int deviceId) {
    return PortIndex(deviceId, system_.PortCount());
}

std::optional<int> MidiPortChoice::PortIndex(int deviceId, int count) {
    if (deviceId < 0 || deviceId > 1) return std::nullopt;
    const auto apu = Find(settings_.apuPort, 0, count);
    if (deviceId == 0) return apu;
    const auto vrc6 = Find(settings_.vrc6Port, 1, count);
    // If both settings match port 0, device 1 gets none.
    return vrc6 == apu ? std::nullopt : vrc6;
}

std::unique_ptr<MidiPort> MidiPortChoice::Open(int deviceId) {
    const int count = system_.PortCount();
    if (log_ != nullptr) {
        if (count == 0) log_->Write("MIDI出力ポートが見つかりません\n");
        for (int i = 0; i < count; ++i)
            log_->Printf("MIDI出力ポート %d: %s\n", i, system_.PortName(i).c_str());
    }
    const auto index = PortIndex(deviceId, count);
    // Clamped because an out-of-range device number reaches this line before it is turned away
    // below.
    const char* role = kRoles[static_cast<std::size_t>(std::clamp(deviceId, 0, 1))];
    if (!index) {
        if (log_ != nullptr && count > 0) log_->Printf("%s のMIDI出力ポートはありません\n", role);
        return nullptr;
    }
    auto port = system_.Open(*index);
    if (log_ != nullptr) {
        log_->Printf(port ? "%s のMIDI出力ポート: %s\n" : "%s のMIDI出力ポート %s を開けません\n", role,
                     system_.PortName(*index).c_str());
    }
    return port;
}
