// ADC and SBC against arithmetic worked out here, in binary and in decimal.
#include <gtest/gtest.h>

#include <cstdint>

#include "cpu/c6502.h"
#include "cpu_harness.h"

namespace {

using T = TestMachine;
constexpr std::uint16_t kCode = 0x8000;
constexpr std::uint8_t kAdcImmediate = 0x69;
constexpr std::uint8_t kSbcImmediate = 0xE9;

// Runs one ADC/SBC #operand and returns A and P afterwards.
class Alu {
public:
    // The instruction, A, P and PC are set anew for each call, so one machine can serve every
    // input without flags leaking from the call before.
    CpuRegisters Run(std::uint8_t opcode, std::uint8_t a, std::uint8_t operand, std::uint8_t p) {
        m_.Load(kCode, {opcode, operand});
        m_.Start({.a = a, .p = p, .pc = kCode});
        m_.Step();
        return m_.Registers();
    }

private:
    TestMachine m_;
};

struct Expected {
    std::uint8_t a;
    std::uint8_t p;
};

// N, Z, C and V from the true signed and unsigned results.
Expected Binary(std::uint8_t base, int unsignedResult, int signedResult, bool carry) {
    // Masking also wraps negative results: 0 - 1 = -1 becomes $FF.
    const auto a = static_cast<std::uint8_t>(unsignedResult & 0xFF);
    std::uint8_t p = base;
    if (carry) p |= T::kC;
    // V means that the signed result does not fit a byte. $50 + $50 is 80 + 80 = 160, so V is set,
    // and the byte $A0 sets N as well.
    if (signedResult < -128 || signedResult > 127) p |= T::kV;
    if (a == 0) p |= T::kZ;
    if (a & 0x80) p |= T::kN;
    return {a, p};
}

// Runs all 256 * 256 * 2 combinations of A, operand and carry through both instructions, and
// compares A and the whole of P.
TEST(C6502Arithmetic, BinaryAdcAndSbcForEveryInput) {
    Alu alu;
    // I set and D clear must come through untouched.
    const std::uint8_t base = T::kU | T::kI;
    for (int a = 0; a < 256; ++a) {
        for (int b = 0; b < 256; ++b) {
            for (int c = 0; c < 2; ++c) {
                // The same bytes read as signed, so $80 counts as -128; V depends on these.
                const auto sa = static_cast<std::int8_t>(a), sb = static_cast<std::int8_t>(b);
                // N, V and Z start out set, so the instruction has to clear them where they do not
                // apply. The carry is bit 0 of P, so c can be ORed in directly.
                const auto p = static_cast<std::uint8_t>(base | c | T::kN | T::kV | T::kZ);
                const Expected add = Binary(base, a + b + c, sa + sb + c, a + b + c > 0xFF);
                // SBC takes away one more when C is clear, and leaves C set when no borrow was
                // needed. 0 - 1 with C set gives -1: A is $FF and C is clear.
                const Expected sub = Binary(base, a - b - (1 - c), sa - sb - (1 - c), a - b - (1 - c) >= 0);
                const CpuRegisters adc =
                    alu.Run(kAdcImmediate, static_cast<std::uint8_t>(a), static_cast<std::uint8_t>(b), p);
                const CpuRegisters sbc =
                    alu.Run(kSbcImmediate, static_cast<std::uint8_t>(a), static_cast<std::uint8_t>(b), p);
                if (adc.a != add.a || adc.p != add.p || sbc.a != sub.a || sbc.p != sub.p) {
                    ADD_FAILURE() << "A=" << a << " operand=" << b << " C=" << c << ": ADC gave "
                                  << int{adc.a} << "/P " << int{adc.p} << ", want " << int{add.a} << "/P "
                                  << int{add.p} << "; SBC gave " << int{sbc.a} << "/P " << int{sbc.p}
                                  << ", want " << int{sub.a} << "/P " << int{sub.p};
                    // Stops at the first mismatch, since one fault could otherwise report
                    // thousands of inputs.
                    return;
                }
            }
        }
    }
}

// Puts the tens in the high digit and the ones in the low digit, so 46 becomes $46. n must be
// 0-99.
constexpr std::uint8_t ToBcd(int n) {
    return static_cast<std::uint8_t>((n / 10) << 4 | n % 10);
}

TEST(C6502Arithmetic, DecimalAdcAndSbcForEveryBcdPairKeepNZV) {
    Alu alu;
    // Two starting patterns, all three flags clear and all three set, tell flags left alone apart
    // from flags forced to one value.
    for (const std::uint8_t kept : {std::uint8_t{0}, std::uint8_t(T::kN | T::kV | T::kZ)}) {
        const auto base = static_cast<std::uint8_t>(T::kU | T::kD | kept);
        for (int a = 0; a < 100; ++a) {
            for (int b = 0; b < 100; ++b) {
                for (int c = 0; c < 2; ++c) {
                    const auto p = static_cast<std::uint8_t>(base | c);
                    const int sum = a + b + c;
                    const int difference = a - b - (1 - c);
                    // The largest sum, 99 + 99 + 1 = 199, leaves 99 with carry.
                    const Expected add{ToBcd(sum % 100),
                                       static_cast<std::uint8_t>(base | (sum >= 100 ? T::kC : 0))};
                    // The difference can fall to 0 - 99 - 1 = -100; adding 100 first keeps the
                    // remainder from being negative. 0 - 1 becomes 99 with C clear.
                    const Expected sub{ToBcd((difference + 100) % 100),
                                       static_cast<std::uint8_t>(base | (difference >= 0 ? T::kC : 0))};
                    const CpuRegisters adc = alu.Run(kAdcImmediate, ToBcd(a), ToBcd(b), p);
                    const CpuRegisters sbc = alu.Run(kSbcImmediate, ToBcd(a), ToBcd(b), p);
                    if (adc.a != add.a || adc.p != add.p || sbc.a != sub.a || sbc.p != sub.p) {
                        ADD_FAILURE() << "decimal " << a << " and " << b << " C=" << c << " kept P bits "
                                      << int{kept} << ": ADC gave " << std::hex << int{adc.a} << "/P "
                                      << int{adc.p} << ", SBC gave " << int{sbc.a} << "/P " << int{sbc.p};
                        return;
                    }
                }
            }
        }
    }
}

TEST(C6502Arithmetic, DecimalExamples) {
    struct Case {
        const char* what;
        // For SBC a carryIn of 1 means no borrow, so $40 - $13 with carryIn 0 gives $26, not $27.
        std::uint8_t opcode, a, operand, carryIn, result, carryOut;
    };
    constexpr Case cases[] = {
        {"$09 + $09", kAdcImmediate, 0x09, 0x09, 0, 0x18, 0},
        {"$99 + $01 carries out", kAdcImmediate, 0x99, 0x01, 0, 0x00, 1},
        {"$58 + $46 + 1", kAdcImmediate, 0x58, 0x46, 1, 0x05, 1},
        {"$00 - $01 borrows", kSbcImmediate, 0x00, 0x01, 1, 0x99, 0},
        {"$46 - $12", kSbcImmediate, 0x46, 0x12, 1, 0x34, 1},
        {"$40 - $13 - borrow", kSbcImmediate, 0x40, 0x13, 0, 0x26, 1},
    };
    Alu alu;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const CpuRegisters r =
            alu.Run(c.opcode, c.a, c.operand, static_cast<std::uint8_t>(T::kU | T::kD | c.carryIn));
        EXPECT_EQ(r.a, c.result);
        // Because the carry is bit 0, the masked value is 0 or 1 and compares directly with the
        // table.
        EXPECT_EQ(r.p & T::kC, c.carryOut);
    }
}

}  // namespace
