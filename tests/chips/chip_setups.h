#pragma once

#include "chip_rig.h"

// Register writes that make each chip sound, shared by the tests.
namespace chip_test {

// ------------------------------------------------------------------ VRC6
// Pulse 1: duty 7 (square), volume 15, period 511 (bit 7 of $9002 set: ignored).
inline const Writes kVrc6Pulse1 = {{0x9000, 0x7F}, {0x9001, 0xFF}, {0x9002, 0x81}};
inline const Writes kVrc6AllChannels = {
    {0x9000, 0x7F}, {0x9001, 0xFF}, {0x9002, 0x01},   // pulse 1
    {0xA000, 0x3F}, {0xA001, 0x00}, {0xA002, 0x01},   // pulse 2, period 256
    {0xB000, 42},   {0xB001, 0x2C}, {0xB002, 0x01}};  // saw, period 300

// ------------------------------------------------------------------ FDS
// The whole wave table, entry i = entry(i) (table writes need $4089 bit 7).
inline Writes FdsTable(int (*entry)(int index)) {
    Writes writes = {{0x4089, 0x80}};
    for (int i = 0; i < 64; ++i) writes.push_back({0x4040 + i, entry(i)});
    writes.push_back({0x4089, 0x00});
    return writes;
}
inline Writes operator+(Writes a, const Writes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}
// A constant table at the top: the output stands at +8192 (direct gain 32).
inline const Writes kFdsHigh = FdsTable([](int) { return 63; }) + Writes{{0x4080, 0xA0}};
// Half the table at 63, half at 0: a square wave with a slope between the halves.
inline const Writes kFdsSquare = FdsTable([](int i) { return i < 32 ? 63 : 0; }) + Writes{{0x4080, 0xA0}};

// ------------------------------------------------------------------ MMC5
// Pulse 1: square duty, length halted, constant volume 15, period 253 (440 Hz).
inline const Writes kMmc5Pulse1 = {{0x5015, 0x01}, {0x5000, 0xBF}, {0x5002, 0xFD}, {0x5003, 0x00}};
inline const Writes kMmc5AllChannels = {{0x5015, 0x03}, {0x5000, 0xBF}, {0x5002, 0xFD}, {0x5003, 0x00},
                                        {0x5004, 0x7F}, {0x5006, 0x80}, {0x5007, 0x01}};

// ------------------------------------------------------------------ Namco 106
// RAM bytes 0-15 through the data port with auto-increment: samples 0-15 at
// +7, 16-31 at -7, a 32-sample square wave.
inline Writes N106SquareWave() {
    Writes writes = {{0xF800, 0x80}};
    for (int i = 0; i < 16; ++i) writes.push_back({0x4800, i < 8 ? 0xFF : 0x11});
    return writes;
}
// Channel `channel`'s eight bytes: frequency, length code, offset 0, volume.
inline Writes N106Channel(int channel, int frequency, int lengthCode, int volumeByte, bool on = true) {
    const int byte4 = (on ? 0xE0 : 0x00) | (lengthCode << 2) | ((frequency >> 16) & 3);
    return {{0xF800, 0x80 | (0x40 + 8 * channel)},
            {0x4800, frequency & 0xFF},
            {0x4800, 0},
            {0x4800, (frequency >> 8) & 0xFF},
            {0x4800, 0},
            {0x4800, byte4},
            {0x4800, 0},
            {0x4800, 0},
            {0x4800, volumeByte}};
}
// Channel 0 at volume 15 with all eight channels active ($7F bits 4-6 = 7).
inline const Writes kN106Channel0 =
    N106SquareWave() + N106Channel(0, 0x2000, 0, 0x0F) + Writes{{0xF800, 0x7F}, {0x4800, 0x70}};
inline Writes N106AllChannels() {
    Writes writes = N106SquareWave();
    for (int c = 0; c < 7; ++c) writes = writes + N106Channel(c, 0x1000 + 0x300 * c, 0, 0x0F);
    return writes + N106Channel(7, 0x3000, 0, 0x7F);  // $7F: volume 15, eight channels
}

// ------------------------------------------------------------------ FME-7
inline Writes Fme7(std::initializer_list<Access> registerValues) {
    Writes writes;
    for (const auto& [reg, value] : registerValues) {
        writes.push_back({0xC000, reg});
        writes.push_back({0xE000, value});
    }
    return writes;
}
// Channel A: period $1FD, volume 15, tone on for A only.
inline const Writes kFme7A = Fme7({{0, 0xFD}, {1, 0x01}, {8, 15}, {7, 0x3E}});
inline const Writes kFme7AllChannels = Fme7({{0, 0xFD},
                                             {1, 0x01},
                                             {2, 0x40},
                                             {3, 0x01},
                                             {4, 0x90},
                                             {5, 0x00},
                                             {8, 15},
                                             {9, 15},
                                             {10, 15},
                                             {7, 0x38}});

}  // namespace chip_test
