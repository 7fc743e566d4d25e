#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "output/midi_port.h"

// A Standard MIDI File as the MIDI engine's two ports: type 1, 480 ticks a
// quarter note at 500000 µs (a conductor track 0), then one track per port
// opened, each led by a MIDI Port meta event (port 0 the APU's, 1 the
// VRC6's) so that their channels stay apart. Messages are stamped with the
// current tick; Finish ends what still sounds and closes the tracks.
class StandardMidiFile final : public MidiPortProvider {
public:
    static constexpr int kDivision = 480;
    static constexpr int kTempo = 500000;  // µs a quarter note: 960 ticks a second
    static constexpr int kTicksPerFrame = 16;

    StandardMidiFile();
    ~StandardMidiFile() override;

    int PortCount() override { return 2; }
    std::unique_ptr<MidiPort> Open(int deviceId) override;

    void SetTick(std::uint32_t tick) { tick_ = tick; }
    // Note Offs for the notes still on and End of Track, at the current
    // tick; messages sent afterwards are dropped.
    void Finish();
    // The whole file (finished first if need be).
    std::vector<std::uint8_t> Bytes();
    // False, with the reason in `error`, when the file cannot be written.
    bool Save(const std::filesystem::path& path, std::string& error, int* systemError = nullptr);

private:
    struct Track;
    class TrackPort;

    std::array<std::unique_ptr<Track>, 2> tracks_;
    std::uint32_t tick_ = 0;
    bool finished_ = false;
};
