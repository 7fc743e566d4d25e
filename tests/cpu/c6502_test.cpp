// Instruction semantics: addressing, flags, stack, jumps and interrupts.
#include "cpu/c6502.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>
#include <utility>
#include <vector>

#include "cpu/cycle_table.h"
#include "cpu_harness.h"

namespace {

using T = TestMachine;
// Bit 5 of P is tracked like any other bit. Loads, compares and shifts leave it alone, so an
// expected P contains U when the starting P had it.
constexpr std::uint8_t U = T::kU;
constexpr std::uint16_t kCode = 0x8000;

// Members left out of `in` or `out` take the CpuRegisters defaults, so an omitted member in `out`
// is still an assertion. The TAX row names no starting P, and holds only because the default P
// already has bit 5 set.
struct RegisterCase {
    const char* what;
    std::vector<std::uint8_t> code;  // at $8000; may carry data after the instruction
    // The pc given here is overwritten with kCode before the run, so rows leave it out; `out` has
    // to state its own, which the rows do through After().
    CpuRegisters in;
    CpuRegisters out;
};

// One instruction from `in` must give exactly `out`.
void ExpectRegisterCases(const std::vector<RegisterCase>& cases) {
    for (const RegisterCase& c : cases) {
        SCOPED_TRACE(c.what);
        // A new machine for each row keeps memory written by one instruction from reaching the
        // next row.
        TestMachine m;
        std::uint16_t address = kCode;
        for (std::uint8_t b : c.code) m.image()[address++] = b;
        CpuRegisters in = c.in;
        in.pc = kCode;
        m.Start(in);
        m.Step();
        // Comparing the whole register set also catches side effects, such as a transfer that
        // disturbs S or a load that changes carry.
        EXPECT_EQ(m.Registers(), c.out);
    }
}

// PC after a non-jumping instruction of `length` bytes: After(2) is $8002. The sum is computed as
// int, and the cast brings it back to the 16 bits of pc.
constexpr std::uint16_t After(int length) {
    return static_cast<std::uint16_t>(kCode + length);
}

// Several rows start with flags opposite to the result, so an instruction that leaves them
// untouched fails. LDA #0 starts with N set and must clear it as well as set Z. TXS moves a zero
// on purpose: if it set flags as TSX does, Z would appear in P. INX on $FF gives $00 with Z but no
// carry.
TEST(C6502Instructions, LoadsTransfersAndCounters) {
    ExpectRegisterCases({
        {"LDA #0 sets Z, clears N",
         {0xA9, 0x00},
         {.a = 1, .p = U | T::kN},
         {.a = 0, .p = U | T::kZ, .pc = After(2)}},
        {"LDX #$80 sets N", {0xA2, 0x80}, {.p = U | T::kZ}, {.x = 0x80, .p = U | T::kN, .pc = After(2)}},
        {"LDY #1 clears N and Z", {0xA0, 0x01}, {.p = U | T::kN | T::kZ}, {.y = 1, .p = U, .pc = After(2)}},
        {"STA leaves the flags",
         {0x85, 0x10},
         {.a = 0, .p = U | T::kN},
         {.a = 0, .p = U | T::kN, .pc = After(2)}},
        {"TAX", {0xAA}, {.a = 0x80}, {.a = 0x80, .x = 0x80, .p = U | T::kN, .pc = After(1)}},
        {"TAY", {0xA8}, {.a = 0, .y = 5}, {.a = 0, .y = 0, .p = U | T::kZ, .pc = After(1)}},
        {"TXA", {0x8A}, {.a = 1, .x = 0}, {.a = 0, .x = 0, .p = U | T::kZ, .pc = After(1)}},
        {"TYA", {0x98}, {.y = 0x90}, {.a = 0x90, .y = 0x90, .p = U | T::kN, .pc = After(1)}},
        {"TSX sets N and Z", {0xBA}, {.s = 0x80}, {.x = 0x80, .p = U | T::kN, .s = 0x80, .pc = After(1)}},
        {"TXS sets no flags", {0x9A}, {.x = 0, .p = U}, {.x = 0, .p = U, .s = 0, .pc = After(1)}},
        {"INX wraps to zero", {0xE8}, {.x = 0xFF}, {.x = 0, .p = U | T::kZ, .pc = After(1)}},
        {"INY", {0xC8}, {.y = 0x7F}, {.y = 0x80, .p = U | T::kN, .pc = After(1)}},
        {"DEX", {0xCA}, {.x = 1}, {.x = 0, .p = U | T::kZ, .pc = After(1)}},
        {"DEY wraps to $FF", {0x88}, {.y = 0}, {.y = 0xFF, .p = U | T::kN, .pc = After(1)}},
    });
}

// Clearing instructions start from all bits set and setting ones from bit 5 alone, so the full
// comparison shows that exactly one flag changed.
TEST(C6502Instructions, FlagInstructions) {
    // Being constexpr makes `all & ~T::kC` a constant that fits in eight bits; with a runtime
    // value the int result would be a narrowing error inside the braces.
    constexpr std::uint8_t all = 0xFF;
    ExpectRegisterCases({
        {"CLC", {0x18}, {.p = all}, {.p = all & ~T::kC, .pc = After(1)}},
        {"SEC", {0x38}, {.p = U}, {.p = U | T::kC, .pc = After(1)}},
        {"CLI", {0x58}, {.p = all}, {.p = all & ~T::kI, .pc = After(1)}},
        {"SEI", {0x78}, {.p = U}, {.p = U | T::kI, .pc = After(1)}},
        {"CLV", {0xB8}, {.p = all}, {.p = all & ~T::kV, .pc = After(1)}},
        {"CLD", {0xD8}, {.p = all}, {.p = all & ~T::kD, .pc = After(1)}},
        {"SED", {0xF8}, {.p = U}, {.p = U | T::kD, .pc = After(1)}},
    });
}

// Compares set C when the register is at least the operand, unsigned, and take N from bit 7 of the
// difference, not from the ordering. $40 - $41 is $FF: N set, C clear. $00 - $FF is $01: also
// below, yet N stays clear. $80 - $01 is $7F: C set, although $80 would be negative as a signed
// value. BIT copies bits 7 and 6 of the operand into N and V, and only Z depends on A: $01 AND $C0
// is 0, so Z joins N and V.
TEST(C6502Instructions, CompareLogicAndBitFlags) {
    const std::uint8_t C = T::kC, Z = T::kZ, N = T::kN, V = T::kV;
    ExpectRegisterCases({
        {"CMP equal", {0xC9, 0x40}, {.a = 0x40}, {.a = 0x40, .p = U | Z | C, .pc = After(2)}},
        {"CMP below", {0xC9, 0x41}, {.a = 0x40, .p = U | C}, {.a = 0x40, .p = U | N, .pc = After(2)}},
        {"CMP above", {0xC9, 0x40}, {.a = 0x41}, {.a = 0x41, .p = U | C, .pc = After(2)}},
        {"CMP is unsigned", {0xC9, 0x01}, {.a = 0x80}, {.a = 0x80, .p = U | C, .pc = After(2)}},
        {"CMP $00 vs $FF", {0xC9, 0xFF}, {.a = 0x00}, {.a = 0x00, .p = U, .pc = After(2)}},
        {"CPX equal", {0xE0, 0x10}, {.x = 0x10}, {.x = 0x10, .p = U | Z | C, .pc = After(2)}},
        {"CPY below", {0xC0, 0x06}, {.y = 0x05}, {.y = 0x05, .p = U | N, .pc = After(2)}},
        {"AND to zero", {0x29, 0x0F}, {.a = 0xF0}, {.a = 0x00, .p = U | Z, .pc = After(2)}},
        {"ORA", {0x09, 0x01}, {.a = 0x80, .p = U | Z}, {.a = 0x81, .p = U | N, .pc = After(2)}},
        {"EOR", {0x49, 0xF0}, {.a = 0x0F}, {.a = 0xFF, .p = U | N, .pc = After(2)}},
        // BIT $8003 reads the byte that follows the instruction.
        {"BIT: N and V from the operand",
         {0x2C, 0x03, 0x80, 0xC0},
         {.a = 0xFF, .p = U | C},
         {.a = 0xFF, .p = U | C | N | V, .pc = After(3)}},
        {"BIT: Z from A AND operand",
         {0x2C, 0x03, 0x80, 0xC0},
         {.a = 0x01},
         {.a = 0x01, .p = U | N | V | Z, .pc = After(3)}},
        {"BIT clears N and V",
         {0x2C, 0x03, 0x80, 0x01},
         {.a = 0x01, .p = U | N | V},
         {.a = 0x01, .p = U, .pc = After(3)}},
    });
}

// The bit shifted out becomes C, and only the rotates bring the old C in. ASL of $81 gives $102,
// kept as $02 with C set. ROR of $01 with C set moves bit 0 out to C and the old C into bit 7,
// giving $80 with N. LSR of $82 with C set gives $41, not $C1.
TEST(C6502Instructions, ShiftsAndRotatesOfA) {
    const std::uint8_t C = T::kC, Z = T::kZ, N = T::kN;
    ExpectRegisterCases({
        {"ASL into carry", {0x0A}, {.a = 0x81}, {.a = 0x02, .p = U | C, .pc = After(1)}},
        {"ASL to zero", {0x0A}, {.a = 0x80}, {.a = 0x00, .p = U | Z | C, .pc = After(1)}},
        {"ASL sets N", {0x0A}, {.a = 0x40, .p = U | C}, {.a = 0x80, .p = U | N, .pc = After(1)}},
        {"LSR into carry", {0x4A}, {.a = 0x01}, {.a = 0x00, .p = U | Z | C, .pc = After(1)}},
        {"LSR ignores carry in", {0x4A}, {.a = 0x82, .p = U | C | N}, {.a = 0x41, .p = U, .pc = After(1)}},
        {"ROL carries through", {0x2A}, {.a = 0x80, .p = U | C}, {.a = 0x01, .p = U | C, .pc = After(1)}},
        {"ROL sets N", {0x2A}, {.a = 0x40}, {.a = 0x80, .p = U | N, .pc = After(1)}},
        {"ROR carries through", {0x6A}, {.a = 0x01, .p = U | C}, {.a = 0x80, .p = U | C | N, .pc = After(1)}},
        {"ROR", {0x6A}, {.a = 0x02}, {.a = 0x01, .p = U, .pc = After(1)}},
    });
}

// Checks the result in memory and the flags together. ROL of $40 with C set gives $81 and clears
// C, since bit 7 was 0. INC and DEC must leave C alone: INC of $FF reaches $00 with Z but no
// carry, and DEC of $01 keeps the C it started with.
TEST(C6502Instructions, ReadModifyWriteOnMemory) {
    struct Case {
        const char* what;
        std::vector<std::uint8_t> code;
        std::uint8_t x, p, before;
        // The effective address worked out by hand, used both to seed `before` and to read the
        // result. For INC $F0,X with X = $20 the sum $110 is cut to $10, so a carry into page one
        // would leave $0010 unchanged and fail.
        std::uint16_t address;
        std::uint8_t after, flags;
    };
    const std::uint8_t C = T::kC, Z = T::kZ, N = T::kN;
    const std::vector<Case> cases = {
        {"ASL zp", {0x06, 0x10}, 0, U, 0x81, 0x0010, 0x02, U | C},
        {"LSR zp,X", {0x56, 0x10}, 2, U, 0x01, 0x0012, 0x00, U | Z | C},
        {"ROL abs", {0x2E, 0x34, 0x02}, 0, U | C, 0x40, 0x0234, 0x81, U | N},
        {"ROR abs,X", {0x7E, 0x30, 0x02}, 4, U | C, 0x02, 0x0234, 0x81, U | N},
        {"INC zp,X wraps within page zero", {0xF6, 0xF0}, 0x20, U, 0x7F, 0x0010, 0x80, U | N},
        {"INC abs,X", {0xFE, 0x30, 0x02}, 4, U, 0xFF, 0x0234, 0x00, U | Z},
        {"DEC zp", {0xC6, 0x10}, 0, U, 0x00, 0x0010, 0xFF, U | N},
        {"DEC abs", {0xCE, 0x34, 0x02}, 0, U | C, 0x01, 0x0234, 0x00, U | C | Z},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestMachine m;
        std::uint16_t address = kCode;
        for (std::uint8_t b : c.code) m.image()[address++] = b;
        m.image()[c.address] = c.before;
        m.Start({.x = c.x, .p = c.p, .pc = kCode});
        m.Step();
        EXPECT_EQ(m.image()[c.address], c.after);
        // Only P is compared here; pc and the other registers are not checked by this test.
        EXPECT_EQ(m.Registers().p, c.flags);
    }
}

// Each mode is checked with a load and with the matching store (opcode - $20).
TEST(C6502Addressing, EveryModeReachesItsEffectiveAddress) {
    // `memory` holds the pointer bytes of the indirect modes, and `address` is where the access
    // must land. The 16-bit wraps are $FFFF + $35 = $10034, cut to $0034, and $FFF4 + $40, which
    // gives the same address.
    struct Case {
        const char* what;
        std::uint8_t load;
        std::vector<std::uint8_t> operand;
        std::uint8_t x, y;
        std::vector<std::pair<std::uint16_t, std::uint8_t>> memory;
        std::uint16_t address;
    };
    const std::vector<Case> cases = {
        {"zp", 0xA5, {0x42}, 0, 0, {}, 0x0042},
        {"zp,X", 0xB5, {0x40}, 2, 0, {}, 0x0042},
        {"zp,X wraps in page zero", 0xB5, {0xF0}, 0x20, 0, {}, 0x0010},
        {"zp,Y (LDX/STX) wraps in page zero", 0xB6, {0xF0}, 0, 0x20, {}, 0x0010},
        {"abs", 0xAD, {0x34, 0x02}, 0, 0, {}, 0x0234},
        {"abs,X", 0xBD, {0x30, 0x02}, 4, 0, {}, 0x0234},
        {"abs,Y across a page", 0xB9, {0xF0, 0x02}, 0, 0x44, {}, 0x0334},
        {"abs,X wraps at 16 bits", 0xBD, {0xFF, 0xFF}, 0x35, 0, {}, 0x0034},
        {"(zp,X)", 0xA1, {0x20}, 4, 0, {{0x24, 0x34}, {0x25, 0x02}}, 0x0234},
        {"(zp,X) pointer at $FF takes its high byte from $00",
         0xA1,
         {0xFF},
         0,
         0,
         {{0xFF, 0x34}, {0x00, 0x02}},
         0x0234},
        {"(zp,X) index wraps in page zero", 0xA1, {0x80}, 0x90, 0, {{0x10, 0x34}, {0x11, 0x03}}, 0x0334},
        {"(zp),Y", 0xB1, {0x20}, 0, 4, {{0x20, 0x30}, {0x21, 0x02}}, 0x0234},
        {"(zp),Y pointer at $FF takes its high byte from $00",
         0xB1,
         {0xFF},
         0,
         1,
         {{0xFF, 0x33}, {0x00, 0x03}},
         0x0334},
        {"(zp),Y wraps at 16 bits", 0xB1, {0x20}, 0, 0x40, {{0x20, 0xF4}, {0x21, 0xFF}}, 0x0034},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // This row moves X instead of A, because X cannot be both the index and the register
        // loaded; Y is the index here.
        const bool usesX = c.load == 0xB6;  // LDX zp,Y / STX zp,Y
        for (const bool store : {false, true}) {
            TestMachine m;
            // Loads and stores of one mode lie $20 apart: $A5 becomes $85, and $B6 becomes $96.
            // The subtraction yields an int, hence the cast.
            m.image()[kCode] = store ? static_cast<std::uint8_t>(c.load - 0x20) : c.load;
            // After the operand loop this stands one past the instruction, and it serves below as
            // the expected pc.
            std::uint16_t address = kCode + 1;
            for (std::uint8_t b : c.operand) m.image()[address++] = b;
            for (const auto& [where, value] : c.memory) m.image()[where] = value;
            // Seeded only for the load. In the store pass the target must get its $A7 from the
            // instruction itself.
            if (!store) m.image()[c.address] = 0x5A;
            // The register under test starts at 0 for a load and $A7 for a store, so neither
            // expected value can be left over from the setup. In the $B6 row this replaces c.x,
            // which that mode does not use.
            CpuRegisters in{.x = c.x, .y = c.y, .pc = kCode};
            (usesX ? in.x : in.a) = store ? 0xA7 : 0;
            m.Start(in);
            m.Step();
            const CpuRegisters out = m.Registers();
            if (store) {
                EXPECT_EQ(m.image()[c.address], 0xA7);
            } else {
                EXPECT_EQ(usesX ? out.x : out.a, 0x5A);
            }
            EXPECT_EQ(out.pc, address);
            // The targets and pointers here all lie below $0400 and must be served from the memory
            // image without reaching the bus.
            EXPECT_TRUE(m.bus.reads.empty() && m.bus.writes.empty());
        }
    }
}

// The indirect pointer is read as two consecutive addresses with a carry into the high byte: $10FF
// gives $34 and $1100 gives $12. Taking the second byte from $1000 would produce $5634 instead.
TEST(C6502Jumps, JmpAbsoluteAndIndirect) {
    TestMachine m;
    m.Load(kCode, {0x4C, 0x00, 0x90});   // JMP $9000
    m.Load(0x9000, {0x6C, 0xFF, 0x10});  // JMP ($10FF)
    m.Load(0x10FF, {0x34});
    m.Load(0x1000, {0x56});  // where a page-wrapping pointer would look
    m.Load(0x1100, {0x12});
    m.Start(kCode);
    m.Step();
    EXPECT_EQ(m.Registers().pc, 0x9000);
    m.Step();
    EXPECT_EQ(m.Registers().pc, 0x1234);
}

// A word read at $FFFF, a pointer or an operand, takes its high byte from $0000.
TEST(C6502Jumps, WordsAtFFFFWrapToZero) {
    TestMachine pointer;
    pointer.Load(kCode, {0x6C, 0xFF, 0xFF});  // JMP ($FFFF)
    pointer.Load(0xFFFF, {0x34});
    pointer.Load(0x0000, {0x12});
    pointer.Start(kCode);
    pointer.Step();
    EXPECT_EQ(pointer.Registers().pc, 0x1234);

    // The instruction itself straddles the end of memory: opcode at $FFFE, low byte at $FFFF, high
    // byte at $0000. This exercises the operand fetch, where the machine above exercises the
    // pointer read.
    TestMachine operand;
    operand.Load(0xFFFE, {0x4C, 0x78});  // JMP $5678, its high byte at $0000
    operand.Load(0x0000, {0x56});
    operand.Start(0xFFFE);
    operand.Step();
    EXPECT_EQ(operand.Registers().pc, 0x5678);
}

// The return address on the stack is one short, and RTS adds the missing 1. Placing JSR at $8FFE
// puts its last byte on a new page, so the pushed high byte must be $90 and not the opcode's $8F.
TEST(C6502Jumps, JsrPushesItsLastOperandByteAndRtsReturnsPastIt) {
    TestMachine m;
    m.Load(0x8FFE, {0x20, 0x00, 0x91});  // JSR $9100, its last byte at $9000
    m.Load(0x9100, {0x60});              // RTS
    m.Start({.s = 0xF0, .pc = 0x8FFE});
    m.Step();
    EXPECT_EQ(m.Registers().pc, 0x9100);
    EXPECT_EQ(m.Registers().s, 0xEE);
    EXPECT_EQ(m.image()[0x01F0], 0x90);  // high byte first
    EXPECT_EQ(m.image()[0x01EF], 0x00);  // $9000 = the last operand byte
    m.Step();
    EXPECT_EQ(m.Registers().pc, 0x9001);
    EXPECT_EQ(m.Registers().s, 0xF0);
}

// A push writes and then decrements S; a pull increments and then reads. PHA with S = $00 writes
// $0100 and leaves $FF, the first PLA wraps back to $00 to find $99, and the second reads $0101.
TEST(C6502Stack, PointerWrapsWithinPageOne) {
    TestMachine m;
    m.Load(kCode, {0x48, 0x68, 0x68});  // PHA, PLA, PLA
    m.image()[0x0101] = 0x77;
    m.Start({.a = 0x99, .s = 0x00, .pc = kCode});
    m.Step();
    EXPECT_EQ(m.image()[0x0100], 0x99);
    EXPECT_EQ(m.Registers().s, 0xFF);
    m.Step();
    EXPECT_EQ(m.Registers().a, 0x99);
    EXPECT_EQ(m.Registers().s, 0x00);
    m.Step();
    EXPECT_EQ(m.Registers().a, 0x77);

    TestMachine j;  // JSR with S = 0 pushes at $0100 and $01FF
    j.Load(kCode, {0x20, 0x00, 0x90});
    j.Start({.s = 0x00, .pc = kCode});
    j.Step();
    // The pushed address is $8002. Its high byte lands at $0100, then S wraps and the low byte
    // goes to $01FF, not $00FF.
    EXPECT_EQ(j.image()[0x0100], 0x80);
    EXPECT_EQ(j.image()[0x01FF], 0x02);
    EXPECT_EQ(j.Registers().s, 0xFE);
}

// PLA brings the pushed byte into A, where B is visible. The byte is $31, neither zero nor
// negative, so the flags set by PLA itself leave P as it was.
TEST(C6502Stack, PhpPushesBWithoutChangingP) {
    TestMachine m;
    m.Load(kCode, {0x08, 0x68});  // PHP, PLA
    m.Start({.p = U | T::kC, .pc = kCode});
    m.Step();
    EXPECT_EQ(m.Registers().p, U | T::kC);
    m.Step();
    EXPECT_EQ(m.Registers().a, U | T::kB | T::kC);
    EXPECT_EQ(m.Registers().p, U | T::kC);
}

// With S = $F0 the first pull reads $01F1. PLP turns $C3 into $E3, while RTI takes $00 as it is,
// bit 5 included, and then pulls $34 and $12 as PC without adding 1 as RTS does.
TEST(C6502Stack, PlpSetsBit5AndRtiRestoresPExactly) {
    TestMachine m;
    m.Load(kCode, {0x28, 0x40});  // PLP, RTI
    m.Load(0x01F1, {0xC3, 0x00, 0x34, 0x12});
    m.Start({.s = 0xF0, .pc = kCode});
    m.Step();
    EXPECT_EQ(m.Registers().p, 0xC3 | U);
    m.Step();
    EXPECT_EQ(m.Registers().p, 0x00);
    EXPECT_EQ(m.Registers().pc, 0x1234);
    EXPECT_EQ(m.Registers().s, 0xF4);
}

TEST(C6502Interrupts, BrkSkipsPaddingPushesBAndVectorsThroughFFFE) {
    TestMachine m;
    m.LoadWord(0xFFFE, 0x9000);
    m.Load(kCode, {0x00, 0xFF});         // BRK + padding byte
    m.Load(0x9000, {0x40});              // RTI
    // With bit 5 clear at the start, the pushed P must lack it while the live P has it after
    // entry. A start with bit 5 set could not show which of the two was changed.
    m.Start({.p = T::kC, .pc = kCode});  // bit 5 clear on purpose
    EXPECT_EQ(m.Step(), 7);
    const CpuRegisters in = m.Registers();
    EXPECT_EQ(in.pc, 0x9000);
    EXPECT_EQ(in.p, T::kC | T::kI | U);
    EXPECT_EQ(m.image()[0x01FF], 0x80);
    EXPECT_EQ(m.image()[0x01FE], 0x02);
    EXPECT_EQ(m.image()[0x01FD], T::kC | T::kB);
    m.Step();
    EXPECT_EQ(m.Registers().pc, 0x8002);
    EXPECT_EQ(m.Registers().p, T::kC | T::kB);
}

TEST(C6502Interrupts, NmiAndIrqEntries) {
    struct Case {
        const char* what;
        int kind;
        std::uint8_t p;
        bool taken;
        std::uint16_t pc;
        int cycles;
    };
    const std::vector<Case> cases = {
        {"NMI", 2, U | T::kB | T::kI, true, 0xA000, 7},
        {"IRQ with I clear", 1, U | T::kB | T::kC, true, 0xB000, 0},
        {"IRQ with I set is refused", 1, U | T::kI, false, kCode, 0},
        {"kind 0 is refused", 0, U, false, kCode, 0},
        {"kind 3 is refused", 3, U, false, kCode, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestMachine m;
        m.LoadWord(0xFFFA, 0xA000);
        m.LoadWord(0xFFFE, 0xB000);
        m.Start({.p = c.p, .s = 0xFF, .pc = kCode});
        EXPECT_EQ(m.cpu().Interrupt(c.kind), c.taken);
        const CpuRegisters r = m.Registers();
        EXPECT_EQ(r.pc, c.pc);
        EXPECT_EQ(m.cpu().GetCycles(), c.cycles);
        if (c.taken) {
            EXPECT_EQ(r.p, c.p | T::kI);
            EXPECT_EQ(r.s, 0xFC);
            EXPECT_EQ(m.image()[0x01FF], 0x80);
            EXPECT_EQ(m.image()[0x01FE], 0x00);
            EXPECT_EQ(m.image()[0x01FD], c.p & ~T::kB);
        } else {
            // A refused request must leave no trace: no push, no change of P, and no cycles
            // counted.
            EXPECT_EQ(r.p, c.p);
            EXPECT_EQ(r.s, 0xFF);
        }
    }
}

TEST(C6502Interrupts, EntryEndsAnIdleLoop) {
    TestMachine m;
    m.Load(kCode, {0x4C, 0x00, 0x80});  // JMP $8000
    m.LoadWord(0xFFFA, 0x9000);
    m.Load(0x9000, {0xA9, 0x42});  // LDA #$42
    m.Start(kCode);
    m.cpu().Execute(100);
    ASSERT_EQ(m.Registers().pc, kCode);
    m.cpu().Interrupt(2);
    // The budget is 9: 7 pay for the entry and 2 run the LDA. If the core still treated itself as
    // idle, the slice would only be counted and A would stay 0.
    m.cpu().Execute(7 + 2);  // the entry's 7 cycles were charged to the budget
    EXPECT_EQ(m.Registers().a, 0x42);
}

TEST(C6502Reset, LoadsPowerOnStateAndTheResetVector) {
    TestMachine m;
    m.LoadWord(0xFFFC, 0x9000);
    m.Load(0x9000, {0xEA, 0xEA, 0xEA});
    m.Load(kCode, {0x00});  // BRK leaves a debt of 6
    m.Start({.a = 1, .x = 2, .y = 3, .p = 0xFF, .s = 0x10, .pc = kCode});
    m.cpu().Execute(1);
    m.cpu().Reset();
    EXPECT_EQ(m.Registers(), (CpuRegisters{.a = 0, .x = 0, .y = 0, .p = 0x20, .s = 0xFF, .pc = 0x9000}));
    EXPECT_EQ(m.cpu().GetCycles(), 0);
    // With the debt of 6 still in place the budget would be 2 - 6 = -4, nothing would run and pc
    // would remain $9000.
    m.cpu().Execute(2);  // the debt is gone: exactly one NOP runs
    EXPECT_EQ(m.Registers().pc, 0x9001);
}

TEST(C6502Undocumented, EveryUndocumentedOpcodeIsAOneByteNoOp) {
    constexpr std::uint8_t documented[] = {
        0x00, 0x01, 0x05, 0x06, 0x08, 0x09, 0x0A, 0x0D, 0x0E, 0x10, 0x11, 0x15, 0x16, 0x18, 0x19, 0x1D, 0x1E,
        0x20, 0x21, 0x24, 0x25, 0x26, 0x28, 0x29, 0x2A, 0x2C, 0x2D, 0x2E, 0x30, 0x31, 0x35, 0x36, 0x38, 0x39,
        0x3D, 0x3E, 0x40, 0x41, 0x45, 0x46, 0x48, 0x49, 0x4A, 0x4C, 0x4D, 0x4E, 0x50, 0x51, 0x55, 0x56, 0x58,
        0x59, 0x5D, 0x5E, 0x60, 0x61, 0x65, 0x66, 0x68, 0x69, 0x6A, 0x6C, 0x6D, 0x6E, 0x70, 0x71, 0x75, 0x76,
        0x78, 0x79, 0x7D, 0x7E, 0x81, 0x84, 0x85, 0x86, 0x88, 0x8A, 0x8C, 0x8D, 0x8E, 0x90, 0x91, 0x94, 0x95,
        0x96, 0x98, 0x99, 0x9A, 0x9D, 0xA0, 0xA1, 0xA2, 0xA4, 0xA5, 0xA6, 0xA8, 0xA9, 0xAA, 0xAC, 0xAD, 0xAE,
        0xB0, 0xB1, 0xB4, 0xB5, 0xB6, 0xB8, 0xB9, 0xBA, 0xBC, 0xBD, 0xBE, 0xC0, 0xC1, 0xC4, 0xC5, 0xC6, 0xC8,
        0xC9, 0xCA, 0xCC, 0xCD, 0xCE, 0xD0, 0xD1, 0xD5, 0xD6, 0xD8, 0xD9, 0xDD, 0xDE, 0xE0, 0xE1, 0xE4, 0xE5,
        0xE6, 0xE8, 0xE9, 0xEA, 0xEC, 0xED, 0xEE, 0xF0, 0xF1, 0xF5, 0xF6, 0xF8, 0xF9, 0xFD, 0xFE,
    };
    // Guards the typed table against a dropped or extra entry: 151 documented opcodes leave 105
    // for the loop below.
    static_assert(std::size(documented) == 151);
    bool isDocumented[256] = {};
    for (std::uint8_t op : documented) isDocumented[op] = true;

    // The counter is an int because a uint8_t would wrap from 255 to 0 and never end the loop.
    for (int op = 0; op < 256; ++op) {
        if (isDocumented[op]) continue;
        SCOPED_TRACE(testing::Message() << "opcode $" << std::hex << op);
        TestMachine m;
        // Operand bytes a real 6502 might use point at RAM and the bus.
        m.Load(kCode, {static_cast<std::uint8_t>(op), 0x00, 0x40});
        m.image()[0x0000] = 0x5A;
        // Distinct nonzero registers make a stray load, transfer or stack operation show up in the
        // comparison.
        const CpuRegisters in{.a = 0x11, .x = 0x22, .y = 0x33, .p = U | T::kC, .s = 0xF0, .pc = kCode};
        m.Start(in);
        // The cost is taken from the core's own table, so this checks that Step agrees with the
        // table; the fixed figure for $02 is checked after the loop.
        EXPECT_EQ(m.Step(), kOpcodeCycles[static_cast<std::size_t>(op)]);
        CpuRegisters expected = in;
        expected.pc = kCode + 1;
        EXPECT_EQ(m.Registers(), expected);
        EXPECT_EQ(m.image()[0x0000], 0x5A);
        EXPECT_TRUE(m.bus.reads.empty() && m.bus.writes.empty());
    }

    TestMachine m;  // the named example
    m.Load(kCode, {0x02});
    m.Start(kCode);
    EXPECT_EQ(m.Step(), 2);
    EXPECT_EQ(m.Registers().pc, kCode + 1);
}

}  // namespace
