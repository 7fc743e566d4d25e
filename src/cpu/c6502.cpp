#include "cpu/c6502.h"

#include <array>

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

constexpr std::uint16_t kNmiVector = 0xFFFA;
constexpr std::uint16_t kResetVector = 0xFFFC;
constexpr std::uint16_t kIrqVector = 0xFFFE;
constexpr std::uint16_t kStackBase = 0x0100;
constexpr std::uint16_t kRamMask = 0x07FF;
constexpr std::uint8_t kOpcodeJmpAbsolute = 0x4C;
constexpr int kInterruptIrq = 1;
constexpr int kInterruptNmi = 2;
constexpr int kNmiCycles = 7;

// N and Z for every result byte.
constexpr std::array<std::uint8_t, 256> kNZFlags = [] {
    std::array<std::uint8_t, 256> table{};
    for (std::size_t v = 0; v < table.size(); ++v) {
        table[v] = static_cast<std::uint8_t>((v == 0 ? kFlagZ : 0) | (v & kFlagN));
    }
    return table;
}();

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
        idle_ = true;
    }
    if (idle_) {
        sliceEnd_ += static_cast<std::uint32_t>(cycles);
        return;
    }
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
    pc_ = FetchWord(kResetVector);
}

bool C6502::Interrupt(int kind) {
    if (kind == kInterruptNmi) {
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
    idle_ = false;
}

int C6502::GetCycles() const {
    return static_cast<int>(sliceEnd_ - static_cast<std::uint32_t>(budget_));
}

void C6502::AddCycles(int cycles) {
    Charge(cycles);
}

// --- Memory paths -----------------------------------------------------------

template <AddressMap Map>
std::uint8_t C6502::Read(std::uint16_t address) {
    if constexpr (Map == AddressMap::Flat) {
        return memory_[address];
    } else {
        switch (address >> 13) {
            case 0:
                return memory_[static_cast<std::uint16_t>(address & kRamMask)];
            case 1:
            case 2:
                return bus_.BusRead(address);
            case 3:
                return memory_[address];
            default:
                return memory_.Fetch(address);
        }
    }
}

template <AddressMap Map>
void C6502::Write(std::uint16_t address, std::uint8_t value) {
    if constexpr (Map == AddressMap::Flat) {
        memory_[address] = value;
    } else {
        switch (address >> 13) {
            case 0:
                memory_[static_cast<std::uint16_t>(address & kRamMask)] = value;
                break;
            case 3:
                bus_.BusWrite(address, value);
                memory_[address] = value;
                break;
            default:
                bus_.BusWrite(address, value);
                break;
        }
    }
}

// Read-modify-write: one read, then one write of the result.
template <AddressMap Map, C6502::Operation Op>
void C6502::Modify(std::uint16_t address) {
    Write<Map>(address, (this->*Op)(Read<Map>(address)));
}

// Zero-page data lies in RAM under either map, so it skips the page decode.
template <C6502::Operation Op>
void C6502::ModifyZeroPage(std::uint8_t address) {
    std::uint8_t& cell = memory_[address];
    cell = (this->*Op)(cell);
}

// A word at $FFFF takes its high byte from $0000.
std::uint16_t C6502::FetchWord(std::uint16_t address) const {
    return Word(Fetch(address), Fetch(static_cast<std::uint16_t>(address + 1)));
}

// Pointers in page zero wrap within it.
std::uint16_t C6502::FetchZeroPageWord(std::uint8_t address) const {
    return Word(Fetch(address), Fetch(static_cast<std::uint8_t>(address + 1)));
}

std::uint16_t C6502::NextWord() {
    const std::uint16_t word = FetchWord(pc_);
    pc_ = static_cast<std::uint16_t>(pc_ + 2);
    return word;
}

std::uint16_t C6502::AbsoluteIndexed(std::uint8_t index) {
    const auto address = static_cast<std::uint16_t>(NextWord() + index);
    if ((address & 0xFF) < index) Charge(1);
    return address;
}

std::uint16_t C6502::IndexedIndirect() {
    return FetchZeroPageWord(ZeroPageIndexed(x_));
}

std::uint16_t C6502::IndirectIndexed() {
    const auto address = static_cast<std::uint16_t>(FetchZeroPageWord(NextByte()) + y_);
    if ((address & 0xFF) < y_) Charge(1);
    return address;
}

void C6502::Push(std::uint8_t value) {
    memory_[static_cast<std::uint16_t>(kStackBase + s_)] = value;
    --s_;
}

std::uint8_t C6502::Pull() {
    ++s_;
    return memory_[static_cast<std::uint16_t>(kStackBase + s_)];
}

void C6502::PushWord(std::uint16_t value) {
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

// --- Arithmetic and logic ---------------------------------------------------

void C6502::SetNZ(std::uint8_t value) {
    p_ = static_cast<std::uint8_t>((p_ & ~(kFlagN | kFlagZ)) | kNZFlags[value]);
}

void C6502::SetFlag(std::uint8_t flag, bool on) {
    p_ = static_cast<std::uint8_t>(on ? (p_ | flag) : (p_ & ~flag));
}

void C6502::Adc(std::uint8_t value) {
    const int carry = p_ & kFlagC;
    if (p_ & kFlagD) {
        // Digit by digit with decimal carry; N, Z and V are left alone.
        int low = (a_ & 0x0F) + (value & 0x0F) + carry;
        if (low > 9) low += 6;
        int high = (a_ >> 4) + (value >> 4) + (low > 0x0F ? 1 : 0);
        const bool carryOut = high > 9;
        if (carryOut) high += 6;
        a_ = static_cast<std::uint8_t>(((high & 0x0F) << 4) | (low & 0x0F));
        SetFlag(kFlagC, carryOut);
        return;
    }
    const int sum = a_ + value + carry;
    const auto result = static_cast<std::uint8_t>(sum);
    // Overflow: both inputs share a sign that the result does not.
    SetFlag(kFlagV, ((a_ ^ result) & (value ^ result) & 0x80) != 0);
    SetFlag(kFlagC, sum > 0xFF);
    a_ = Load(result);
}

void C6502::Sbc(std::uint8_t value) {
    if (p_ & kFlagD) {
        const int borrow = (p_ & kFlagC) ? 0 : 1;
        int low = (a_ & 0x0F) - (value & 0x0F) - borrow;
        int high = (a_ >> 4) - (value >> 4);
        if (low < 0) {
            low -= 6;
            high -= 1;
        }
        const bool noBorrow = high >= 0;
        if (!noBorrow) high -= 6;
        a_ = static_cast<std::uint8_t>(((high & 0x0F) << 4) | (low & 0x0F));
        SetFlag(kFlagC, noBorrow);
        return;
    }
    // Binary subtraction is addition of the complement.
    Adc(static_cast<std::uint8_t>(~value));
}

void C6502::Compare(std::uint8_t reg, std::uint8_t value) {
    SetFlag(kFlagC, reg >= value);
    SetNZ(static_cast<std::uint8_t>(reg - value));
}

void C6502::Bit(std::uint8_t value) {
    p_ = static_cast<std::uint8_t>((p_ & ~(kFlagN | kFlagV | kFlagZ)) | (value & (kFlagN | kFlagV)) |
                                   ((a_ & value) == 0 ? kFlagZ : 0));
}

void C6502::Branch(bool taken) {
    if (!taken) {
        ++pc_;
        return;
    }
    const auto offset = static_cast<std::int8_t>(NextByte());
    const auto target = static_cast<std::uint16_t>(pc_ + offset);
    Charge(((target ^ pc_) & 0xFF00) != 0 ? 2 : 1);
    pc_ = target;
}

std::uint8_t C6502::Asl(std::uint8_t value) {
    SetFlag(kFlagC, (value & 0x80) != 0);
    return Load(static_cast<std::uint8_t>(value << 1));
}

std::uint8_t C6502::Lsr(std::uint8_t value) {
    SetFlag(kFlagC, (value & 0x01) != 0);
    return Load(static_cast<std::uint8_t>(value >> 1));
}

std::uint8_t C6502::Rol(std::uint8_t value) {
    const int carryIn = p_ & kFlagC;
    SetFlag(kFlagC, (value & 0x80) != 0);
    return Load(static_cast<std::uint8_t>((value << 1) | carryIn));
}

std::uint8_t C6502::Ror(std::uint8_t value) {
    const int carryIn = (p_ & kFlagC) << 7;
    SetFlag(kFlagC, (value & 0x01) != 0);
    return Load(static_cast<std::uint8_t>((value >> 1) | carryIn));
}

// --- The instruction loop ---------------------------------------------------

template <AddressMap Map>
void C6502::Run() {
    while (budget_ > 0) {
        const std::uint8_t opcode = NextByte();
        Charge(kOpcodeCycles[opcode]);

        // One line per opcode reads as a table.
        // clang-format off
        switch (opcode) {
        // Loads
        case 0xA9: a_ = Load(Read<Map>(pc_++)); break;
        case 0xA5: a_ = Load(memory_[NextByte()]); break;
        case 0xB5: a_ = Load(memory_[ZeroPageIndexed(x_)]); break;
        case 0xAD: a_ = Load(Read<Map>(NextWord())); break;
        case 0xBD: a_ = Load(Read<Map>(AbsoluteIndexed(x_))); break;
        case 0xB9: a_ = Load(Read<Map>(AbsoluteIndexed(y_))); break;
        case 0xA1: a_ = Load(Read<Map>(IndexedIndirect())); break;
        case 0xB1: a_ = Load(Read<Map>(IndirectIndexed())); break;
        case 0xA2: x_ = Load(Read<Map>(pc_++)); break;
        case 0xA6: x_ = Load(memory_[NextByte()]); break;
        case 0xB6: x_ = Load(memory_[ZeroPageIndexed(y_)]); break;
        case 0xAE: x_ = Load(Read<Map>(NextWord())); break;
        case 0xBE: x_ = Load(Read<Map>(AbsoluteIndexed(y_))); break;
        case 0xA0: y_ = Load(Read<Map>(pc_++)); break;
        case 0xA4: y_ = Load(memory_[NextByte()]); break;
        case 0xB4: y_ = Load(memory_[ZeroPageIndexed(x_)]); break;
        case 0xAC: y_ = Load(Read<Map>(NextWord())); break;
        case 0xBC: y_ = Load(Read<Map>(AbsoluteIndexed(x_))); break;

        // Stores
        case 0x85: memory_[NextByte()] = a_; break;
        case 0x95: memory_[ZeroPageIndexed(x_)] = a_; break;
        case 0x8D: Write<Map>(NextWord(), a_); break;
        case 0x9D: Write<Map>(AbsoluteIndexed(x_), a_); break;
        case 0x99: Write<Map>(AbsoluteIndexed(y_), a_); break;
        case 0x81: Write<Map>(IndexedIndirect(), a_); break;
        case 0x91: Write<Map>(IndirectIndexed(), a_); break;
        case 0x86: memory_[NextByte()] = x_; break;
        case 0x96: memory_[ZeroPageIndexed(y_)] = x_; break;
        case 0x8E: Write<Map>(NextWord(), x_); break;
        case 0x84: memory_[NextByte()] = y_; break;
        case 0x94: memory_[ZeroPageIndexed(x_)] = y_; break;
        case 0x8C: Write<Map>(NextWord(), y_); break;

        // Logic
        case 0x09: a_ = Load(a_ | Read<Map>(pc_++)); break;
        case 0x05: a_ = Load(a_ | memory_[NextByte()]); break;
        case 0x15: a_ = Load(a_ | memory_[ZeroPageIndexed(x_)]); break;
        case 0x0D: a_ = Load(a_ | Read<Map>(NextWord())); break;
        case 0x1D: a_ = Load(a_ | Read<Map>(AbsoluteIndexed(x_))); break;
        case 0x19: a_ = Load(a_ | Read<Map>(AbsoluteIndexed(y_))); break;
        case 0x01: a_ = Load(a_ | Read<Map>(IndexedIndirect())); break;
        case 0x11: a_ = Load(a_ | Read<Map>(IndirectIndexed())); break;
        case 0x29: a_ = Load(a_ & Read<Map>(pc_++)); break;
        case 0x25: a_ = Load(a_ & memory_[NextByte()]); break;
        case 0x35: a_ = Load(a_ & memory_[ZeroPageIndexed(x_)]); break;
        case 0x2D: a_ = Load(a_ & Read<Map>(NextWord())); break;
        case 0x3D: a_ = Load(a_ & Read<Map>(AbsoluteIndexed(x_))); break;
        case 0x39: a_ = Load(a_ & Read<Map>(AbsoluteIndexed(y_))); break;
        case 0x21: a_ = Load(a_ & Read<Map>(IndexedIndirect())); break;
        case 0x31: a_ = Load(a_ & Read<Map>(IndirectIndexed())); break;
        case 0x49: a_ = Load(a_ ^ Read<Map>(pc_++)); break;
        case 0x45: a_ = Load(a_ ^ memory_[NextByte()]); break;
        case 0x55: a_ = Load(a_ ^ memory_[ZeroPageIndexed(x_)]); break;
        case 0x4D: a_ = Load(a_ ^ Read<Map>(NextWord())); break;
        case 0x5D: a_ = Load(a_ ^ Read<Map>(AbsoluteIndexed(x_))); break;
        case 0x59: a_ = Load(a_ ^ Read<Map>(AbsoluteIndexed(y_))); break;
        case 0x41: a_ = Load(a_ ^ Read<Map>(IndexedIndirect())); break;
        case 0x51: a_ = Load(a_ ^ Read<Map>(IndirectIndexed())); break;
        case 0x24: Bit(memory_[NextByte()]); break;
        case 0x2C: Bit(Read<Map>(NextWord())); break;

        // Arithmetic
        case 0x69: Adc(Read<Map>(pc_++)); break;
        case 0x65: Adc(memory_[NextByte()]); break;
        case 0x75: Adc(memory_[ZeroPageIndexed(x_)]); break;
        case 0x6D: Adc(Read<Map>(NextWord())); break;
        case 0x7D: Adc(Read<Map>(AbsoluteIndexed(x_))); break;
        case 0x79: Adc(Read<Map>(AbsoluteIndexed(y_))); break;
        case 0x61: Adc(Read<Map>(IndexedIndirect())); break;
        case 0x71: Adc(Read<Map>(IndirectIndexed())); break;
        case 0xE9: Sbc(Read<Map>(pc_++)); break;
        case 0xE5: Sbc(memory_[NextByte()]); break;
        case 0xF5: Sbc(memory_[ZeroPageIndexed(x_)]); break;
        case 0xED: Sbc(Read<Map>(NextWord())); break;
        case 0xFD: Sbc(Read<Map>(AbsoluteIndexed(x_))); break;
        case 0xF9: Sbc(Read<Map>(AbsoluteIndexed(y_))); break;
        case 0xE1: Sbc(Read<Map>(IndexedIndirect())); break;
        case 0xF1: Sbc(Read<Map>(IndirectIndexed())); break;

        // Compares
        case 0xC9: Compare(a_, Read<Map>(pc_++)); break;
        case 0xC5: Compare(a_, memory_[NextByte()]); break;
        case 0xD5: Compare(a_, memory_[ZeroPageIndexed(x_)]); break;
        case 0xCD: Compare(a_, Read<Map>(NextWord())); break;
        case 0xDD: Compare(a_, Read<Map>(AbsoluteIndexed(x_))); break;
        case 0xD9: Compare(a_, Read<Map>(AbsoluteIndexed(y_))); break;
        case 0xC1: Compare(a_, Read<Map>(IndexedIndirect())); break;
        case 0xD1: Compare(a_, Read<Map>(IndirectIndexed())); break;
        case 0xE0: Compare(x_, Read<Map>(pc_++)); break;
        case 0xE4: Compare(x_, memory_[NextByte()]); break;
        case 0xEC: Compare(x_, Read<Map>(NextWord())); break;
        case 0xC0: Compare(y_, Read<Map>(pc_++)); break;
        case 0xC4: Compare(y_, memory_[NextByte()]); break;
        case 0xCC: Compare(y_, Read<Map>(NextWord())); break;

        // Shifts, rotates, increments and decrements
        case 0x0A: a_ = Asl(a_); break;
        case 0x06: ModifyZeroPage<&C6502::Asl>(NextByte()); break;
        case 0x16: ModifyZeroPage<&C6502::Asl>(ZeroPageIndexed(x_)); break;
        case 0x0E: Modify<Map, &C6502::Asl>(NextWord()); break;
        case 0x1E: Modify<Map, &C6502::Asl>(AbsoluteIndexed(x_)); break;
        case 0x4A: a_ = Lsr(a_); break;
        case 0x46: ModifyZeroPage<&C6502::Lsr>(NextByte()); break;
        case 0x56: ModifyZeroPage<&C6502::Lsr>(ZeroPageIndexed(x_)); break;
        case 0x4E: Modify<Map, &C6502::Lsr>(NextWord()); break;
        case 0x5E: Modify<Map, &C6502::Lsr>(AbsoluteIndexed(x_)); break;
        case 0x2A: a_ = Rol(a_); break;
        case 0x26: ModifyZeroPage<&C6502::Rol>(NextByte()); break;
        case 0x36: ModifyZeroPage<&C6502::Rol>(ZeroPageIndexed(x_)); break;
        case 0x2E: Modify<Map, &C6502::Rol>(NextWord()); break;
        case 0x3E: Modify<Map, &C6502::Rol>(AbsoluteIndexed(x_)); break;
        case 0x6A: a_ = Ror(a_); break;
        case 0x66: ModifyZeroPage<&C6502::Ror>(NextByte()); break;
        case 0x76: ModifyZeroPage<&C6502::Ror>(ZeroPageIndexed(x_)); break;
        case 0x6E: Modify<Map, &C6502::Ror>(NextWord()); break;
        case 0x7E: Modify<Map, &C6502::Ror>(AbsoluteIndexed(x_)); break;
        case 0xE6: ModifyZeroPage<&C6502::Inc>(NextByte()); break;
        case 0xF6: ModifyZeroPage<&C6502::Inc>(ZeroPageIndexed(x_)); break;
        case 0xEE: Modify<Map, &C6502::Inc>(NextWord()); break;
        case 0xFE: Modify<Map, &C6502::Inc>(AbsoluteIndexed(x_)); break;
        case 0xC6: ModifyZeroPage<&C6502::Dec>(NextByte()); break;
        case 0xD6: ModifyZeroPage<&C6502::Dec>(ZeroPageIndexed(x_)); break;
        case 0xCE: Modify<Map, &C6502::Dec>(NextWord()); break;
        case 0xDE: Modify<Map, &C6502::Dec>(AbsoluteIndexed(x_)); break;
        case 0xE8: x_ = Inc(x_); break;
        case 0xC8: y_ = Inc(y_); break;
        case 0xCA: x_ = Dec(x_); break;
        case 0x88: y_ = Dec(y_); break;

        // Transfers
        case 0xAA: x_ = Load(a_); break;
        case 0xA8: y_ = Load(a_); break;
        case 0x8A: a_ = Load(x_); break;
        case 0x98: a_ = Load(y_); break;
        case 0xBA: x_ = Load(s_); break;
        case 0x9A: s_ = x_; break;

        // Stack
        case 0x48: Push(a_); break;
        case 0x68: a_ = Load(Pull()); break;
        case 0x08: Push(static_cast<std::uint8_t>(p_ | kFlagB)); break;
        case 0x28: p_ = static_cast<std::uint8_t>(Pull() | kFlagU); break;

        // Flags
        case 0x18: p_ &= static_cast<std::uint8_t>(~kFlagC); break;
        case 0x38: p_ |= kFlagC; break;
        case 0x58: p_ &= static_cast<std::uint8_t>(~kFlagI); break;
        case 0x78: p_ |= kFlagI; break;
        case 0xB8: p_ &= static_cast<std::uint8_t>(~kFlagV); break;
        case 0xD8: p_ &= static_cast<std::uint8_t>(~kFlagD); break;
        case 0xF8: p_ |= kFlagD; break;

        // Branches
        case 0x10: Branch((p_ & kFlagN) == 0); break;
        case 0x30: Branch((p_ & kFlagN) != 0); break;
        case 0x50: Branch((p_ & kFlagV) == 0); break;
        case 0x70: Branch((p_ & kFlagV) != 0); break;
        case 0x90: Branch((p_ & kFlagC) == 0); break;
        case 0xB0: Branch((p_ & kFlagC) != 0); break;
        case 0xD0: Branch((p_ & kFlagZ) == 0); break;
        case 0xF0: Branch((p_ & kFlagZ) != 0); break;

        // Jumps, subroutines and interrupts
        case 0x4C: {
            const std::uint16_t target = FetchWord(pc_);
            // A JMP to itself would spin until the slice is spent: charge those rounds at once.
            if (target == static_cast<std::uint16_t>(pc_ - 1) && budget_ > 0) {
                const int cost = kOpcodeCycles[kOpcodeJmpAbsolute];
                Charge((budget_ + cost - 1) / cost * cost);
            }
            pc_ = target;
            break;
        }
        case 0x6C: pc_ = FetchWord(FetchWord(pc_)); break;
        case 0x20: {
            const std::uint16_t target = FetchWord(pc_);
            PushWord(static_cast<std::uint16_t>(pc_ + 1));  // the last operand byte
            pc_ = target;
            break;
        }
        case 0x60: {
            const std::uint8_t low = Pull();
            pc_ = static_cast<std::uint16_t>(Word(low, Pull()) + 1);
            break;
        }
        case 0x40: {
            p_ = Pull();
            const std::uint8_t low = Pull();
            pc_ = Word(low, Pull());
            break;
        }
        case 0x00:
            ++pc_;  // skip the padding byte
            EnterHandler(kIrqVector, static_cast<std::uint8_t>(p_ | kFlagB));
            p_ |= kFlagU;
            break;

        // NOP ($EA) and every undocumented opcode: one byte, base cycles only.
        default:
            break;
        }
        // clang-format on
    }
}
