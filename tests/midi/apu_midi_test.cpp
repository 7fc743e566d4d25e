/*
 * Plays register writes into the APU and VRC6 MIDI devices and compares the MIDI messages that
 * come out with the expected ones. Register writes change a channel's state, EndFrame turns that
 * state into messages, and the rig's ports collect them until Take removes them. A DPCM start, a
 * pause and a reset send at once, without waiting for EndFrame. The closing test drives both
 * devices with random writes and checks only that the messages are well formed and that no note
 * stays on.
 */
#include "midi/apu_midi.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "midi/vrc6_midi.h"
#include "support/midi_rig.h"

using namespace midi_test;

namespace {

class ApuMidiTest : public ::testing::Test {
protected:
    void SetUp() override {
        rig.Make();
        // Enables both pulses, the triangle and the noise before any note is written: on the APU,
        // a disabled channel's length counter does not load.
        rig.device->Write(0x4015, 0x0F);
        // Drops the messages of construction, so that each test sees only its own.
        rig.ports.Take();
    }
    MidiMessages Frame() {
        rig.device->EndFrame();
        return rig.ports.Take();
    }
    // A pulse at full constant volume with its length counter halted.
    void Pulse(int ch, int period) {
        const int base = 0x4000 + 4 * ch;
        // Period 427 is 0x1AB, so the registers get 0xAB and 0x09. Writing the fourth register
        // also loads the length counter.
        rig.Write({{base, 0x3F}, {base + 2, period & 0xFF}, {base + 3, 0x08 | (period >> 8)}});
    }

    MidiRig<CAPUMIDI> rig;
};

}  // namespace

// The device sends its set-up once when built and again through its own reset, hence the doubled
// sequence. Destroying it must silence the port and leave a definition file behind.
TEST(ApuMidi, ConstructionResetsTheChannelsAndSetsUpTwiceForItsOwnReset) {
    MidiRig<CAPUMIDI> rig;
    rig.Make();
    EXPECT_EQ(rig.ports.Take(0), Join({ChannelReset(), DefaultSetUp(), ChannelReset(), DefaultSetUp()}));
    EXPECT_TRUE(rig.ports.Take(1).empty());
    rig.device.reset();
    EXPECT_EQ(rig.ports.Take(0), AllNotesOff());
    EXPECT_TRUE(std::filesystem::exists(rig.home / "default.mdf"));
}

TEST_F(ApuMidiTest, PulsePeriodsBecomeNotesAtFullVelocityFollowedByExpression) {
    struct Case {
        int ch;
        int period;
        std::uint8_t note;
    };
    // On the NTSC clock a pulse sounds at 1789773 / (16 * (period + 1)) Hz: 253 gives about 440
    // Hz, note 69, and 427 about 261 Hz, note 60.
    for (const Case c : {Case{0, 253, 69}, Case{0, 427, 60}, Case{1, 253, 69}, Case{1, 0x7FF, 33}}) {
        SCOPED_TRACE(c.period);
        // Without the reset, the note of the case before would put a Note Off ahead of the
        // expected messages.
        rig.device->Reset();
        rig.device->Write(0x4015, 0x0F);
        rig.ports.Take();
        Pulse(c.ch, c.period);
        const auto status = static_cast<std::uint8_t>(c.ch);
        EXPECT_EQ(Frame(), (MidiMessages{{static_cast<std::uint8_t>(0x90 + status), c.note, 127},
                                         {static_cast<std::uint8_t>(0xB0 + status), 11, 127}}));
        // A frame in which nothing changed sends nothing.
        EXPECT_TRUE(Frame().empty());
    }
}

TEST_F(ApuMidiTest, APulseAtPeriod8OrBelowIsSilent) {
    Pulse(0, 253);
    Frame();
    Pulse(0, 8);
    EXPECT_EQ(Frame(), (MidiMessages{{0x80, 69, 0}}));
}

TEST_F(ApuMidiTest, ALevelRiseOfThreeRetriggersAndAFallSendsNoExpressionByDefault) {
    rig.Write({{0x4000, 0x34}, {0x4002, 253}, {0x4003, 0x08}});  // level 4
    // Expression fits 127 * sqrt(level / 15) rounded down: level 4 gives 65, level 6 gives 80 and
    // level 9 gives 98.
    EXPECT_EQ(Frame(), (MidiMessages{{0x90, 69, 127}, {0xB0, 11, 65}}));
    rig.Write({{0x4000, 0x36}});  // a rise of 2: Expression only
    EXPECT_EQ(Frame(), (MidiMessages{{0xB0, 11, 80}}));
    rig.Write({{0x4000, 0x39}});  // a rise of 3: a new note
    EXPECT_EQ(Frame(), (MidiMessages{{0x80, 69, 0}, {0x90, 69, 127}, {0xB0, 11, 98}}));
    rig.Write({{0x4000, 0x35}});  // DecayEnabled is off: nothing
    EXPECT_TRUE(Frame().empty());
    rig.Write({{0x4000, 0x30}});  // level 0 ends the note
    EXPECT_EQ(Frame(), (MidiMessages{{0x80, 69, 0}}));
}

// The triangle's wave takes 32 steps against the pulse's 16, so period 253 sounds at 220 Hz, note
// 57. It sends no Expression.
TEST_F(ApuMidiTest, TheTrianglePlaysAnOctaveBelowTheSamePulsePeriod) {
    rig.Write({{0x4008, 0xFF}, {0x400A, 253}, {0x400B, 0x08}});
    EXPECT_EQ(Frame(), (MidiMessages{{0x92, 57, 90}}));
    EXPECT_TRUE(Frame().empty());
    rig.Write({{0x400A, 7}, {0x400B, 0x08}});
    EXPECT_EQ(Frame(), (MidiMessages{{0x82, 57, 0}}));
}

TEST_F(ApuMidiTest, TheNoiseStrikesItsDrumKeyWhenLoudEnough) {
    rig.Write({{0x400C, 0x37}, {0x400E, 3}, {0x400F, 0x08}});  // level 7: not above the threshold
    EXPECT_TRUE(Frame().empty());
    rig.Write({{0x400C, 0x3F}, {0x400E, 4}});
    EXPECT_EQ(Frame(), (MidiMessages{{0x99, 44, 100}}));
    rig.Write({{0x400C, 0x30}});
    // The Note Off must name the key that was struck, on the drum channel, or the key would stay
    // on.
    EXPECT_EQ(Frame(), (MidiMessages{{0x89, 44, 0}}));
}

TEST_F(ApuMidiTest, ADpcmStartStrikesItsKeyAtOnceAndItsEndIsFoundByCounting) {
    rig.Write({{0x4010, 0x8F}, {0x4013, 1}});  // 15360 + 960 bits at 33146 a second: one frame
    // The write to 0x4013 alone strikes the key, before 0x4015 starts the sample and before any
    // frame ends.
    EXPECT_EQ(rig.ports.Take(), (MidiMessages{{0x99, 36, 100}}));
    rig.device->Write(0x4015, 0x1F);
    EXPECT_EQ(rig.device->Read(0x4015) & 0x10, 0x10);
    EXPECT_EQ(Frame(), (MidiMessages{{0x89, 36, 0}}));
    // Bit 7 is set once the sample has ended, and reading clears it, so the second read gives 0.
    EXPECT_EQ(rig.device->Read(0x4015), 0x80);
    EXPECT_EQ(rig.device->Read(0x4015), 0x00);
}

TEST(ApuMidi, ADpcmStartWithTheChannelOffInTheDefinitionSendsNothing) {
    MidiRig<CAPUMIDI> rig;
    // The definition has to be in place before Make, since the device takes its settings when it
    // is built.
    WriteText(rig.home / "default.mdf", "[PCM-CHANNEL]\nChannelEnabled=0\n");
    rig.Make();
    rig.ports.Take();
    rig.Write({{0x4013, 1}});
    EXPECT_TRUE(rig.ports.Take().empty());
}

TEST_F(ApuMidiTest, PausingEndsAllNotesAndHoldsTheRest) {
    Pulse(0, 253);
    Frame();
    rig.device->SetPlaying(false);
    EXPECT_EQ(rig.ports.Take(), AllNotesOff());
    // While paused the device still follows the registers and only the sending is held. It
    // therefore counts note 60 as sounding, and on resuming sends a Note Off for it although its
    // Note On never went out.
    Pulse(0, 427);
    EXPECT_TRUE(Frame().empty());
    rig.device->SetPlaying(true);
    Pulse(0, 253);
    EXPECT_EQ(Frame(), (MidiMessages{{0x80, 60, 0}, {0x90, 69, 127}, {0xB0, 11, 127}}));
}

TEST_F(ApuMidiTest, ResetEndsTheSoundingNoteByItsOwnNumberBeforeTheChannelReset) {
    Pulse(1, 427);
    Frame();
    rig.device->Reset();
    EXPECT_EQ(rig.ports.Take(), Join({{{0x81, 60, 0}}, ChannelReset(), DefaultSetUp()}));
}

TEST_F(ApuMidiTest, MutedOrStoppedChannelsEndTheirNotes) {
    Pulse(0, 253);
    Frame();
    rig.device->SetChannelEnabled(0, false);
    EXPECT_EQ(Frame(), (MidiMessages{{0x80, 69, 0}}));
    rig.device->SetChannelEnabled(0, true);
    // Starts the note again, so that the write to 0x4015 below has one to end.
    Frame();
    rig.device->Write(0x4015, 0x0E);
    EXPECT_EQ(Frame(), (MidiMessages{{0x80, 69, 0}}));
    EXPECT_EQ(rig.device->Read(0x4015) & 1, 0);
}

// A period that grew by half at each step would pass the range of a 32-bit int after 35 steps from
// 0x7FF, so 600 frames are ample to show a missing limit.
TEST_F(ApuMidiTest, ARunawaySweepStaysInRange) {
    Pulse(0, 0x7FF);
    rig.Write({{0x4001, 0x81}});  // up, shift 1, every frame
    for (int frame = 0; frame < 600; ++frame) rig.device->EndFrame();
    rig.Write({{0x4001, 0x89}, {0x4002, 20}, {0x4003, 0x08}});  // down past zero
    for (int frame = 0; frame < 600; ++frame) rig.device->EndFrame();
    SUCCEED();  // UBSan watches the arithmetic
}

namespace {

// Plays `writes` random register writes over a few hundred frames, with
// pauses and resets among them, and destroys the device.
template <class Device>
MidiMessages RandomRun(MidiRig<Device>& rig, int port, int first, int last, std::uint32_t seed) {
    rig.Make();
    // An xorshift generator: the same seed repeats the same run. The seed must not be 0, which
    // would yield only zeros.
    std::uint32_t x = seed;
    const auto next = [&x] {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        return x;
    };
    for (int frame = 0; frame < 600; ++frame) {
        for (int i = static_cast<int>(next() % 6); i > 0; --i) {
            // The address is drawn in its own statement because the order in which arguments are
            // evaluated is unspecified. The 1 added makes `last` itself reachable.
            const int address =
                first + static_cast<int>(next() % static_cast<std::uint32_t>(last - first + 1));
            rig.device->Write(address, static_cast<int>(next() & 0xFF));
        }
        if (next() % 50 == 0) rig.device->Read(0x4015);
        if (next() % 97 == 0) rig.device->SetPlaying(false);
        if (next() % 89 == 0) rig.device->SetPlaying(true);
        if (next() % 211 == 0) rig.device->Reset();
        rig.device->EndFrame();
    }
    // Sending is turned back on in case the loop ended in a pause, and the device is destroyed
    // before Take so that its closing messages are included.
    rig.device->SetPlaying(true);
    rig.device.reset();
    return rig.ports.Take(port);
}

// Every message is whole and well formed, and no note is left on at the end.
void ExpectWellFormedAndNothingHanging(const MidiMessages& sent) {
    // Indexed by channel, then key: true while a note is on.
    std::array<std::array<bool, 128>, 16> on{};
    for (const MidiMessage& m : sent) {
        ASSERT_FALSE(m.empty());
        ASSERT_GE(m[0], 0x80);
        const int kind = m[0] & 0xF0;
        // Program Change carries one data byte, and the other kinds expected here carry two.
        ASSERT_EQ(m.size(), kind == 0xC0 ? 2u : 3u);
        for (std::size_t i = 1; i < m.size(); ++i) ASSERT_LT(m[i], 0x80);
        auto& keys = on[m[0] & 15];
        // A Note On at velocity 0 counts as a Note Off.
        if (kind == 0x90) keys[m[1]] = m[2] != 0;
        if (kind == 0x80) keys[m[1]] = false;
        if (kind == 0xB0 && m[1] == 123) keys.fill(false);
    }
    for (const auto& keys : on) EXPECT_EQ(std::count(keys.begin(), keys.end(), true), 0);
}

}  // namespace

TEST(MidiDevices, RandomWritesSendWellFormedMessagesAndLeaveNoNoteOn) {
    for (const std::uint32_t seed : {1u, 0xC0FFEEu, 0x9E3779B9u}) {
        SCOPED_TRACE(seed);
        MidiRig<CAPUMIDI> apu;
        const MidiMessages apuSent = RandomRun(apu, 0, 0x4000, 0x4015, seed);
        // Guards against a run that passes merely because the device stayed silent.
        EXPECT_GT(std::count_if(apuSent.begin(), apuSent.end(),
                                [](const MidiMessage& m) { return (m[0] & 0xF0) == 0x90; }),
                  10);
        ExpectWellFormedAndNothingHanging(apuSent);
        MidiRig<CVRC6MIDI> vrc6;
        const MidiMessages vrc6Sent = RandomRun(vrc6, 1, 0x9000, 0xB002, seed);
        ExpectWellFormedAndNothingHanging(vrc6Sent);
    }
}
