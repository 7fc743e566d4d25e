// Cycle accounting: per-opcode costs, penalties, slices, debt and idle loops.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "cpu/c6502.h"
#include "cpu_harness.h"

namespace {

using T = TestMachine;
constexpr std::uint16_t kCode = 0x8000;

// Expected base cost of one opcode. Branches have no rows in the table below, since their cost
// depends on flags and target; they have their own tests.
struct Timing {
    std::uint8_t opcode;
    int length;  // bytes; 0 for instructions that load PC
    int cycles;
};

// Published NMOS 6502 timings without penalties. The six "abs,X" read forms
// marked below take 4 cycles on a 6502; this core charges 5 for them.
// clang-format off
constexpr Timing kPublished[] = {
    // ADC
    {0x69, 2, 2}, {0x65, 2, 3}, {0x75, 2, 4}, {0x6D, 3, 4},
    {0x7D, 3, 5 /* 4 */}, {0x79, 3, 4}, {0x61, 2, 6}, {0x71, 2, 5},
    // AND
    {0x29, 2, 2}, {0x25, 2, 3}, {0x35, 2, 4}, {0x2D, 3, 4},
    {0x3D, 3, 5 /* 4 */}, {0x39, 3, 4}, {0x21, 2, 6}, {0x31, 2, 5},
    // ASL
    {0x0A, 1, 2}, {0x06, 2, 5}, {0x16, 2, 6}, {0x0E, 3, 6}, {0x1E, 3, 7},
    // BIT, BRK
    {0x24, 2, 3}, {0x2C, 3, 4}, {0x00, 0, 7},
    // CLC CLD CLI CLV SEC SED SEI
    {0x18, 1, 2}, {0xD8, 1, 2}, {0x58, 1, 2}, {0xB8, 1, 2}, {0x38, 1, 2}, {0xF8, 1, 2}, {0x78, 1, 2},
    // CMP
    {0xC9, 2, 2}, {0xC5, 2, 3}, {0xD5, 2, 4}, {0xCD, 3, 4},
    {0xDD, 3, 5 /* 4 */}, {0xD9, 3, 4}, {0xC1, 2, 6}, {0xD1, 2, 5},
    // CPX, CPY
    {0xE0, 2, 2}, {0xE4, 2, 3}, {0xEC, 3, 4}, {0xC0, 2, 2}, {0xC4, 2, 3}, {0xCC, 3, 4},
    // DEC, DEX, DEY
    {0xC6, 2, 5}, {0xD6, 2, 6}, {0xCE, 3, 6}, {0xDE, 3, 7}, {0xCA, 1, 2}, {0x88, 1, 2},
    // EOR
    {0x49, 2, 2}, {0x45, 2, 3}, {0x55, 2, 4}, {0x4D, 3, 4},
    {0x5D, 3, 5 /* 4 */}, {0x59, 3, 4}, {0x41, 2, 6}, {0x51, 2, 5},
    // INC, INX, INY
    {0xE6, 2, 5}, {0xF6, 2, 6}, {0xEE, 3, 6}, {0xFE, 3, 7}, {0xE8, 1, 2}, {0xC8, 1, 2},
    // JMP abs, JMP (ind), JSR
    {0x4C, 0, 3}, {0x6C, 0, 5}, {0x20, 0, 6},
    // LDA
    {0xA9, 2, 2}, {0xA5, 2, 3}, {0xB5, 2, 4}, {0xAD, 3, 4},
    {0xBD, 3, 4}, {0xB9, 3, 4}, {0xA1, 2, 6}, {0xB1, 2, 5},
    // LDX
    {0xA2, 2, 2}, {0xA6, 2, 3}, {0xB6, 2, 4}, {0xAE, 3, 4}, {0xBE, 3, 4},
    // LDY
    {0xA0, 2, 2}, {0xA4, 2, 3}, {0xB4, 2, 4}, {0xAC, 3, 4}, {0xBC, 3, 4},
    // LSR
    {0x4A, 1, 2}, {0x46, 2, 5}, {0x56, 2, 6}, {0x4E, 3, 6}, {0x5E, 3, 7},
    // NOP
    {0xEA, 1, 2},
    // ORA
    {0x09, 2, 2}, {0x05, 2, 3}, {0x15, 2, 4}, {0x0D, 3, 4},
    {0x1D, 3, 5 /* 4 */}, {0x19, 3, 4}, {0x01, 2, 6}, {0x11, 2, 5},
    // PHA PHP PLA PLP
    {0x48, 1, 3}, {0x08, 1, 3}, {0x68, 1, 4}, {0x28, 1, 4},
    // ROL, ROR
    {0x2A, 1, 2}, {0x26, 2, 5}, {0x36, 2, 6}, {0x2E, 3, 6}, {0x3E, 3, 7},
    {0x6A, 1, 2}, {0x66, 2, 5}, {0x76, 2, 6}, {0x6E, 3, 6}, {0x7E, 3, 7},
    // RTI, RTS
    {0x40, 0, 6}, {0x60, 0, 6},
    // SBC
    {0xE9, 2, 2}, {0xE5, 2, 3}, {0xF5, 2, 4}, {0xED, 3, 4},
    {0xFD, 3, 5 /* 4 */}, {0xF9, 3, 4}, {0xE1, 2, 6}, {0xF1, 2, 5},
    // STA
    {0x85, 2, 3}, {0x95, 2, 4}, {0x8D, 3, 4}, {0x9D, 3, 5}, {0x99, 3, 5}, {0x81, 2, 6}, {0x91, 2, 6},
    // STX, STY
    {0x86, 2, 3}, {0x96, 2, 4}, {0x8E, 3, 4}, {0x84, 2, 3}, {0x94, 2, 4}, {0x8C, 3, 4},
    // TAX TAY TSX TXA TXS TYA
    {0xAA, 1, 2}, {0xA8, 1, 2}, {0xBA, 1, 2}, {0x8A, 1, 2}, {0x9A, 1, 2}, {0x98, 1, 2},
};
// clang-format on

TEST(C6502Timing, DocumentedOpcodesCostTheirPublishedCyclesAndLength) {
    // The same three bytes serve every instruction length, as shorter instructions ignore the
    // rest. Instructions that load PC end up at various addresses, so for them only the cost is
    // compared.
    for (const Timing& t : kPublished) {
        SCOPED_TRACE(testing::Message() << "opcode $" << std::hex << int{t.opcode});
        TestMachine m;
        // zp = $10, abs = $0210, the zero-page pointer = $0300: no page is crossed.
        m.Load(kCode, {t.opcode, 0x10, 0x02});
        m.LoadWord(0x0010, 0x0300);
        // Zero in X and Y keeps each indexed access on its base address, so what Step returns is
        // the base cost alone.
        m.Start({.x = 0, .y = 0, .pc = kCode});
        EXPECT_EQ(m.Step(), t.cycles);
        if (t.length != 0) {
            EXPECT_EQ(m.Registers().pc, kCode + t.length);
        }
    }
}

// The extra cycle depends on the high byte of the address before and after adding the index: $12F0
// + $0F is $12FF and free, $12F0 + $10 is $1300 and costs one more. In this core it applies to
// stores and read-modify-write too, on top of their base cost: STA abs,X goes from 5 to 6 and ASL
// abs,X from 7 to 8. Zero-page indexing wraps inside its page and is not charged.
TEST(C6502Timing, IndexedModesChargeOneCycleWhenTheIndexCrossesAPage) {
    struct Case {
        const char* what;
        std::vector<std::uint8_t> code;
        std::uint8_t x, y;
        int cycles;
    };
    // The zero-page pointer at $10 holds $12FF.
    const std::vector<Case> cases = {
        {"LDA $12FF,X  X=1", {0xBD, 0xFF, 0x12}, 1, 0, 5},
        {"LDA $12FF,X  X=0", {0xBD, 0xFF, 0x12}, 0, 0, 4},
        {"LDA $12F0,X  X=$0F stays in the page", {0xBD, 0xF0, 0x12}, 0x0F, 0, 4},
        {"LDA $12F0,X  X=$10", {0xBD, 0xF0, 0x12}, 0x10, 0, 5},
        {"LDA $FFFF,X  X=1 wraps to $0000", {0xBD, 0xFF, 0xFF}, 1, 0, 5},
        {"LDA $12FF,Y  Y=1", {0xB9, 0xFF, 0x12}, 0, 1, 5},
        {"LDA ($10),Y  Y=1", {0xB1, 0x10}, 0, 1, 6},
        {"LDA ($10),Y  Y=0", {0xB1, 0x10}, 0, 0, 5},
        {"LDX $12FF,Y  Y=1", {0xBE, 0xFF, 0x12}, 0, 1, 5},
        {"LDY $12FF,X  X=1", {0xBC, 0xFF, 0x12}, 1, 0, 5},
        {"ADC $12FF,X  X=1", {0x7D, 0xFF, 0x12}, 1, 0, 6},
        {"CMP $12FF,Y  Y=1", {0xD9, 0xFF, 0x12}, 0, 1, 5},
        {"STA $12FF,X  X=1", {0x9D, 0xFF, 0x12}, 1, 0, 6},
        {"STA $12FF,Y  Y=1", {0x99, 0xFF, 0x12}, 0, 1, 6},
        {"STA ($10),Y  Y=1", {0x91, 0x10}, 0, 1, 7},
        {"ASL $12FF,X  X=1", {0x1E, 0xFF, 0x12}, 1, 0, 8},
        {"INC $12FF,X  X=1", {0xFE, 0xFF, 0x12}, 1, 0, 8},
        {"DEC $12FF,X  X=0", {0xDE, 0xFF, 0x12}, 0, 0, 7},
        {"LDA $FF,X  X=1: zero page wraps, no penalty", {0xB5, 0xFF}, 1, 0, 4},
        {"LDA ($FF,X)  X=1: no penalty", {0xA1, 0xFF}, 1, 0, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestMachine m;
        std::uint16_t address = kCode;
        for (std::uint8_t b : c.code) m.image()[address++] = b;
        m.LoadWord(0x0010, 0x12FF);
        m.Start({.x = c.x, .y = c.y, .pc = kCode});
        EXPECT_EQ(m.Step(), c.cycles);
    }
}

TEST(C6502Timing, EachBranchFollowsItsFlagAndChargesForTakingIt) {
    struct Branch {
        const char* name;
        std::uint8_t opcode;
        std::uint8_t flag;
        // True for branches taken when the flag is set, such as BEQ; false for their opposites,
        // such as BNE.
        bool takenWhenSet;
    };
    constexpr Branch branches[] = {
        {"BPL", 0x10, T::kN, false}, {"BMI", 0x30, T::kN, true},  {"BVC", 0x50, T::kV, false},
        {"BVS", 0x70, T::kV, true},  {"BCC", 0x90, T::kC, false}, {"BCS", 0xB0, T::kC, true},
        {"BNE", 0xD0, T::kZ, false}, {"BEQ", 0xF0, T::kZ, true},
    };
    for (const Branch& b : branches) {
        for (const bool set : {false, true}) {
            SCOPED_TRACE(testing::Message() << b.name << (set ? " flag set" : " flag clear"));
            TestMachine m;
            m.Load(kCode, {b.opcode, 0x10});
            // Every other flag is set opposite, so a branch reading the wrong one fails.
            const auto others = static_cast<std::uint8_t>((T::kN | T::kV | T::kC | T::kZ) & ~b.flag);
            // With the flag set it stands alone; with it clear the other three are set. A BEQ that
            // tested C by mistake would therefore branch in the wrong half of the cases.
            const auto p = static_cast<std::uint8_t>(T::kU | (set ? b.flag : others));
            m.Start({.p = p, .pc = kCode});
            const bool taken = set == b.takenWhenSet;
            // The target $8002 + $10 = $8012 stays in the page, so taking the branch costs one
            // cycle and the page penalty plays no part.
            EXPECT_EQ(m.Step(), taken ? 3 : 2);
            EXPECT_EQ(m.Registers().pc, taken ? 0x8012 : 0x8002);
        }
    }
}

// The offset is signed and counts from the address after the branch, and that address also decides
// the page penalty. From $80FE the next instruction is $8100, so offset $FE (-2) leads back to
// $80FE on another page: 2 + 1 + 1 = 4 cycles, although opcode and target share a page. Offset $00
// from there reaches $8100 for only 3.
TEST(C6502Timing, BranchPagePenaltyComparesTheTargetWithTheNextInstruction) {
    struct Case {
        const char* what;
        std::uint16_t at;
        std::uint8_t offset;
        std::uint16_t target;
        int cycles;
    };
    const std::vector<Case> cases = {
        {"$80FD forward into the next page", 0x80FD, 0x01, 0x8100, 4},
        {"$80FD backward within the page", 0x80FD, 0xF1, 0x80F0, 3},
        {"$80FE to the next instruction at $8100", 0x80FE, 0x00, 0x8100, 3},
        {"$80FE to itself, behind the next instruction's page", 0x80FE, 0xFE, 0x80FE, 4},
        {"$8100 back 128 bytes", 0x8100, 0x80, 0x8082, 4},
        {"$FFFC forward across $0000", 0xFFFC, 0x04, 0x0002, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestMachine m;
        m.Load(c.at, {0xD0, c.offset});  // BNE
        // Z is clear in this P, so BNE is taken in each row.
        m.Start({.p = T::kU, .pc = c.at});
        EXPECT_EQ(m.Step(), c.cycles);
        EXPECT_EQ(m.Registers().pc, c.target);
    }
}

// A sled of NOPs (2 cycles each) makes the number of cycles run visible in PC.
void LoadNops(TestMachine& m, std::uint16_t from, int count) {
    // The cast wraps the address at 16 bits, so the index cannot run past $FFFF.
    for (int i = 0; i < count; ++i) m.image()[static_cast<std::uint16_t>(from + i)] = 0xEA;
}

TEST(C6502Slices, IdleLoopSliceAddsExactlyItsCyclesAndRunsNothing) {
    TestMachine m;
    m.Load(0x9000, {0x4C, 0x00, 0x90});             // JMP $9000
    m.Load(kCode, {0xA9, 0x07, 0x8D, 0x00, 0x40});  // LDA #7, STA $4000
    m.Start({.a = 1, .pc = 0x9000});
    // PC stands on a jump to itself, so the whole slice is added to the total at once.
    m.cpu().Execute(1140);
    EXPECT_EQ(m.cpu().GetCycles(), 1140);
    EXPECT_EQ(m.Registers(), (CpuRegisters{.a = 1, .pc = 0x9000}));
    m.cpu().Execute(1140);  // stays idle
    EXPECT_EQ(m.cpu().GetCycles(), 2280);

    // Start moves PC but leaves the total alone. Off the loop, the core executes again: LDA 2 +
    // STA 4 = 6 cycles, taking the total from 2280 to 2286.
    m.Start({.a = 1, .pc = kCode});
    m.cpu().Execute(6);
    EXPECT_EQ(m.Registers().a, 7);
    ASSERT_EQ(m.bus.writes.size(), 1u);
    EXPECT_EQ(m.cpu().GetCycles(), 2286);
}

// A slice that only reaches the loop part way executes it normally; the shortcut applies when PC
// is already on the jump as Execute begins.
TEST(C6502Slices, IdleLoopIsOnlyDetectedOnEntryAndKeepsTheDebt) {
    TestMachine m;
    m.Load(kCode, {0xEA, 0x4C, 0x01, 0x80});  // NOP; JMP $8001 (to itself)
    LoadNops(m, 0x9000, 8);
    m.Start(kCode);
    m.cpu().Execute(10);  // NOP 2 + JMP 3 x 3 = 11 cycles: the loop ran, debt 1
    EXPECT_EQ(m.cpu().GetCycles(), 11);
    m.cpu().Execute(1140);  // now idle: counted, not run, debt untouched
    EXPECT_EQ(m.cpu().GetCycles(), 1151);
    m.Start(0x9000);
    // Had the idle slice dropped the debt of 1, a budget of 5 would run three NOPs and leave pc at
    // $9003. Kept, it gives two NOPs and 1151 + 4 = 1155.
    m.cpu().Execute(5);  // 5 - 1 = 4 cycles = two NOPs
    EXPECT_EQ(m.Registers().pc, 0x9002);
    EXPECT_EQ(m.cpu().GetCycles(), 1155);
}

// An instruction that starts within the budget runs to its end, and the excess is taken from the
// next slice. Over both slices the total is 1141, exactly the 1 + 1140 asked for.
TEST(C6502Slices, OverrunCarriesAsDebtIntoTheNextSlice) {
    TestMachine m;
    m.Load(kCode, {0x00});  // BRK, 7 cycles
    m.LoadWord(0xFFFE, 0x9000);
    // The sled must be longer than the 567 NOPs expected to run, or the core would execute
    // whatever follows it.
    LoadNops(m, 0x9000, 600);
    m.Start(kCode);
    m.cpu().Execute(1);  // budget 1 - 7 = -6
    EXPECT_EQ(m.cpu().GetCycles(), 7);
    m.cpu().Execute(1140);  // runs 1134 cycles = 567 NOPs
    EXPECT_EQ(m.Registers().pc, 0x9000 + 567);
    EXPECT_EQ(m.cpu().GetCycles(), 7 + 1134);
}

TEST(C6502Slices, AddCyclesStallsTheSliceAndCountsTheCycles) {
    TestMachine m;
    LoadNops(m, kCode, 16);
    m.Start(kCode);
    // Stall cycles enter the total at once but are paid for by the next Execute, which then has
    // that much less to run.
    m.cpu().AddCycles(10);
    EXPECT_EQ(m.cpu().GetCycles(), 10);
    m.cpu().Execute(14);  // 14 - 10 = 4 cycles = two NOPs
    EXPECT_EQ(m.Registers().pc, kCode + 2);
    EXPECT_EQ(m.cpu().GetCycles(), 14);
}

// Two slices of $7FFFFFFF add up to $FFFFFFFE, which reads as -2 in a signed 32-bit int; 3 more
// give 1. The idle loop makes such long slices practical, as they are counted instead of executed.
TEST(C6502Slices, TotalWrapsAt32Bits) {
    TestMachine m;
    m.Load(kCode, {0x4C, 0x00, 0x80});
    m.Start(kCode);
    m.cpu().Execute(0x7FFFFFFF);
    m.cpu().Execute(0x7FFFFFFF);
    EXPECT_EQ(m.cpu().GetCycles(), -2);
    m.cpu().Execute(3);
    EXPECT_EQ(m.cpu().GetCycles(), 1);
}

// An instruction's full cost is in the total before its bus access happens, so a device sees the
// time at the end of the instruction, not at its start.
TEST(C6502Slices, BusAccessesSeeATotalThatIncludesTheirInstruction) {
    TestMachine m;
    m.Load(kCode, {
                      0xEA,              // NOP          2
                      0x8D, 0x00, 0x40,  // STA $4000    4 -> stamped 6
                      0xEE, 0x00, 0x60,  // INC $6000    6 -> stamped 12
                      0xAD, 0x15, 0x40,  // LDA $4015    4 -> stamped 16
                  });
    m.Start({.a = 3, .pc = kCode});
    m.cpu().Execute(16);
    // Each record holds address, value and cycle total. INC $6000 finds 0 and writes 1 through the
    // bus.
    EXPECT_EQ(m.bus.writes, (std::vector<RecordingBus::Access>{{0x4000, 3, 6}, {0x6000, 1, 12}}));
    // Only the LDA from $4015 appears: the read half of INC $6000 is not passed to the bus, though
    // its write is.
    EXPECT_EQ(m.bus.reads, (std::vector<RecordingBus::Access>{{0x4015, 0, 16}}));
}

}  // namespace
