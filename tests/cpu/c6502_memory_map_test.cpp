// Where data accesses go under each address map, and a self-checking
// program run on the flat map.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "cpu/c6502.h"
#include "cpu_harness.h"

namespace {

constexpr std::uint16_t kCode = 0x9000;
constexpr std::uint8_t kImageByte = 0x5A;
constexpr std::uint8_t kBusByte = 0xA5;

std::uint8_t Low(std::uint16_t w) {
    return static_cast<std::uint8_t>(w & 0xFF);
}
std::uint8_t High(std::uint16_t w) {
    return static_cast<std::uint8_t>(w >> 8);
}

TEST(C6502MemoryMap, DataReads) {
    struct Case {
        std::uint16_t address;
        bool nsfFromBus;
        std::uint16_t nsfImageCell;  // the image byte the NSF map reads otherwise
    };
    constexpr Case cases[] = {
        {0x0000, false, 0x0000}, {0x0801, false, 0x0001}, {0x1001, false, 0x0001}, {0x1FFF, false, 0x07FF},
        {0x2000, true, 0},       {0x3FFF, true, 0},       {0x4015, true, 0},       {0x4100, true, 0},
        {0x5FFF, true, 0},       {0x6000, false, 0x6000}, {0x7FFF, false, 0x7FFF}, {0x8000, false, 0x8000},
        {0xFFFF, false, 0xFFFF},
    };
    for (const AddressMap map : {AddressMap::Nsf, AddressMap::Flat}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << (map == AddressMap::Nsf ? "NSF" : "flat") << " read of $"
                                            << std::hex << c.address);
            TestMachine m(map);
            m.Load(kCode, {0xAD, Low(c.address), High(c.address)});  // LDA abs
            const bool fromBus = map == AddressMap::Nsf && c.nsfFromBus;
            const std::uint16_t cell = map == AddressMap::Nsf ? c.nsfImageCell : c.address;
            if (!fromBus) m.image()[cell] = kImageByte;
            m.bus.readValue = kBusByte;
            m.Start(kCode);
            m.Step();
            EXPECT_EQ(m.Registers().a, fromBus ? kBusByte : kImageByte);
            EXPECT_EQ(m.bus.reads.size(), fromBus ? 1u : 0u);
            if (fromBus && !m.bus.reads.empty()) {
                EXPECT_EQ(m.bus.reads[0].address, c.address);
            }
        }
    }
}

TEST(C6502MemoryMap, DataWrites) {
    struct Case {
        std::uint16_t address;
        bool nsfToBus;
        bool nsfToImage;
        std::uint16_t nsfImageCell;
    };
    constexpr Case cases[] = {
        {0x0010, false, true, 0x0010}, {0x0801, false, true, 0x0001}, {0x1801, false, true, 0x0001},
        {0x2000, true, false, 0},      {0x4000, true, false, 0},      {0x4017, true, false, 0},
        {0x5FF8, true, false, 0},      {0x6000, true, true, 0x6000},  {0x7FFF, true, true, 0x7FFF},
        {0x8000, true, false, 0},      {0xFFFF, true, false, 0},
    };
    constexpr std::uint8_t kValue = 0x77;
    for (const AddressMap map : {AddressMap::Nsf, AddressMap::Flat}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << (map == AddressMap::Nsf ? "NSF" : "flat") << " write to $"
                                            << std::hex << c.address);
            TestMachine m(map);
            m.Load(kCode, {0x8D, Low(c.address), High(c.address)});  // STA abs
            m.image()[c.address] = kImageByte;
            m.Start({.a = kValue, .pc = kCode});
            m.Step();
            const bool nsf = map == AddressMap::Nsf;
            const bool toBus = nsf && c.nsfToBus;
            const bool toImage = !nsf || c.nsfToImage;
            const std::uint16_t cell = nsf ? c.nsfImageCell : c.address;
            if (toImage) {
                EXPECT_EQ(m.image()[cell], kValue);
            }
            if (!toImage || cell != c.address) {
                EXPECT_EQ(m.image()[c.address], kImageByte);
            }
            std::vector<RecordingBus::Access> expected;
            if (toBus) expected.push_back({c.address, kValue, 4});
            EXPECT_EQ(m.bus.writes, expected);
        }
    }
}

TEST(C6502MemoryMap, RamWriteAppearsAtAllFourMirrors) {
    TestMachine m;
    m.Load(kCode, {
                      0xA9, 0x55, 0x8D, 0x01, 0x08,  // LDA #$55, STA $0801
                      0xAE, 0x01, 0x00,              // LDX $0001
                      0xAC, 0x01, 0x10,              // LDY $1001
                      0xAD, 0x01, 0x18,              // LDA $1801
                  });
    m.Start(kCode);
    for (int i = 0; i < 5; ++i) m.Step();
    EXPECT_EQ(m.Registers().x, 0x55);
    EXPECT_EQ(m.Registers().y, 0x55);
    EXPECT_EQ(m.Registers().a, 0x55);
}

TEST(C6502MemoryMap, ImmediateOperandInTheStubAreaComesFromTheBus) {
    TestMachine m;
    m.Load(0x4105, {0xA9, 0x99});  // LDA #$99 as stored in the image
    m.bus.readValue = 0x05;
    m.Start(0x4105);
    m.Step();
    EXPECT_EQ(m.Registers().a, 0x05);
    EXPECT_EQ(m.Registers().pc, 0x4107);
    ASSERT_EQ(m.bus.reads.size(), 1u);  // the opcode itself was fetched from the image
    EXPECT_EQ(m.bus.reads[0].address, 0x4106);
}

TEST(C6502MemoryMap, CodeFetchesPointersVectorsAndStackStayInTheImage) {
    TestMachine m;
    m.Load(0x4100, {0x20, 0x00, 0x50});  // JSR $5000
    m.Load(0x5000, {0x6C, 0x00, 0x30});  // JMP ($3000)
    m.LoadWord(0x3000, 0x5100);
    m.Load(0x5100, {0x48, 0x08, 0x68, 0x28, 0x00});  // PHA PHP PLA PLP BRK
    m.LoadWord(0xFFFE, 0x5200);
    m.Load(0x5200, {0x40});  // RTI
    m.Start(0x4100);
    for (int i = 0; i < 8; ++i) m.Step();
    EXPECT_EQ(m.Registers().pc, 0x5106);
    EXPECT_TRUE(m.bus.reads.empty());
    EXPECT_TRUE(m.bus.writes.empty());
}

TEST(C6502MemoryMap, ReadModifyWriteOnBatteryRamReadsTheImageAndWritesBoth) {
    TestMachine m;
    m.Load(kCode, {0xEE, 0x34, 0x62});  // INC $6234
    m.image()[0x6234] = 0x41;
    m.Start(kCode);
    m.Step();
    EXPECT_TRUE(m.bus.reads.empty());
    EXPECT_EQ(m.bus.writes, (std::vector<RecordingBus::Access>{{0x6234, 0x42, 6}}));
    EXPECT_EQ(m.image()[0x6234], 0x42);
}

// A self-checking program for a plain 6502: every check that fails jumps to
// the trap at $F000; passing all of them ends in the trap at $E000. It runs
// code in $4100, writes to $8000 and $C100 and uses RAM above $0800, all of
// which only a flat map treats as ordinary memory.
TEST(C6502FlatMap, SelfCheckingProgramReachesItsSuccessTrap) {
    constexpr std::uint16_t kSuccess = 0xE000;
    constexpr std::uint16_t kFailure = 0xF000;
    TestMachine m(AddressMap::Flat);
    m.Load(kSuccess, {0x4C, 0x00, 0xE0});
    m.Load(kFailure, {0x4C, 0x00, 0xF0});
    m.LoadWord(0xFFFE, 0xF800);
    m.Load(0xF800, {0xE6, 0x30, 0x40});  // BRK handler: INC $30, RTI
    // Multiplies $10/$11 by $14 into $12/$13 by shifting and adding.
    m.Load(0x4100, {
                       0xA0, 0x08,  // 4100 LDY #8
                       0x46, 0x14,  // 4102 loop: LSR $14
                       0x90, 0x0D,  // 4104 BCC skip
                       0x18,        // 4106 CLC
                       0xA5, 0x12,  // 4107 LDA $12
                       0x65, 0x10,  // 4109 ADC $10
                       0x85, 0x12,  // 410B STA $12
                       0xA5, 0x13,  // 410D LDA $13
                       0x65, 0x11,  // 410F ADC $11
                       0x85, 0x13,  // 4111 STA $13
                       0x06, 0x10,  // 4113 skip: ASL $10
                       0x26, 0x11,  // 4115 ROL $11
                       0x88,        // 4117 DEY
                       0xD0, 0xE8,  // 4118 BNE loop
                       0x60,        // 411A RTS
                   });
    m.Load(0x0400, {
                       0xD8, 0xA2, 0xFF, 0x9A,  // 0400 CLD, LDX #$FF, TXS
                       // $1D x $2B = $04DF
                       0xA9, 0x1D, 0x85, 0x10,        // 0404 LDA #$1D, STA $10
                       0xA9, 0x00, 0x85, 0x11,        // 0408 LDA #0, STA $11
                       0x85, 0x12, 0x85, 0x13,        // 040C STA $12, STA $13
                       0xA9, 0x2B, 0x85, 0x14,        // 0410 LDA #$2B, STA $14
                       0x20, 0x00, 0x41,              // 0414 JSR $4100
                       0xA5, 0x12, 0xC9, 0xDF,        // 0417 LDA $12, CMP #$DF
                       0xF0, 0x03, 0x4C, 0x00, 0xF0,  // 041B BEQ +3, JMP fail
                       0xA5, 0x13, 0xC9, 0x04,        // 0420 LDA $13, CMP #$04
                       0xF0, 0x03, 0x4C, 0x00, 0xF0,  // 0424
                       // decimal: 58 + 46 = 1|04, 12 - 21 = 91 with a borrow
                       0xF8, 0x18, 0xA9, 0x58, 0x69, 0x46,  // 0429 SED, CLC, LDA #$58, ADC #$46
                       0xB0, 0x03, 0x4C, 0x00, 0xF0,        // 042F BCS +3, JMP fail
                       0xC9, 0x04,                          // 0434 CMP #$04
                       0xF0, 0x03, 0x4C, 0x00, 0xF0,        // 0436
                       0x38, 0xA9, 0x12, 0xE9, 0x21,        // 043B SEC, LDA #$12, SBC #$21
                       0x90, 0x03, 0x4C, 0x00, 0xF0,        // 0440 BCC +3, JMP fail
                       0xC9, 0x91,                          // 0445 CMP #$91
                       0xF0, 0x03, 0x4C, 0x00, 0xF0,        // 0447
                       0xD8,                                // 044C CLD
                       // ($20),Y and abs,X across a page into high memory
                       0xA9, 0xFF, 0x85, 0x20, 0xA9, 0xC0, 0x85, 0x21,  // 044D ($20) = $C0FF
                       0xA0, 0x01, 0xA9, 0xA5, 0x91, 0x20,              // 0455 LDY #1, LDA #$A5, STA ($20),Y
                       0xA2, 0x01, 0xBD, 0xFF, 0xC0,                    // 045B LDX #1, LDA $C0FF,X
                       0xC9, 0xA5,                                      // 0460 CMP #$A5
                       0xF0, 0x03, 0x4C, 0x00, 0xF0,                    // 0462
                       0x8D, 0x00, 0x80, 0xEE, 0x00, 0x80,              // 0467 STA $8000, INC $8000
                       0xAD, 0x00, 0x80, 0xC9, 0xA6,                    // 046D LDA $8000, CMP #$A6
                       0xF0, 0x03, 0x4C, 0x00, 0xF0,                    // 0472
                       // $0801 is its own byte, not a mirror of $0001
                       0xA9, 0x11, 0x8D, 0x01, 0x08,  // 0477 LDA #$11, STA $0801
                       0xA9, 0x22, 0x8D, 0x01, 0x00,  // 047C LDA #$22, STA $0001
                       0xAD, 0x01, 0x08, 0xC9, 0x11,  // 0481 LDA $0801, CMP #$11
                       0xF0, 0x03, 0x4C, 0x00, 0xF0,  // 0486
                       // BRK runs the handler and RTI resumes past the padding byte
                       0xA9, 0x00, 0x85, 0x30,        // 048B LDA #0, STA $30
                       0x00, 0xEA,                    // 048F BRK
                       0xA5, 0x30, 0xC9, 0x01,        // 0491 LDA $30, CMP #1
                       0xF0, 0x03, 0x4C, 0x00, 0xF0,  // 0495
                       // PHP pushes B and bit 5 along with C
                       0x38, 0x08, 0x68, 0x29, 0x31, 0xC9, 0x31,  // 049A SEC, PHP, PLA, AND #$31, CMP #$31
                       0xF0, 0x03, 0x4C, 0x00, 0xF0,              // 04A1
                       // 1 + 2 + ... + 100 = $13BA
                       0xA9, 0x00, 0x85, 0x40, 0x85, 0x41,  // 04A6 LDA #0, STA $40, STA $41
                       0xA2, 0x64,                          // 04AC LDX #100
                       0x8A, 0x18, 0x65, 0x40, 0x85, 0x40,  // 04AE loop: TXA, CLC, ADC $40, STA $40
                       0x90, 0x02, 0xE6, 0x41,              // 04B4 BCC +2, INC $41
                       0xCA, 0xD0, 0xF3,                    // 04B8 DEX, BNE loop
                       0xA5, 0x40, 0xC9, 0xBA,              // 04BB LDA $40, CMP #$BA
                       0xD0, 0x06,                          // 04BF BNE fail
                       0xA5, 0x41, 0xC9, 0x13,              // 04C1 LDA $41, CMP #$13
                       0xF0, 0x03, 0x4C, 0x00, 0xF0,        // 04C5 BEQ +3, fail: JMP $F000
                       0x4C, 0x00, 0xE0,                    // 04CA JMP success
                   });
    m.Start(0x0400);
    EXPECT_EQ(m.RunToTrap(100000), kSuccess);
    EXPECT_TRUE(m.bus.reads.empty() && m.bus.writes.empty());
}

}  // namespace
