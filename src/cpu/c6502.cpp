/*
 * Interprets 6502 code in slices of cycles over a memory image, with devices reached through CBUS.
 * Execute adds cycles to a budget and enters Run, which works on local copies of the registers
 * until the budget is spent and then stores them back. Interrupts and register access therefore
 * belong between slices: during a bus call the register members are out of date, and changes to
 * them are overwritten when the slice ends. Only the budget is stored before a bus call, which
 * keeps GetCycles correct while a device answers.
 */
#include "cpu/c6502.h"

#include <array>
#include <bit>
#include <cstring>

#include "cpu/cycle_table.h"

namespace {

constexpr std::uint8_t kFlagC = 0x01;
constexpr std::uint8_t kFlagZ = 0x02;
constexpr std::uint8_t kFlagI = 0x04;
constexpr std::uint8_t kFlagD = 0x08;
constexpr std::uint8_t kFlagB = 0x10;
constexpr std::uint8_t kFlagU = 0x20;  // bit 5, set by Reset, PLP and BRK
constexpr std::uint8_t kFlagV = 0x40;
constexpr std::uint8_t kFlagN = 0x80;

// Each vector is a little-endian word in the image, so the program must be in place before the
// vector is used.
constexpr std::uint16_t kNmiVector = 0xFFFA;
constexpr std::uint16_t kResetVector = 0xFFFC;
constexpr std::uint16_t kIrqVector = 0xFFFE;
constexpr std::uint16_t kStackBase = 0x0100;
// Folds $0000-$1FFF onto 2 KiB of RAM: $1802 & $07FF is $0002.
constexpr std::uint16_t kRamMask = 0x07FF;
constexpr std::uint8_t kOpcodeJmpAbsolute = 0x4C;
constexpr int kInterruptIrq = 1;
constexpr int kInterruptNmi = 2;
constexpr int kNmiCycles = 7;

constexpr std::uint8_t LowByte(unsigned value) {
    return static_cast<std::uint8_t>(value & 0xFF);
}
constexpr std::uint8_t HighByte(unsigned value) {
    return static_cast<std::uint8_t>((value >> 8) & 0xFF);
}
constexpr std::uint16_t Word(std::uint8_t low, std::uint8_t high) {
    return static_cast<std::uint16_t>(low | (high << 8));
}

}  // namespace

C6502::C6502(CBUS& bus, MemoryImage& memory, AddressMap map) : bus_(bus), memory_(memory), map_(map) {}

void C6502::Execute(int cycles) {
    // Only checked here: inside a slice an idle loop simply runs until the
    // budget is spent, and later slices are skipped until PC is changed.
    if (Fetch(pc_) == kOpcodeJmpAbsolute && FetchWord(static_cast<std::uint16_t>(pc_ + 1)) == pc_) {
        // Instructions cannot lead out of such a loop. It takes an interrupt, Reset or
        // SetRegisters, and each of them clears the flag.
        idle_ = true;
    }
    if (idle_) {
        // Skipped time still passes: sliceEnd_ advances while budget_ stays, so GetCycles grows by
        // exactly the given cycles.
        sliceEnd_ += static_cast<std::uint32_t>(cycles);
        return;
    }
    // Added, not assigned, because the last instruction of a slice may overrun it. If 2 cycles
    // were overrun, budget_ is -2 and a slice of 100 starts with 98, so no drift builds up over
    // many slices.
    budget_ += cycles;
    sliceEnd_ += static_cast<std::uint32_t>(cycles);
    if (map_ == AddressMap::Nsf) {
        Run<AddressMap::Nsf>();
    } else {
        Run<AddressMap::Flat>();
    }
}

void C6502::Reset() {
    a_ = x_ = y_ = 0;
    p_ = kFlagU;
    s_ = 0xFF;
    budget_ = 0;
    sliceEnd_ = 0;
    idle_ = false;
    // The image must already hold the reset vector here. Bytes $00 and $80 at $FFFC and $FFFD
    // start the program at $8000. Memory itself is left as it is.
    pc_ = FetchWord(kResetVector);
}

bool C6502::Interrupt(int kind) {
    if (kind == kInterruptNmi) {
        // B is cleared in the pushed copy so that a handler can tell an interrupt from BRK. The
        // mask is needed because PLP may have left B set in p_ after a PHP.
        EnterHandler(kNmiVector, static_cast<std::uint8_t>(p_ & ~kFlagB));
        Charge(kNmiCycles);
        return true;
    }
    if (kind == kInterruptIrq && (p_ & kFlagI) == 0) {
        EnterHandler(kIrqVector, static_cast<std::uint8_t>(p_ & ~kFlagB));
        return true;
    }
    return false;
}

void C6502::GetRegisters(CpuRegisters& out) const {
    out.a = a_;
    out.x = x_;
    out.y = y_;
    out.p = p_;
    out.s = s_;
    out.pc = pc_;
}

void C6502::SetRegisters(const CpuRegisters& in) {
    a_ = in.a;
    x_ = in.x;
    y_ = in.y;
    p_ = in.p;
    s_ = in.s;
    pc_ = in.pc;
    // The new PC may lie outside the idle loop. If it does not, the next Execute detects the loop
    // again. The cycle count is not touched.
    idle_ = false;
}

int C6502::GetCycles() const {
    // sliceEnd_ adds up all cycles handed out and budget_ is the part not yet used: 1000 handed
    // out with 250 left gives 750. After an overrun the budget is negative and the result lies
    // past the end of the slice. The subtraction is unsigned so that a wrapped total still gives
    // correct differences.
    return static_cast<int>(sliceEnd_ - static_cast<std::uint32_t>(budget_));
}

void C6502::AddCycles(int cycles) {
    Charge(cycles);
}

// --- Memory paths used outside a slice -------------------------------------

// A word at $FFFF takes its high byte from $0000.
std::uint16_t C6502::FetchWord(std::uint16_t address) const {
    return Word(Fetch(address), Fetch(static_cast<std::uint16_t>(address + 1)));
}

void C6502::Push(std::uint8_t value) {
    // The stack stays in $0100-$01FF: s_ is a byte, so pushing at $00 moves it on to $FF.
    memory_[static_cast<std::uint16_t>(kStackBase + s_)] = value;
    --s_;
}

void C6502::PushWord(std::uint16_t value) {
    // The high byte goes first, because returns pull the low byte first.
    Push(HighByte(value));
    Push(LowByte(value));
}

void C6502::EnterHandler(std::uint16_t vector, std::uint8_t pushedStatus) {
    PushWord(pc_);
    Push(pushedStatus);
    p_ |= kFlagI;
    pc_ = FetchWord(vector);
    idle_ = false;
}

// Devices may read the cycle total while they answer, so the slice's budget
// is stored before every bus call.
std::uint8_t C6502::ReadBus(std::uint16_t address, std::int32_t budget) {
    // The cost of the current instruction, including a page crossing in its address, is already
    // off the budget when a device looks at the time.
    budget_ = budget;
    return bus_.BusRead(address);
}

void C6502::WriteBus(std::uint16_t address, std::uint8_t value, std::int32_t budget) {
    budget_ = budget;
    bus_.BusWrite(address, value);
}

// --- The instruction loop ---------------------------------------------------

// The slice's registers stay in machine registers only if every helper below
// is inlined; GCC would otherwise call the larger ones, and taking the
// registers' addresses for those calls puts all of them in memory.
#define SORVEL_ALWAYS_INLINE __attribute__((always_inline))

// A slice runs on local copies of the registers: a store into the image is a
// byte store that may alias any member, so members would be reloaded after
// every store. N, Z and C live apart from the other flags while the slice
// runs, so most instructions set them with a plain move; P is put together
// again only when it is pushed and when the slice ends. `nz` is normally the
// last result: Z is set when its low byte is 0, N when bit 7 or bit 8 is set
// (bit 8 lets BIT and PLP set N and Z independently).
template <AddressMap Map>
void C6502::Run() {
    std::uint8_t* const mem = memory_.data();
    std::uint16_t pc = pc_;
    std::int32_t budget = budget_;
    std::uint8_t a = a_;
    std::uint8_t x = x_;
    std::uint8_t y = y_;
    std::uint8_t s = s_;
    std::uint8_t p = 0;  // only its V, D, I, B and bit 5 count until the end
    unsigned nz = 0;
    unsigned c = 0;

    // Bit 7 is the sign of a normal result; bit 8 is the separate N bit that setStatus and bit put
    // there.
    constexpr unsigned kNegative = 0x180;
    // Builds P from its separate parts. c holds just 0 or 1, which is already the place of the C
    // flag.
    const auto status = [&] {
        return static_cast<std::uint8_t>((p & ~(kFlagN | kFlagZ | kFlagC)) |
                                         ((nz & kNegative) != 0 ? kFlagN : 0) |
                                         ((nz & 0xFF) == 0 ? kFlagZ : 0) | c);
    };
    const auto setStatus = [&](std::uint8_t value) {
        p = value;
        // N goes to bit 8 and the low byte is 0 only if Z is set. P = $82, with both N and Z,
        // gives nz = $100, a state that no single result byte could express.
        nz = ((value & kFlagN) << 1) | ((value & kFlagZ) != 0 ? 0 : 1);
        c = value & kFlagC;
    };
    setStatus(p_);

    // Code, operand, pointer and vector fetches read the image.
    const auto fetchWord = [&](std::uint16_t address) {
        if constexpr (std::endian::native == std::endian::little) {
            // One 16-bit load, except for the word at $FFFF, whose high byte is at $0000.
            if (address != 0xFFFF) {
                std::uint16_t word = 0;
                std::memcpy(&word, mem + address, sizeof word);
                return word;
            }
        }
        return Word(mem[address], mem[static_cast<std::uint16_t>(address + 1)]);
    };
    // Here and in nextWord pc is 16 bits wide, so code that runs past $FFFF goes on at $0000.
    const auto nextByte = [&] { return mem[pc++]; };
    const auto nextWord = [&] {
        const std::uint16_t word = fetchWord(pc);
        pc = static_cast<std::uint16_t>(pc + 2);
        return word;
    };
    // Effective addresses; the indexed absolute and (zp),Y forms charge the
    // page-crossing cycle themselves. Pointers in page zero wrap within it.
    const auto zeroPageIndexed = [&](std::uint8_t index) {
        // The sum is cut to a byte and so stays in page zero: operand $F0 with index $20 gives
        // $10, not $110.
        return static_cast<std::uint8_t>(nextByte() + index);
    };
    const auto absoluteIndexed = [&](std::uint8_t index) {
        const auto address = static_cast<std::uint16_t>(nextWord() + index);
        // A low byte smaller than the index means the addition carried into the next page. $20F0 +
        // $20 = $2110 has the low byte $10 and costs one more cycle; $2010 + $20 = $2030 does not.
        if ((address & 0xFF) < index) --budget;
        return address;
    };
    const auto zeroPageWord = [&](std::uint8_t address) {
        if (address != 0xFF) return fetchWord(address);
        // A pointer at $FF takes its high byte from $00, not from $0100.
        return Word(mem[address], mem[static_cast<std::uint8_t>(address + 1)]);
    };
    // X is added to the pointer's address before the pointer is read; in indirectIndexed below, Y
    // is added to the address the pointer holds.
    const auto indexedIndirect = [&] { return zeroPageWord(zeroPageIndexed(x)); };
    const auto indirectIndexed = [&] {
        const auto address = static_cast<std::uint16_t>(zeroPageWord(nextByte()) + y);
        if ((address & 0xFF) < y) --budget;
        return address;
    };

    // Data accesses follow the map; zero-page data lies in RAM under either.
    const auto read = [&](std::uint16_t address) SORVEL_ALWAYS_INLINE -> std::uint8_t {
        if constexpr (Map == AddressMap::Flat) {
            return mem[address];
        } else {
            if (address < 0x2000) return mem[address & kRamMask];
            if (address < 0x6000) return ReadBus(address, budget);
            return mem[address];
        }
    };
    const auto write = [&](std::uint16_t address, std::uint8_t value) SORVEL_ALWAYS_INLINE {
        if constexpr (Map == AddressMap::Flat) {
            mem[address] = value;
        } else {
            if (address < 0x2000) {
                mem[address & kRamMask] = value;
                return;
            }
            // The bus sees writes from $2000 up. Only $6000-$7FFF is also stored here; a write at
            // $8000 or above leaves the image to whatever the bus does with it.
            WriteBus(address, value, budget);
            if (address >= 0x6000 && address < 0x8000) mem[address] = value;
        }
    };
    const auto push = [&](std::uint8_t value) {
        mem[kStackBase + s] = value;
        --s;
    };
    const auto pull = [&] {
        // Mirrors push: s points to the next free byte, so it moves up before the read and wraps
        // from $FF to $00.
        ++s;
        return mem[kStackBase + s];
    };

    // Notes the value for N and Z and hands it back, so a single expression can set a register and
    // its flags. C and V stay as they are.
    const auto load = [&](std::uint8_t value) {
        nz = value;
        return value;
    };
    const auto adc = [&](std::uint8_t value) SORVEL_ALWAYS_INLINE {
        if (p & kFlagD) {
            // Digit by digit with decimal carry; N, Z and V are left alone.
            int low = (a & 0x0F) + (value & 0x0F) + static_cast<int>(c);
            // A digit above 9 skips the six unused codes, which also pushes it past $0F and so
            // marks the carry. $58 + $46 with carry: the low digit 15 becomes 21, the high digit 5
            // + 4 + 1 = 10 becomes 16, and A is $05 with C set, for 105.
            if (low > 9) low += 6;
            int high = (a >> 4) + (value >> 4) + (low > 0x0F ? 1 : 0);
            const bool carryOut = high > 9;
            if (carryOut) high += 6;
            a = static_cast<std::uint8_t>(((high & 0x0F) << 4) | (low & 0x0F));
            c = carryOut ? 1 : 0;
            return;
        }
        // The sum needs nine bits, and bit 8 becomes the carry. $50 + $50 = $A0 sets V, as two
        // positive numbers give a negative one, but not C. V is worked out while a still holds the
        // old value.
        const unsigned sum = a + value + c;
        const auto result = static_cast<std::uint8_t>(sum);
        // Overflow: both inputs share a sign that the result does not.
        p = static_cast<std::uint8_t>((p & ~kFlagV) | (((a ^ result) & (value ^ result) & 0x80) >> 1));
        c = sum >> 8;
        a = load(result);
    };
    const auto sbc = [&](std::uint8_t value) {
        if (p & kFlagD) {
            const int borrow = c != 0 ? 0 : 1;
            int low = (a & 0x0F) - (value & 0x0F) - borrow;
            int high = (a >> 4) - (value >> 4);
            // A digit below zero borrows from the next and skips six codes downwards. $42 - $15
            // with C set: the low digit -3 becomes -9, whose low four bits are 7, and the high
            // digit drops from 3 to 2, giving $27.
            if (low < 0) {
                low -= 6;
                high -= 1;
            }
            const bool noBorrow = high >= 0;
            // The same correction for the high digit: $10 - $20 gives -1, then -7, whose low four
            // bits are 9, so A is $90 and C is clear to show the borrow.
            if (!noBorrow) high -= 6;
            a = static_cast<std::uint8_t>(((high & 0x0F) << 4) | (low & 0x0F));
            c = noBorrow ? 1 : 0;
            return;
        }
        // Binary subtraction is addition of the complement.
        adc(static_cast<std::uint8_t>(~value));
    };
    const auto compare = [&](std::uint8_t reg, std::uint8_t value) {
        // C means "no borrow" and is set for unsigned greater or equal. Equal values leave a
        // difference of 0, which sets Z. The register itself and V do not change.
        c = reg >= value ? 1 : 0;
        load(static_cast<std::uint8_t>(reg - value));
    };
    const auto bit = [&](std::uint8_t value) {
        p = static_cast<std::uint8_t>((p & ~kFlagV) | (value & kFlagV));
        // N comes from the operand and Z from the AND, so they can disagree with any single byte:
        // A = $01 with $80 gives $100, which reads as both Z and N.
        nz = (a & value) | ((value & kFlagN) << 1);
    };
    const auto branch = [&](bool taken) {
        if (!taken) {
            // The offset byte is stepped over without being read.
            ++pc;
            return;
        }
        const auto offset = static_cast<std::int8_t>(nextByte());
        const auto target = static_cast<std::uint16_t>(pc + offset);
        // A taken branch costs one cycle more, or two if it leaves the page of the next
        // instruction. From $80F0 an offset of $20 leads to $8110 and costs two.
        budget -= ((target ^ pc) & 0xFF00) != 0 ? 2 : 1;
        pc = target;
    };
    const auto asl = [&](std::uint8_t value) {
        c = value >> 7;
        return load(static_cast<std::uint8_t>(value << 1));
    };
    const auto lsr = [&](std::uint8_t value) {
        c = value & 1;
        return load(static_cast<std::uint8_t>(value >> 1));
    };
    const auto rol = [&](std::uint8_t value) {
        // The old carry must be saved before c takes the bit that is shifted out.
        const unsigned carryIn = c;
        c = value >> 7;
        return load(static_cast<std::uint8_t>((value << 1) | carryIn));
    };
    const auto ror = [&](std::uint8_t value) {
        // The old carry enters at bit 7: $01 with C set gives $80, and the 1 shifted out sets C
        // again.
        const unsigned carryIn = c << 7;
        c = value & 1;
        return load(static_cast<std::uint8_t>((value >> 1) | carryIn));
    };
    // Both wrap around within a byte, $FF to $00 and back, and leave C alone.
    const auto inc = [&](std::uint8_t value) { return load(static_cast<std::uint8_t>(value + 1)); };
    const auto dec = [&](std::uint8_t value) { return load(static_cast<std::uint8_t>(value - 1)); };
    // Read-modify-write: one read, then one write of the result.
    const auto modify = [&](std::uint16_t address, auto operation) {
        write(address, operation(read(address)));
    };
    const auto modifyZeroPage = [&](std::uint8_t address, auto operation) {
        // Goes straight to the image: a byte address cannot leave page zero, so there is no mirror
        // to fold and no device to call.
        mem[address] = operation(mem[address]);
    };

    // Instructions are not split. One that starts with a single cycle left runs to its end, and
    // the negative budget carries over into the next slice.
    while (budget > 0) {
        const std::uint8_t opcode = nextByte();
        // Charged before the instruction runs, so that bus calls made by it already see its base
        // cost.
        budget -= kOpcodeCycles[opcode];

        // One line per opcode reads as a table.
        // clang-format off
        switch (opcode) {
        // Loads
        case 0xA9: a = load(read(pc++)); break;
        case 0xA5: a = load(mem[nextByte()]); break;
        case 0xB5: a = load(mem[zeroPageIndexed(x)]); break;
        case 0xAD: a = load(read(nextWord())); break;
        case 0xBD: a = load(read(absoluteIndexed(x))); break;
        case 0xB9: a = load(read(absoluteIndexed(y))); break;
        case 0xA1: a = load(read(indexedIndirect())); break;
        case 0xB1: a = load(read(indirectIndexed())); break;
        case 0xA2: x = load(read(pc++)); break;
        case 0xA6: x = load(mem[nextByte()]); break;
        case 0xB6: x = load(mem[zeroPageIndexed(y)]); break;
        case 0xAE: x = load(read(nextWord())); break;
        case 0xBE: x = load(read(absoluteIndexed(y))); break;
        case 0xA0: y = load(read(pc++)); break;
        case 0xA4: y = load(mem[nextByte()]); break;
        case 0xB4: y = load(mem[zeroPageIndexed(x)]); break;
        case 0xAC: y = load(read(nextWord())); break;
        case 0xBC: y = load(read(absoluteIndexed(x))); break;

        // Stores
        case 0x85: mem[nextByte()] = a; break;
        case 0x95: mem[zeroPageIndexed(x)] = a; break;
        case 0x8D: write(nextWord(), a); break;
        case 0x9D: write(absoluteIndexed(x), a); break;
        case 0x99: write(absoluteIndexed(y), a); break;
        case 0x81: write(indexedIndirect(), a); break;
        case 0x91: write(indirectIndexed(), a); break;
        case 0x86: mem[nextByte()] = x; break;
        case 0x96: mem[zeroPageIndexed(y)] = x; break;
        case 0x8E: write(nextWord(), x); break;
        case 0x84: mem[nextByte()] = y; break;
        case 0x94: mem[zeroPageIndexed(x)] = y; break;
        case 0x8C: write(nextWord(), y); break;

        // Logic
        case 0x09: a = load(a | read(pc++)); break;
        case 0x05: a = load(a | mem[nextByte()]); break;
        case 0x15: a = load(a | mem[zeroPageIndexed(x)]); break;
        case 0x0D: a = load(a | read(nextWord())); break;
        case 0x1D: a = load(a | read(absoluteIndexed(x))); break;
        case 0x19: a = load(a | read(absoluteIndexed(y))); break;
        case 0x01: a = load(a | read(indexedIndirect())); break;
        case 0x11: a = load(a | read(indirectIndexed())); break;
        case 0x29: a = load(a & read(pc++)); break;
        case 0x25: a = load(a & mem[nextByte()]); break;
        case 0x35: a = load(a & mem[zeroPageIndexed(x)]); break;
        case 0x2D: a = load(a & read(nextWord())); break;
        case 0x3D: a = load(a & read(absoluteIndexed(x))); break;
        case 0x39: a = load(a & read(absoluteIndexed(y))); break;
        case 0x21: a = load(a & read(indexedIndirect())); break;
        case 0x31: a = load(a & read(indirectIndexed())); break;
        case 0x49: a = load(a ^ read(pc++)); break;
        case 0x45: a = load(a ^ mem[nextByte()]); break;
        case 0x55: a = load(a ^ mem[zeroPageIndexed(x)]); break;
        case 0x4D: a = load(a ^ read(nextWord())); break;
        case 0x5D: a = load(a ^ read(absoluteIndexed(x))); break;
        case 0x59: a = load(a ^ read(absoluteIndexed(y))); break;
        case 0x41: a = load(a ^ read(indexedIndirect())); break;
        case 0x51: a = load(a ^ read(indirectIndexed())); break;
        case 0x24: bit(mem[nextByte()]); break;
        case 0x2C: bit(read(nextWord())); break;

        // Arithmetic
        case 0x69: adc(read(pc++)); break;
        case 0x65: adc(mem[nextByte()]); break;
        case 0x75: adc(mem[zeroPageIndexed(x)]); break;
        case 0x6D: adc(read(nextWord())); break;
        case 0x7D: adc(read(absoluteIndexed(x))); break;
        case 0x79: adc(read(absoluteIndexed(y))); break;
        case 0x61: adc(read(indexedIndirect())); break;
        case 0x71: adc(read(indirectIndexed())); break;
        case 0xE9: sbc(read(pc++)); break;
        case 0xE5: sbc(mem[nextByte()]); break;
        case 0xF5: sbc(mem[zeroPageIndexed(x)]); break;
        case 0xED: sbc(read(nextWord())); break;
        case 0xFD: sbc(read(absoluteIndexed(x))); break;
        case 0xF9: sbc(read(absoluteIndexed(y))); break;
        case 0xE1: sbc(read(indexedIndirect())); break;
        case 0xF1: sbc(read(indirectIndexed())); break;

        // Compares
        case 0xC9: compare(a, read(pc++)); break;
        case 0xC5: compare(a, mem[nextByte()]); break;
        case 0xD5: compare(a, mem[zeroPageIndexed(x)]); break;
        case 0xCD: compare(a, read(nextWord())); break;
        case 0xDD: compare(a, read(absoluteIndexed(x))); break;
        case 0xD9: compare(a, read(absoluteIndexed(y))); break;
        case 0xC1: compare(a, read(indexedIndirect())); break;
        case 0xD1: compare(a, read(indirectIndexed())); break;
        case 0xE0: compare(x, read(pc++)); break;
        case 0xE4: compare(x, mem[nextByte()]); break;
        case 0xEC: compare(x, read(nextWord())); break;
        case 0xC0: compare(y, read(pc++)); break;
        case 0xC4: compare(y, mem[nextByte()]); break;
        case 0xCC: compare(y, read(nextWord())); break;

        // Shifts, rotates, increments and decrements
        case 0x0A: a = asl(a); break;
        case 0x06: modifyZeroPage(nextByte(), asl); break;
        case 0x16: modifyZeroPage(zeroPageIndexed(x), asl); break;
        case 0x0E: modify(nextWord(), asl); break;
        case 0x1E: modify(absoluteIndexed(x), asl); break;
        case 0x4A: a = lsr(a); break;
        case 0x46: modifyZeroPage(nextByte(), lsr); break;
        case 0x56: modifyZeroPage(zeroPageIndexed(x), lsr); break;
        case 0x4E: modify(nextWord(), lsr); break;
        case 0x5E: modify(absoluteIndexed(x), lsr); break;
        case 0x2A: a = rol(a); break;
        case 0x26: modifyZeroPage(nextByte(), rol); break;
        case 0x36: modifyZeroPage(zeroPageIndexed(x), rol); break;
        case 0x2E: modify(nextWord(), rol); break;
        case 0x3E: modify(absoluteIndexed(x), rol); break;
        case 0x6A: a = ror(a); break;
        case 0x66: modifyZeroPage(nextByte(), ror); break;
        case 0x76: modifyZeroPage(zeroPageIndexed(x), ror); break;
        case 0x6E: modify(nextWord(), ror); break;
        case 0x7E: modify(absoluteIndexed(x), ror); break;
        case 0xE6: modifyZeroPage(nextByte(), inc); break;
        case 0xF6: modifyZeroPage(zeroPageIndexed(x), inc); break;
        case 0xEE: modify(nextWord(), inc); break;
        case 0xFE: modify(absoluteIndexed(x), inc); break;
        case 0xC6: modifyZeroPage(nextByte(), dec); break;
        case 0xD6: modifyZeroPage(zeroPageIndexed(x), dec); break;
        case 0xCE: modify(nextWord(), dec); break;
        case 0xDE: modify(absoluteIndexed(x), dec); break;
        case 0xE8: x = inc(x); break;
        case 0xC8: y = inc(y); break;
        case 0xCA: x = dec(x); break;
        case 0x88: y = dec(y); break;

        // Transfers
        case 0xAA: x = load(a); break;
        case 0xA8: y = load(a); break;
        case 0x8A: a = load(x); break;
        case 0x98: a = load(y); break;
        case 0xBA: x = load(s); break;
        // TXS sets no flags, unlike the other transfers, so it does not go through load.
        case 0x9A: s = x; break;

        // Stack
        case 0x48: push(a); break;
        case 0x68: a = load(pull()); break;
        // The pushed copy has B set, as with BRK, while p itself stays as it is.
        case 0x08: push(static_cast<std::uint8_t>(status() | kFlagB)); break;
        case 0x28: setStatus(static_cast<std::uint8_t>(pull() | kFlagU)); break;

        // Flags
        case 0x18: c = 0; break;
        case 0x38: c = 1; break;
        // Only clears the flag: this loop does not look for a waiting IRQ, so one gets in when
        // Interrupt is next called.
        case 0x58: p &= static_cast<std::uint8_t>(~kFlagI); break;
        case 0x78: p |= kFlagI; break;
        case 0xB8: p &= static_cast<std::uint8_t>(~kFlagV); break;
        case 0xD8: p &= static_cast<std::uint8_t>(~kFlagD); break;
        case 0xF8: p |= kFlagD; break;

        // Branches
        case 0x10: branch((nz & kNegative) == 0); break;
        case 0x30: branch((nz & kNegative) != 0); break;
        case 0x50: branch((p & kFlagV) == 0); break;
        case 0x70: branch((p & kFlagV) != 0); break;
        case 0x90: branch(c == 0); break;
        case 0xB0: branch(c != 0); break;
        case 0xD0: branch((nz & 0xFF) != 0); break;
        case 0xF0: branch((nz & 0xFF) == 0); break;

        // Jumps, subroutines and interrupts
        case 0x4C: {
            // pc has already moved past the opcode, so the instruction itself stands at pc - 1.
            const std::uint16_t target = fetchWord(pc);
            // A JMP to itself would spin until the slice is spent: charge those rounds at once.
            if (target == static_cast<std::uint16_t>(pc - 1) && budget > 0) {
                const int cost = kOpcodeCycles[kOpcodeJmpAbsolute];
                // Rounds up to whole jumps, so the overrun equals that of really looping. If a
                // jump costs 3 and 7 cycles are left, 9 are charged and -2 remains.
                budget -= (budget + cost - 1) / cost * cost;
            }
            pc = target;
            break;
        }
        case 0x6C: pc = fetchWord(fetchWord(pc)); break;
        case 0x20: {
            const std::uint16_t target = fetchWord(pc);
            // JSR pushes the address of its own last byte, and RTS adds the missing one: a JSR at
            // $8000 pushes $8002, and the return goes to $8003.
            const auto last = static_cast<std::uint16_t>(pc + 1);  // the last operand byte
            push(HighByte(last));
            push(LowByte(last));
            pc = target;
            break;
        }
        case 0x60: {
            // Pulled in a statement of its own, because C++ does not fix the order in which two
            // calls among the arguments would run. RTI below does the same.
            const std::uint8_t low = pull();
            pc = static_cast<std::uint16_t>(Word(low, pull()) + 1);
            break;
        }
        case 0x40: {
            setStatus(pull());
            const std::uint8_t low = pull();
            // No 1 is added here, unlike RTS, because interrupts and BRK push the exact address to
            // resume at.
            pc = Word(low, pull());
            break;
        }
        case 0x00:
            ++pc;  // skip the padding byte
            push(HighByte(pc));
            push(LowByte(pc));
            push(static_cast<std::uint8_t>(status() | kFlagB));
            p |= kFlagI | kFlagU;
            pc = fetchWord(kIrqVector);
            idle_ = false;
            break;

        // NOP ($EA) and every undocumented opcode: one byte, base cycles only.
        // Every byte has its case, so the dispatch needs no range check.
        case 0x02: case 0x03: case 0x04: case 0x07: case 0x0B: case 0x0C: case 0x0F: case 0x12: case 0x13:
        case 0x14: case 0x17: case 0x1A: case 0x1B: case 0x1C: case 0x1F: case 0x22: case 0x23: case 0x27:
        case 0x2B: case 0x2F: case 0x32: case 0x33: case 0x34: case 0x37: case 0x3A: case 0x3B: case 0x3C:
        case 0x3F: case 0x42: case 0x43: case 0x44: case 0x47: case 0x4B: case 0x4F: case 0x52: case 0x53:
        case 0x54: case 0x57: case 0x5A: case 0x5B: case 0x5C: case 0x5F: case 0x62: case 0x63: case 0x64:
        case 0x67: case 0x6B: case 0x6F: case 0x72: case 0x73: case 0x74: case 0x77: case 0x7A: case 0x7B:
        case 0x7C: case 0x7F: case 0x80: case 0x82: case 0x83: case 0x87: case 0x89: case 0x8B: case 0x8F:
        case 0x92: case 0x93: case 0x97: case 0x9B: case 0x9C: case 0x9E: case 0x9F: case 0xA3: case 0xA7:
        case 0xAB: case 0xAF: case 0xB2: case 0xB3: case 0xB7: case 0xBB: case 0xBF: case 0xC2: case 0xC3:
        case 0xC7: case 0xCB: case 0xCF: case 0xD2: case 0xD3: case 0xD4: case 0xD7: case 0xDA: case 0xDB:
        case 0xDC: case 0xDF: case 0xE2: case 0xE3: case 0xE7: case 0xEA: case 0xEB: case 0xEF: case 0xF2:
        case 0xF3: case 0xF4: case 0xF7: case 0xFA: case 0xFB: case 0xFC: case 0xFF:
            break;
        default:
            __builtin_unreachable();
        }
        // clang-format on
    }

    // From here on the members are current again, and interrupts, GetRegisters and the next slice
    // can rely on them.
    pc_ = pc;
    budget_ = budget;
    a_ = a;
    x_ = x;
    y_ = y;
    s_ = s;
    // Puts N, Z and C back into P, where the code outside this loop expects them.
    p_ = status();
}

#undef SORVEL_ALWAYS_INLINE
