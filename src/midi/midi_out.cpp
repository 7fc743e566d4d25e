/*
 * Opens a port through a provider and hands it short messages as byte arrays. Ordinary sends need
 * both the send flag and a port, while the silencing path checks for the port alone, so a pause or
 * the destructor can still end notes with sending disabled.
 */
#include "midi/midi_out.h"

#include <array>

namespace {
std::uint8_t Byte(int value) {
    return static_cast<std::uint8_t>(value & 0xFF);
}
}  // namespace

CMIDIOUT::CMIDIOUT(MidiPortProvider* ports) : ports_(ports) {}

CMIDIOUT::~CMIDIOUT() {
    AllNotesOffNow();
}

bool CMIDIOUT::OpenFirstPort() {
    // The result can be ignored, because the reset's sends are dropped when there is no port.
    OpenPort(0);
    ResetChannels();
    return true;
}

bool CMIDIOUT::OpenPort(int deviceId) {
    if (ports_ == nullptr || deviceId < 0 || deviceId >= ports_->PortCount()) return false;
    port_ = ports_->Open(deviceId);
    return port_ != nullptr;
}

void CMIDIOUT::Send(int status, int data1, int data2) {
    if (!sendEnabled_ || !port_) return;
    const std::array<std::uint8_t, 3> message{Byte(status), Byte(data1), Byte(data2)};
    port_->Send(message);
}

void CMIDIOUT::Send2(int status, int data1) {
    if (!sendEnabled_ || !port_) return;
    const std::array<std::uint8_t, 2> message{Byte(status), Byte(data1)};
    port_->Send(message);
}

void CMIDIOUT::SetSendEnabled(bool enabled) {
    sendEnabled_ = enabled;
    if (!enabled) AllNotesOffNow();
}

void CMIDIOUT::ResetChannels() {
    for (int channel = 0; channel < kChannels; ++channel) {
        Send(kControlChange + channel, kResetAllControllers, 0);
        Send(kControlChange + channel, kAllNotesOff, 0);
        Send(kControlChange + channel, kChannelVolume, 127);
    }
}

void CMIDIOUT::AllNotesOffNow() {
    if (!port_) return;
    for (int channel = 0; channel < kChannels; ++channel) {
        // Built here and not passed through Send, which would drop it once the flag is cleared.
        const std::array<std::uint8_t, 3> message{Byte(kControlChange + channel), kAllNotesOff, 0};
        port_->Send(message);
    }
}
