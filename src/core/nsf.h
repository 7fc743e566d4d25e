#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "base/profile.h"
#include "core/device_factory.h"
#include "core/device_notice.h"
#include "core/machine.h"
#include "core/nsf_header.h"
#include "core/nsf_metadata.h"
#include "core/settings.h"
#include "core/song_ctrl.h"
#include "core/sound_controls.h"
#include "cpu/cpu.h"
#include "cpu/memory_image.h"
#include "output/stream_output.h"
#include "sound/clean_output.h"
#include "sound/device_context.h"
#include "sound/sound_device.h"
#include "sound/sound_state.h"

class CDSOUND;
class Clock;
class Log;
class MidiPortProvider;

// Builds the device pair for an engine and chip flags (tests put recorders in).
using DeviceFactory = std::function<DevicePair(int engine, std::uint8_t chipFlags, const DeviceContext&)>;

// What the player is built with: the clock that paces frames, the log, the
// folder holding "sorvel.ini", the mixer that makes the output stream (none:
// frames run but nothing is streamed), and the device factory.
struct PlayerServices {
    Clock& clock;
    Log& log;
    std::filesystem::path settingsFolder;
    CDSOUND* sound = nullptr;
    DeviceFactory makeDevices = MakeDevices;
    // The MIDI engine's ports (none: the MIDI engine runs without sound).
    MidiPortProvider* midiPorts = nullptr;
    // The desktop program's session: it makes CURRENT_PATH the working
    // directory at start and saves the settings at exit. Command-line runs
    // only read the settings, so they neither move nor record the user.
    bool ownsSettings = true;
};

// The emulated NSF machine and the one player object: it owns the CPU, the
// memory image, the device pair, the output stream and the loaded file, runs
// one frame at a time and starts songs.
class CNSF final : public CMACHINE, public CSONGCTRL, public SoundControls {
public:
    static constexpr int kSlicesPerFrame = 27;
    static constexpr int kCyclesPerSlice = 1140;
    static constexpr int kInitCycles = 0x20000;  // run twice
    static constexpr std::uint16_t kStubAddress = 0x4100;
    static constexpr std::uint16_t kInitEntry = 0x4103;
    static constexpr std::uint16_t kPlayEntry = 0x4109;

    explicit CNSF(PlayerServices services);
    // Saves the settings.
    ~CNSF() override;
    CNSF(const CNSF&) = delete;
    CNSF& operator=(const CNSF&) = delete;

    // CMACHINE
    bool Load(const std::string& path) override;
    void RunFrame() override;
    void ResetMachine(int unused = 0) override;
    void BusWrite(std::uint16_t address, std::uint8_t value) override;
    std::uint8_t BusRead(std::uint16_t address) override;
    void SetLoaded() override { loaded_ = true; }
    void ClearLoaded() override { loaded_ = false; }
    bool IsLoaded() const override { return loaded_; }
    int GetCpuCycles() const override { return cpu_->GetCycles(); }

    // Loads an NSF, NSF2 or NSFe file held in memory, judged by its magic;
    // `path` names it (for the recording's default name). A file that cannot
    // be played changes nothing.
    bool LoadBytes(std::span<const std::uint8_t> bytes, const std::string& path);
    // Why the last load failed, for the user ("not an NSF file", "No such
    // file or directory", ...); empty after a load that worked.
    const std::string& LoadError() const { return loadError_; }
    LoadFailure LastLoadFailure() const override { return loadFailure_; }

    // CSONGCTRL
    int StartSong(int number) override;
    int GetSong() const override { return currentSong_ + 1; }
    void SetVolume(int level) override;
    const NsfMetadata& Metadata() const override { return metadata_; }

    // SoundControls
    int Engine() const override { return settings_.engine; }
    void CreateDevices(int engine) override;
    void SetChannelEnabled(int channel, bool on) override;
    bool ChannelEnabled(int channel) const override {
        return channelEnabled_.at(static_cast<std::size_t>(channel));
    }
    int TakeLevel(int channel) override;
    void SetDeviceChannelEnabled(int channel, bool on) override;

    // Rebuilds the device pair with the hardware engine's buffers made by
    // `buffers` and noise from a fixed seed, as an offline recording needs;
    // null goes back to the player's own mixer and a fresh seed.
    void MoveDevicesTo(BufferMaker* buffers);
    // A new device pair for `engine` under the song that goes on (a
    // recording's devices and the ones after it): unlike CreateDevices, every
    // channel switch holds, not only the first six.
    void RebuildDevices(int engine);
    // What a device reported for the user since the last call (empty: nothing).
    std::string TakeDeviceNotice() { return notice_.Take(); }
    // The engine the next load builds: with a file loaded, a new pair at once.
    void SelectEngine(int engine);
    // Where the MIDI engine's devices send from their next creation on (a
    // recording swaps in a file). Null: nowhere.
    void SetMidiPorts(MidiPortProvider* ports) { midiPorts_ = ports; }
    MidiPortProvider* MidiPorts() const { return midiPorts_; }
    // Level meters on (the default) or off for both devices, now and after
    // CreateDevices; renders nobody watches turn them off.
    void SetMetering(bool on);

    // One frame of emulation without pacing or streaming: the CPU slices, the
    // PLAY re-entry and both devices' EndFrame.
    void RunEmulationFrame();
    // Device A's sample plus device B's, clamped to 16 bits.
    std::int16_t NextMixedSample();
    // `count` mixed samples in a row, the same as `count` NextMixedSample calls.
    void NextMixedSamples(std::int16_t* out, std::size_t count);
    // Both devices' EndBlock, after a block of samples has been pulled.
    void EndDeviceBlocks();
    int SamplingRate() const { return settings_.samplingRate; }
    // Clean output applies to the software engine alone; without a file
    // loaded, SetOutputQuality waits for the next load.
    void SetOutputQuality(int quality, int filter) override;
    int OutputQuality() const override { return settings_.outputQuality; }
    int OutputFilter() const override { return settings_.outputFilter; }
    bool CleanOutputOn() const { return clean_ != nullptr; }

    // Output stream state (started, stopped and emptied); tells both devices.
    void SetPlaying(bool on);
    // The output stream, its volume and the waveform window's ring.
    StreamOutput& Stream() { return *stream_; }
    const StreamOutput& Stream() const { return *stream_; }
    // Held Space from the front end: frames run four times as fast.
    void SetFastPlay(bool held) { fastPlay_ = held; }

    // Read-only views for the windows and tests.
    const NsfHeader& Header() const { return header_; }
    const std::string& Path() const { return path_; }
    const MemoryImage& Memory() const { return *memory_; }
    const PlayerSettings& Settings() const { return settings_; }
    CCPU& Cpu() { return *cpu_; }
    bool Playing() const { return playing_; }
    // The devices themselves, for tests that check which kind an engine
    // built; the front ends go through SoundControls.
    CSOUNDDEV* DeviceA() const { return deviceA_.get(); }
    CSOUNDDEV* DeviceB() const { return deviceB_.get(); }

private:
    void PaceFrame();
    void StreamBlock();
    DeviceContext MakeContext();
    // Copies 4 KB bank `bank` of the data store (bank 0 when out of range) to `address`.
    void InstallBank(std::uint8_t bank, std::uint16_t address);
    void InstallInitialBanks();
    void WriteDriverStub();

    Clock& clock_;
    Log& log_;
    DeviceFactory makeDevices_;
    bool ownsSettings_;
    CDSOUND* sound_;
    MidiPortProvider* midiPorts_;
    BufferMaker* offlineBuffers_ = nullptr;  // a recording's mixer, while it renders
    DeviceNotice notice_;
    ProfileFile ini_;
    PlayerSettings settings_;

    std::unique_ptr<MemoryImage> memory_;
    std::unique_ptr<CCPU> cpu_;
    std::unique_ptr<CSOUNDDEV> deviceA_;
    std::unique_ptr<CSOUNDDEV> deviceB_;
    std::unique_ptr<CleanOutput> clean_;  // with clean output on the software engine
    SoundState soundState_;
    ApuRegisterFile apuRegisters_{};
    std::array<bool, kChannelCount> channelEnabled_{};

    NsfHeader header_;
    NsfMetadata metadata_;
    std::vector<std::uint8_t> dataStore_;
    std::size_t bankCount_ = 0;
    bool banked_ = false;
    std::string path_;
    std::string loadError_;
    LoadFailure loadFailure_ = LoadFailure::None;
    int currentSong_ = 0;
    bool loaded_ = false;

    std::unique_ptr<StreamOutput> stream_;
    bool metering_ = true;
    bool playing_ = false;
    bool fastPlay_ = false;
    int frameCounter_ = 59;
    std::uint32_t baseTime_ = 0;
};
