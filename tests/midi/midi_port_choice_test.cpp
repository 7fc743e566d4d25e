/*
 * Checks which output port each of the two devices gets, 0 for the APU and 1 for the VRC6, from
 * the settings and the names of the ports present. The choice is visible through PortIndex and
 * then acted on by Open, which returns null when there is no port to use. The two devices never
 * share a port in these cases.
 */
#include "midi/midi_port_choice.h"

#include <gtest/gtest.h>

#include "base/log.h"
#include "base/profile.h"
#include "support/recording_midi.h"
#include "support/test_support.h"

TEST(MidiPortChoice, PicksThePortsByAPartOfTheirNames) {
    struct Case {
        std::vector<std::string> names;
        MidiPortSettings settings;
        std::optional<int> apu;
        std::optional<int> vrc6;
    };
    const std::vector<std::string> three = {"Midi Through:Midi Through Port-0",
                                            "FLUID Synth:Synth input port", "USB Keyboard:MIDI 1"};
    const std::vector<Case> cases = {
        {three, {}, 0, 1},                        // the first and second ports
        {three, {"fluid", "keyboard"}, 1, 2},     // by name, in any case
        {three, {"FLUID", ""}, 1, std::nullopt},  // the VRC6's default is now the APU's port
        {three, {"", "synth"}, 0, 1},
        {three, {"", "through"}, 0, std::nullopt},  // the APU's port again
        {three, {"nothing", "nothing"}, std::nullopt, std::nullopt},
        {{"Only"}, {}, 0, std::nullopt},  // a single port: the VRC6 sends nothing
        {{}, {}, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.settings.apuPort + "/" + c.settings.vrc6Port);
        RecordingMidiPorts ports(c.names);
        // The log is optional: null is accepted.
        MidiPortChoice choice(ports, c.settings, nullptr);
        EXPECT_EQ(choice.PortIndex(0), c.apu);
        EXPECT_EQ(choice.PortIndex(1), c.vrc6);
        EXPECT_EQ(choice.Open(0) != nullptr, c.apu.has_value());
        EXPECT_EQ(choice.Open(1) != nullptr, c.vrc6.has_value());
    }
}

TEST(MidiPortChoice, ReadsItsSettingsAndLogsThePortsFoundAndOpened) {
    TempDir home;
    WriteText(home / "sorvel.ini", "[midi]\napu_port=Synth\n");
    const MidiPortSettings settings = ReadMidiPortSettings(ProfileFile(home / "sorvel.ini"));
    EXPECT_EQ(settings.apuPort, "Synth");
    EXPECT_EQ(settings.vrc6Port, "");

    Log log(home.Path());
    RecordingMidiPorts ports({"Midi Through", "Soft Synth"});
    MidiPortChoice choice(ports, settings, &log);
    EXPECT_NE(choice.Open(0), nullptr);
    // "Synth" matches only the second name, so index 1 is the one opened.
    EXPECT_EQ(ports.ports[1].opened, 1);
    // The log object is still alive here, so its lines must reach the file as they are written.
    const std::string text = ReadText(home / "log.txt");
    EXPECT_NE(text.find("Midi Through"), std::string::npos);
    EXPECT_NE(text.find("APU のMIDI出力ポート: Soft Synth"), std::string::npos);

    // The empty list is spelled out because a default-constructed RecordingMidiPorts does have
    // ports.
    RecordingMidiPorts none(std::vector<std::string>{});
    MidiPortChoice nothing(none, {}, &log);
    EXPECT_EQ(nothing.Open(0), nullptr);
    EXPECT_NE(ReadText(home / "log.txt").find("MIDI出力ポートが見つかりません"), std::string::npos);
}
