#pragma once

#include <cstdint>
#include <memory>

#include "output/midi_port.h"

// One MIDI output port of the MIDI engine: opens it by device number, sends
// short messages while sending is enabled, and resets all sixteen channels.
// Without a port every send is dropped and nothing is reported.
class CMIDIOUT {
public:
    static constexpr int kChannels = 16;
    static constexpr int kControlChange = 0xB0;
    static constexpr int kProgramChange = 0xC0;
    static constexpr int kResetAllControllers = 121;
    static constexpr int kAllNotesOff = 123;
    static constexpr int kChannelVolume = 7;

    // `ports` may be null: then no port ever opens.
    explicit CMIDIOUT(MidiPortProvider* ports);
    // Ends every note on the sixteen channels before the port closes, so
    // that nothing hangs after an engine switch, a new file or exit.
    ~CMIDIOUT();
    CMIDIOUT(const CMIDIOUT&) = delete;
    CMIDIOUT& operator=(const CMIDIOUT&) = delete;

    // Port 0, then the channel reset. Reports success whether or not a port opened.
    bool OpenFirstPort();
    // False, with nothing changed, for a device number at or past the port
    // count; false with no port when the port does not open.
    bool OpenPort(int deviceId);
    bool IsOpen() const { return port_ != nullptr; }

    void Send(int status, int data1, int data2);
    // A two-byte message (Program Change).
    void Send2(int status, int data1);
    // Clearing the flag ends all notes on the sixteen channels at once,
    // although sending is then disabled.
    void SetSendEnabled(bool enabled);
    bool SendEnabled() const { return sendEnabled_; }
    // Reset All Controllers, All Notes Off and Channel Volume 127 on each channel.
    void ResetChannels();

private:
    void AllNotesOffNow();

    MidiPortProvider* ports_;
    std::unique_ptr<MidiPort> port_;
    bool sendEnabled_ = true;
};
