/*
 * Checks how instrument rows are unpacked into operator parameters and how a file replaces the
 * built-in set. The row tests compare decoded fields with values worked out by hand. The file
 * tests write a set into a scratch directory, load it into a new synth and compare its instruments
 * with rows decoded by the same loader, so they rely on the row tests for the meaning of the bits.
 * Missing, empty, incomplete and special files must leave the built-in rows in place.
 */
#include "fm/fm_instruments.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <vector>

#include "fm_test_helpers.h"

namespace {

using namespace fmtest;

// Starts from a default instrument, so a field that the loader does not set keeps its default and
// can be checked for that.
FmInstrument Decode(const FmInstrumentRow& row) {
    FmInstrument instrument;
    FmLoadInstrumentRow(row, instrument);
    return instrument;
}

// A set that differs from the built-in one in every row: row i sounds with
// attack rate 15 and multiple i & 15.
std::vector<std::uint8_t> OtherSet(std::size_t bytes) {
    std::vector<std::uint8_t> set(bytes, 0);
    // Goes on while a row begins inside the buffer, so the last row may be incomplete; the inner
    // loop stops at the end of the buffer. Row 18 gets multiple 18 & 15 = 2 and so begins with
    // 0x02, 0x22.
    for (std::size_t i = 0; i * kFmRowSize < bytes; ++i) {
        std::uint8_t* row = set.data() + i * kFmRowSize;
        const auto mult = static_cast<std::uint8_t>(i & 15);
        const std::uint8_t rowBytes[8] = {
            mult, static_cast<std::uint8_t>(0x20 | mult), 0x3F, 0x18, 0xF1, 0xF2, 0x13, 0x24};
        for (std::size_t k = 0; k < 8 && i * kFmRowSize + k < bytes; ++k) row[k] = rowBytes[k];
    }
    return set;
}

// Copies a whole row, so the caller must ask only for rows that lie completely inside the buffer.
FmInstrument DecodeAt(const std::vector<std::uint8_t>& bytes, std::size_t row) {
    FmInstrumentRow copy{};
    std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(row * kFmRowSize), kFmRowSize, copy.begin());
    return Decode(copy);
}

TEST(FmInstruments, RowDecodesEveryField) {
    // Built-in instrument 1: 33 21 09 0E 94 90 48 F8.
    const FmInstrument i = Decode(kVrc7Instruments[1]);
    // 0x33 holds the sustained flag 0x20, the ksr flag 0x10 and multiple 3. 0x0E is feedback 6 in
    // its low three bits (1110 & 7) plus the modulator's half-sine flag 0x08. 0x94 splits into ar
    // 9 and dr 4, 0x48 into sl 4 and rr 8.
    const FmOperatorParams modulator{.tl = 9,
                                     .fb = 6,
                                     .sustained = 1,
                                     .mult = 3,
                                     .ar = 9,
                                     .dr = 4,
                                     .sl = 4,
                                     .rr = 8,
                                     .ksr = 1,
                                     .ksl = 0,
                                     .am = 0,
                                     .vib = 0,
                                     .halfSine = 1};
    // The carrier takes the odd bytes: 0x21 is sustained with multiple 1, 0x90 is ar 9 with dr 0,
    // and 0xF8 is sl 15 with rr 8.
    const FmOperatorParams carrier{.tl = 0,
                                   .fb = 0,
                                   .sustained = 1,
                                   .mult = 1,
                                   .ar = 9,
                                   .dr = 0,
                                   .sl = 15,
                                   .rr = 8,
                                   .ksr = 0,
                                   .ksl = 0,
                                   .am = 0,
                                   .vib = 0,
                                   .halfSine = 0};
    EXPECT_EQ(i.modulator, modulator);
    EXPECT_EQ(i.carrier, carrier);
}

TEST(FmInstruments, ByteThreeSplitsBetweenTheOperators) {
    // 0xD7 is 11 0 1 0 111 in binary: carrier ksl 3, an unchecked bit, carrier half sine on,
    // modulator half sine off, feedback 7. 0x7F is ksl 1 with total level 63. 0xC0 sets both am
    // and vib, 0x80 only am.
    const FmInstrument i = Decode({0xC0, 0x80, 0x7F, 0xD7, 0, 0, 0, 0, 0xFF, 0xFF});
    EXPECT_EQ(i.modulator.am, 1);
    EXPECT_EQ(i.carrier.am, 1);
    EXPECT_EQ(i.modulator.vib, 1);
    EXPECT_EQ(i.carrier.vib, 0);
    EXPECT_EQ(i.modulator.ksl, 1);
    EXPECT_EQ(i.modulator.tl, 63);
    EXPECT_EQ(i.carrier.ksl, 3);
    EXPECT_EQ(i.carrier.halfSine, 1);
    EXPECT_EQ(i.modulator.halfSine, 0);
    EXPECT_EQ(i.modulator.fb, 7);
    EXPECT_EQ(i.carrier.fb, 0);  // never set
    EXPECT_EQ(i.carrier.tl, 0);
}

TEST(FmInstruments, HeaderRowIsASilentInstrument) {
    const FmInstrument header = Decode(kVrc7Instruments[0]);
    // With attack rate 0 on both operators the level never rises, which is what keeps this row
    // silent.
    EXPECT_EQ(header.modulator.ar, 0);
    EXPECT_EQ(header.carrier.ar, 0);
    // The letter is 0x49, and its low nibble is the multiple.
    EXPECT_EQ(header.modulator.mult, 9);  // from 'I'
}

TEST(FmInstruments, NoFileGivesTheBuiltInSet) {
    ScratchDir dir;
    FmSynthPtr synth = FmCreate(Tables());
    FmLoadInstrumentFile(*synth, dir.Path() / "vrc7.ill");
    for (std::size_t row = 0; row < kVrc7Instruments.size(); ++row) {
        EXPECT_EQ(synth->instruments[row], Decode(kVrc7Instruments[row])) << row;
    }
}

TEST(FmInstruments, AFifoIsNotWaitedOnAndGivesTheBuiltInSet) {
    ScratchDir dir;
    // Opening a FIFO for reading normally blocks until a writer appears, and none ever does here.
    // A loader that waits would hang the test instead of failing it.
    ASSERT_EQ(mkfifo((dir.Path() / "vrc7.ill").c_str(), 0600), 0);
    FmSynthPtr synth = FmCreate(Tables());
    FmLoadInstrumentFile(*synth, dir.Path() / "vrc7.ill");
    EXPECT_EQ(synth->instruments[1], Decode(kVrc7Instruments[1]));
}

TEST(FmInstruments, FullFileReplacesAllNineteenRows) {
    ScratchDir dir;
    const std::vector<std::uint8_t> set = OtherSet(kFmSetSize);
    WriteFile(dir.Path() / "vrc7.ill", set);
    FmSynthPtr synth = FmCreate(Tables());
    FmLoadInstrumentFile(*synth, dir.Path() / "vrc7.ill");
    for (std::size_t row = 0; row < kVrc7Instruments.size(); ++row) {
        EXPECT_EQ(synth->instruments[row], DecodeAt(set, row)) << row;
        // Shows that the written set really differs in this row; otherwise the check above would
        // also pass if the file had been ignored.
        EXPECT_NE(synth->instruments[row], Decode(kVrc7Instruments[row])) << row;
    }
}

TEST(FmInstruments, ShortFileFillsOnlyItsCompleteRows) {
    ScratchDir dir;
    // The 9 extra bytes include all eight that OtherSet fills in row 2. The loader must therefore
    // drop the row because it is too short, not because its parameters are absent.
    const std::vector<std::uint8_t> set = OtherSet(2 * kFmRowSize + 9);  // rows 0-1 and part of row 2
    WriteFile(dir.Path() / "vrc7.ill", set);
    FmSynthPtr synth = FmCreate(Tables());
    FmLoadInstrumentFile(*synth, dir.Path() / "vrc7.ill");
    EXPECT_EQ(synth->instruments[0], DecodeAt(set, 0));
    EXPECT_EQ(synth->instruments[1], DecodeAt(set, 1));
    for (std::size_t row = 2; row < kVrc7Instruments.size(); ++row) {
        EXPECT_EQ(synth->instruments[row], Decode(kVrc7Instruments[row])) << row;
    }
}

TEST(FmInstruments, HugeFileIsReadOnlyAsFarAsOneSet) {
    ScratchDir dir;
    std::vector<std::uint8_t> big = OtherSet(kFmSetSize);
    // Grows the set to 8 MiB with 0xFF after the last row. The reader must stop at one set, so the
    // size of a file does not decide how much is read.
    big.resize(8 << 20, 0xFF);
    WriteFile(dir.Path() / "vrc7.ill", big);
    EXPECT_EQ(FmReadInstrumentFile(dir.Path() / "vrc7.ill").size(), kFmSetSize);
    FmSynthPtr synth = FmCreate(Tables());
    FmLoadInstrumentFile(*synth, dir.Path() / "vrc7.ill");
    // Row 18 is the last of the nineteen, so it shows that the limit does not cut the set short.
    EXPECT_EQ(synth->instruments[18], DecodeAt(big, 18));
}

TEST(FmInstruments, UnreadableFilesGiveTheBuiltInSet) {
    ScratchDir dir;
    WriteFile(dir.Path() / "empty.ill", {});
    // On POSIX systems a directory can often be opened for reading and fails only at the read, so
    // the loader has to cope with an error at that later point too.
    std::filesystem::create_directory(dir.Path() / "folder.ill");
    for (const char* name : {"empty.ill", "folder.ill"}) {
        FmSynthPtr synth = FmCreate(Tables());
        FmLoadInstrumentFile(*synth, dir.Path() / name);
        EXPECT_EQ(synth->instruments[5], Decode(kVrc7Instruments[5])) << name;
    }
}

}  // namespace
