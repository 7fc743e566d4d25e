#pragma once

// What the front ends change about the sound while a file plays: the engine,
// each channel's switch and level meter, and the mute key. The player
// implements it; the windows see no device.
class SoundControls {
public:
    // 0-4 the APU's channels, 5-12 the expansion chip's channels 0-7.
    static constexpr int kChannelCount = 13;

    virtual ~SoundControls() = default;

    virtual int Engine() const = 0;
    // Builds a new device pair for `engine` and the loaded file's chip; the
    // first six channels keep their switches.
    virtual void CreateDevices(int engine) = 0;

    // The software engine's output: exact (0) or clean (1), and the clean
    // output's filter (0 Famicom, 1 NES); a new device pair at once.
    virtual int OutputQuality() const = 0;
    virtual int OutputFilter() const = 0;
    virtual void SetOutputQuality(int quality, int filter) = 0;

    virtual void SetChannelEnabled(int channel, bool on) = 0;
    virtual bool ChannelEnabled(int channel) const = 0;
    // The channel's peak since the last call.
    virtual int TakeLevel(int channel) = 0;

    // The mute key: channel `channel` (0-7) of both devices on or off, while
    // ChannelEnabled stays as it is and the next device pair forgets it.
    virtual void SetDeviceChannelEnabled(int channel, bool on) = 0;
};
