/*
 * Checks how a player passes bus accesses, channel switches, resets, frames and volume on to its
 * pair of devices, and which device classes the factory builds for an engine and a chip mask. The
 * player tests run on two recording devices, A for the APU and B for expansion sound, and read
 * their logs after each call. The factory test needs no player and identifies the devices it gets
 * by dynamic_cast.
 */
#include <gtest/gtest.h>

#include "chips/fds.h"
#include "chips/fds_hw.h"
#include "chips/fme7.h"
#include "chips/fme7_hw.h"
#include "chips/mmc5.h"
#include "chips/mmc5_hw.h"
#include "chips/n106.h"
#include "chips/n106_hw.h"
#include "chips/vrc6.h"
#include "chips/vrc6_hw.h"
#include "fm/vrc7.h"
#include "fm/vrc7_hw.h"
#include "midi/apu_midi.h"
#include "midi/vrc6_midi.h"
#include "sound/apu.h"
#include "sound/apu_hw.h"
#include "sound/null_device.h"
#include "support/fake_machine.h"
#include "support/player_fixture.h"

namespace {

using Access = RecordingDevice::Access;

class Player : public PlayerTest {
protected:
    void SetUp() override {
        MakePlayer(true);
        ASSERT_TRUE(player->Load(FixturePath("idle.nsf")));
        // Making devices writes $4015, as the CreateDevices test expects, so the write logs are
        // emptied here. The other logs are not cleared, which is why later tests look at back() or
        // compare with an earlier count.
        deviceA->writes.clear();
        deviceB->writes.clear();
    }
};

// Device B is offered every write in the table, device A only those in $4000-$4017, and the image
// changes only in $6000-$7FFF. The addresses sit on the edges of those ranges, such as $4017 and
// $4018.
TEST_F(Player, BusRoutesWritesToImageAndDevices) {
    struct Case {
        std::uint16_t address;
        bool toA;
        bool toImage;
    };
    const std::vector<Case> cases = {
        {0x4000, true, false},  {0x4017, true, false}, {0x4018, false, false}, {0x2000, false, false},
        {0x5FF8, false, false}, {0x6000, false, true}, {0x7FFF, false, true},  {0x8000, false, false},
    };
    for (const Case& c : cases) {
        deviceA->writes.clear();
        deviceB->writes.clear();
        // An address that must not reach the image is checked as unchanged, so its old byte is
        // taken first.
        const std::uint8_t before = Ram(c.address);
        player->BusWrite(c.address, 0x5A);
        EXPECT_EQ(deviceA->writes.size(), c.toA ? 1u : 0u) << std::hex << c.address;
        // Comparing the whole log also catches a write delivered twice.
        EXPECT_EQ(deviceB->writes, (std::vector<Access>{{c.address, 0x5A}})) << std::hex << c.address;
        EXPECT_EQ(Ram(c.address), c.toImage ? 0x5A : before) << std::hex << c.address;
    }
}

// The two devices answer with different values, so each result shows who was asked. $4017 is read
// from B although writes to it go to A, and $8000 comes from the image.
TEST_F(Player, BusReadsGoToApuDeviceOrExpansionDevice) {
    deviceA->readValue = 0xA1;
    deviceB->readValue = 0xB2;
    EXPECT_EQ(player->BusRead(0x4015), 0xA1);
    EXPECT_EQ(player->BusRead(0x4000), 0xA1);
    EXPECT_EQ(player->BusRead(0x4016), 0xB2);
    EXPECT_EQ(player->BusRead(0x4017), 0xB2);
    EXPECT_EQ(player->BusRead(0x4105), 0xB2);  // the stub area reads through device B
    EXPECT_EQ(player->BusRead(0x2000), 0xB2);
    EXPECT_EQ(player->BusRead(0x8000), Ram(0x8000));
    // The full list proves that the other reads never touched device A.
    EXPECT_EQ(deviceA->reads, (std::vector<int>{0x4015, 0x4000}));
}

// In a banked NSF, $5FF8 selects the 4 KB bank seen at $8000. This file has no banks, so the byte
// there must stay the same.
TEST_F(Player, UnbankedFilesIgnoreBankRegisters) {
    const std::uint8_t before = Ram(0x8000);
    player->BusWrite(0x5FF8, 3);
    EXPECT_EQ(Ram(0x8000), before);
}

TEST_F(Player, CreateDevicesReappliesFlagsOfTheFirstSixChannelsAndEnablesTheApu) {
    player->SetChannelEnabled(1, false);
    player->SetChannelEnabled(5, false);
    player->SetChannelEnabled(8, false);  // expansion channel 3
    player->CreateDevices(2);
    EXPECT_EQ(lastEngine, 2);
    EXPECT_EQ(player->Engine(), 2);
    // Muting channel 1 was already logged on a device, so this exact list holds only if deviceA
    // now stands for the newly made one.
    EXPECT_EQ(deviceA->enables,
              (std::vector<std::pair<int, bool>>{{0, true}, {1, false}, {2, true}, {3, true}, {4, true}}));
    // Player channel 5 is channel 0 of device B. It is the only expansion flag sent on, so B gets
    // a single call.
    EXPECT_EQ(deviceB->enables, (std::vector<std::pair<int, bool>>{{0, false}}));
    // $0F turns on both pulses, triangle and noise, and leaves the DMC bit clear.
    EXPECT_EQ(deviceA->writes, (std::vector<Access>{{0x4015, 0x0F}}));
    // Expansion channel 3 is enabled in the new device though its stored flag still says muted.
    EXPECT_FALSE(player->ChannelEnabled(8));
}

// Channels 0-4 belong to device A, and from 5 on the index into device B is the channel minus 5:
// channel 6 becomes 1, and channel 7 becomes 2 with level 102. Channels 13 and -1 give level 0.
TEST_F(Player, ChannelsMapOntoTheTwoDevices) {
    player->SetChannelEnabled(6, false);
    EXPECT_EQ(deviceB->enables.back(), (std::pair<int, bool>{1, false}));
    player->SetChannelEnabled(4, false);
    EXPECT_EQ(deviceA->enables.back(), (std::pair<int, bool>{4, false}));
    EXPECT_EQ(player->TakeLevel(3), 103);
    EXPECT_EQ(player->TakeLevel(7), 102);
    EXPECT_EQ(player->TakeLevel(13), 0);
    EXPECT_EQ(player->TakeLevel(-1), 0);
}

// This switch hands index 3 to both devices without the offset of 5, so on device B it hits what
// the player calls channel 8. The stored flags of both channels stay true, and a new pair is set
// up from those flags.
TEST_F(Player, TheMuteSwitchReachesBothDevicesButNotTheChannelFlagsNorTheNextPair) {
    player->SetDeviceChannelEnabled(3, false);
    EXPECT_EQ(deviceA->enables.back(), (std::pair<int, bool>{3, false}));
    EXPECT_EQ(deviceB->enables.back(), (std::pair<int, bool>{3, false}));
    EXPECT_TRUE(player->ChannelEnabled(3));
    EXPECT_TRUE(player->ChannelEnabled(8));
    player->CreateDevices(player->Engine());
    EXPECT_EQ(deviceA->enables[3], (std::pair<int, bool>{3, true})) << "a new pair forgets the mute";
}

TEST_F(Player, ResetMachineResetsDevicesAndClearsRam) {
    player->BusWrite(0x0000, 0);  // harmless
    // Making the player may already have reset the device, so only the difference counts.
    const int resetsA = deviceA->resets;
    player->ResetMachine();
    EXPECT_EQ(deviceA->resets, resetsA + 1);
    // The enabling write has to be the last one the device sees.
    EXPECT_EQ(deviceA->writes.back(), (Access{0x4015, 0x0F}));
    EXPECT_EQ(Ram(0x0202), 0);
}

TEST_F(Player, FramesEndOnBothDevices) {
    player->RunFrame();
    player->RunFrame();
    EXPECT_EQ(deviceA->frames, 2);
    EXPECT_EQ(deviceB->frames, 2);
}

TEST_F(Player, SongStartRestartsTheStream) {
    deviceA->playingCalls.clear();
    // Level 0 stands for -4000, so the 0 read at the end shows that StartSong put the volume back
    // to full.
    player->SetVolume(0);
    player->StartSong(1);
    // The stream is stopped before it is started again, in that order.
    EXPECT_EQ(deviceA->playingCalls, (std::vector<bool>{false, true}));
    EXPECT_TRUE(player->Playing());
    EXPECT_EQ(player->Stream().Volume(), 0);
}

// Levels are clamped to 0-255 and mapped linearly onto 0 to -4000. Level 128 is 127 steps below
// full: 127 * 4000 / 255 = 1992.2, giving -1992.
TEST_F(Player, VolumeLevelMapsToAttenuation) {
    const std::vector<std::pair<int, int>> cases = {{255, 0},    {300, 0},     {0, -4000},
                                                    {-1, -4000}, {128, -1992}, {1, -3984}};
    for (const auto& [level, hundredths] : cases) {
        player->SetVolume(level);
        EXPECT_EQ(player->Stream().Volume(), hundredths) << level;
    }
}

TEST(DeviceFactory, EachEngineGetsItsDevices) {
    MemoryImage memory;
    ApuRegisterFile registers{};
    SoundState state;
    FakeMachine machine;
    const DeviceContext context{machine, memory, registers, state, 44100};
    for (int engine : {0, 1}) {
        DevicePair pair = MakeDevices(engine, 0x00, context);
        EXPECT_NE(dynamic_cast<CAPU*>(pair.apu.get()), nullptr) << engine;
        EXPECT_NE(dynamic_cast<CNULLDEV*>(pair.expansion.get()), nullptr) << engine;
    }
    // The software engine's device B is the first chip named, VRC6 first.
    const auto softwareChip = [&](int chips) {
        // The device is returned as an owning temporary that lives until the comparison around the
        // call is done, so the raw pointer from get() stays valid that long.
        return MakeDevices(1, static_cast<std::uint8_t>(chips), context).expansion;
    };
    EXPECT_NE(dynamic_cast<CVRC6*>(softwareChip(0x01).get()), nullptr);
    EXPECT_NE(dynamic_cast<CVRC6*>(softwareChip(0x3F).get()), nullptr);
    // $06 names both VRC7 ($02) and FDS ($04); the lower bit wins.
    EXPECT_NE(dynamic_cast<CVRC7*>(softwareChip(0x06).get()), nullptr);
    EXPECT_NE(dynamic_cast<CFDS*>(softwareChip(0x04).get()), nullptr);
    EXPECT_NE(dynamic_cast<CMMC5*>(softwareChip(0x08).get()), nullptr);
    EXPECT_NE(dynamic_cast<CN106*>(softwareChip(0x10).get()), nullptr);
    EXPECT_NE(dynamic_cast<CFME7*>(softwareChip(0x20).get()), nullptr);
    // $40 names none of the six chips, so the null device stands in.
    EXPECT_NE(dynamic_cast<CNULLDEV*>(softwareChip(0x40).get()), nullptr);
    // The hardware engine: its own APU and, first chip first, its chip devices.
    for (int chips : {0x00, 0x01, 0x20}) {
        DevicePair pair = MakeDevices(2, static_cast<std::uint8_t>(chips), context);
        EXPECT_NE(dynamic_cast<CAPUHW*>(pair.apu.get()), nullptr) << chips;
    }
    const auto hardwareChip = [&](int chips) {
        return MakeDevices(2, static_cast<std::uint8_t>(chips), context).expansion;
    };
    EXPECT_NE(dynamic_cast<CNULLDEV*>(hardwareChip(0x00).get()), nullptr);
    EXPECT_NE(dynamic_cast<CVRC6HW*>(hardwareChip(0x01).get()), nullptr);
    EXPECT_NE(dynamic_cast<CVRC6HW*>(hardwareChip(0x3F).get()), nullptr);
    EXPECT_NE(dynamic_cast<CFME7HW*>(hardwareChip(0x20).get()), nullptr);
    EXPECT_NE(dynamic_cast<CMMC5HW*>(hardwareChip(0x08).get()), nullptr);
    EXPECT_NE(dynamic_cast<CN106HW*>(hardwareChip(0x10).get()), nullptr);
    EXPECT_NE(dynamic_cast<CFDSHW*>(hardwareChip(0x04).get()), nullptr);
    EXPECT_NE(dynamic_cast<CVRC7HW*>(hardwareChip(0x02).get()), nullptr);
    EXPECT_NE(dynamic_cast<CVRC7HW*>(hardwareChip(0x06).get()), nullptr);
    EXPECT_NE(dynamic_cast<CNULLDEV*>(hardwareChip(0x40).get()), nullptr);
    // The MIDI engine: an expansion device for the VRC6 only.
    TempDir home;
    const DeviceContext midi{machine, memory, registers, state, 44100, nullptr, nullptr, home.Path()};
    for (const auto& [chips, vrc6] : std::vector<std::pair<int, bool>>{
             {0x00, false}, {0x01, true}, {0x3F, true}, {0x06, false}, {0x10, false}}) {
        DevicePair pair = MakeDevices(3, static_cast<std::uint8_t>(chips), midi);
        EXPECT_NE(dynamic_cast<CAPUMIDI*>(pair.apu.get()), nullptr) << chips;
        // Together the two checks allow only a VRC6 MIDI device or a null device, so $06 and $10
        // must not fall back to a software chip.
        EXPECT_EQ(dynamic_cast<CVRC6MIDI*>(pair.expansion.get()) != nullptr, vrc6) << chips;
        EXPECT_EQ(dynamic_cast<CNULLDEV*>(pair.expansion.get()) != nullptr, !vrc6) << chips;
    }
    // Numbers on both sides of the valid range 0-3 give null devices, whatever the chip mask says.
    for (int engine : {-1, 4, 5, 7}) {  // no sound at all
        for (int chips : {0x00, 0x01, 0x06, 0x40}) {
            DevicePair pair = MakeDevices(engine, static_cast<std::uint8_t>(chips), context);
            EXPECT_NE(dynamic_cast<CNULLDEV*>(pair.apu.get()), nullptr) << engine;
            EXPECT_NE(dynamic_cast<CNULLDEV*>(pair.expansion.get()), nullptr) << engine;
        }
    }
}

}  // namespace
