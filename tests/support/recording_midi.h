/*
 * Stands in for the MIDI output system so that tests can compare the exact bytes sent. Opening a
 * port hands out a Recorder that appends each message to the port's entry in `ports`, so the log
 * outlives the opened object and is read through Take or directly. A Recorder keeps a reference
 * into that vector: this object must outlive what it opened, and `ports` must not grow meanwhile.
 * The midi_test functions build expected lists to compare with such a log.
 */
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "output/midi_port.h"

using MidiMessage = std::vector<std::uint8_t>;
using MidiMessages = std::vector<MidiMessage>;

// A MIDI system for tests: named ports that remember every message sent to
// them (across openings) and how often they were opened and closed.
class RecordingMidiPorts final : public MidiSystem {
public:
    struct Port {
        std::string name;
        // Cleared by a test to make Open return null; such a try is not counted in `opened`.
        bool opens = true;
        MidiMessages sent{};
        int opened = 0;
        int closed = 0;
    };

    explicit RecordingMidiPorts(std::vector<std::string> names = {"Port A", "Port B"}) {
        for (auto& name : names) ports.push_back({std::move(name)});
    }

    int PortCount() override { return static_cast<int>(ports.size()); }
    std::string PortName(int index) override { return ports.at(static_cast<std::size_t>(index)).name; }
    std::unique_ptr<MidiPort> Open(int deviceId) override {
        if (deviceId < 0 || deviceId >= PortCount()) return nullptr;
        Port& port = ports[static_cast<std::size_t>(deviceId)];
        if (!port.opens) return nullptr;
        ++port.opened;
        return std::make_unique<Recorder>(port);
    }

    // Messages of port `index`, and then forgets them.
    MidiMessages Take(int index = 0) {
        // The swap leaves the port's log empty, so the next call returns only what was sent in
        // between. An index out of range makes at() throw.
        MidiMessages out;
        out.swap(ports.at(static_cast<std::size_t>(index)).sent);
        return out;
    }

    std::vector<Port> ports;

private:
    class Recorder final : public MidiPort {
    public:
        explicit Recorder(Port& port) : port_(port) {}
        ~Recorder() override { ++port_.closed; }
        void Send(std::span<const std::uint8_t> message) override {
            port_.sent.emplace_back(message.begin(), message.end());
        }

    private:
        Port& port_;
    };
};

// The messages that every channel reset and definition set-up are made of.
namespace midi_test {

inline MidiMessages ChannelReset() {
    MidiMessages out;
    for (std::uint8_t n = 0; n < 16; ++n) {
        // For each of the 16 channels: reset all controllers (121), all notes off (123), then full
        // volume (7), 48 messages in all.
        out.push_back({static_cast<std::uint8_t>(0xB0 + n), 121, 0});
        out.push_back({static_cast<std::uint8_t>(0xB0 + n), 123, 0});
        out.push_back({static_cast<std::uint8_t>(0xB0 + n), 7, 127});
    }
    return out;
}

inline MidiMessages AllNotesOff() {
    MidiMessages out;
    for (std::uint8_t n = 0; n < 16; ++n) out.push_back({static_cast<std::uint8_t>(0xB0 + n), 123, 0});
    return out;
}

// What Apply sends for the default definition.
inline MidiMessages DefaultSetUp() {
    MidiMessages out;
    for (std::uint8_t slot = 0; slot < 16; ++slot) {
        const auto cc = static_cast<std::uint8_t>(0xB0 + slot);
        // Slots 3 and 4 each send controller 127 on 0xB9 instead of on their own channel, and get
        // volume 100 where the others get 127.
        if (slot == 3 || slot == 4) {
            out.push_back({0xB9, 127, 0});
            out.push_back({cc, 7, 100});
        } else {
            out.push_back({cc, 123, 0});
            out.push_back({static_cast<std::uint8_t>(0xC0 + slot), 0});
            out.push_back({cc, 126, 0});
            out.push_back({cc, 7, 127});
        }
    }
    return out;
}

// Keeps the order of the parts, because message lists compare element by element.
inline MidiMessages Join(std::initializer_list<MidiMessages> parts) {
    MidiMessages out;
    for (const auto& part : parts) out.insert(out.end(), part.begin(), part.end());
    return out;
}

}  // namespace midi_test
