/*
 * Checks the helpers that need no player: chip names from the flag byte, decoding of CP932 and
 * UTF-8 text, and the parse of the NSF header. The name and text tests run tables of input and
 * expected output. The header tests build an image with NsfBuilder, compare the parsed fields, and
 * then cut or alter it.
 */
#include "core/nsf_header.h"

#include <gtest/gtest.h>

#include "base/text_encoding.h"
#include "support/test_support.h"

namespace {

// The lowest set bit wins: 0x06 has bits 1 and 2 and gives VRC7. Bits 6 and 7 stand for no chip,
// so 0xC0 reads like 0x00.
TEST(ChipName, FirstSetBitNamesTheChip) {
    const std::vector<std::pair<int, std::string>> cases = {
        {0x00, "無し"},     {0x01, "VRC6"},  {0x02, "VRC7"}, {0x06, "VRC7"}, {0x04, "FDS"},  {0x08, "MMC-5"},
        {0x10, "NAMCO106"}, {0x20, "FME-7"}, {0x40, "無し"}, {0xC0, "無し"}, {0x3F, "VRC6"},
    };
    for (const auto& [flags, name] : cases)
        EXPECT_EQ(ChipName(static_cast<std::uint8_t>(flags)), name) << flags;
}

TEST(ChipName, SetChipNamesListsEveryChipWithThePlayingOneFirst) {
    const std::vector<std::pair<int, std::vector<std::string>>> cases = {
        {0x00, {}},
        {0x05, {"VRC6", "FDS"}},
        {0x30, {"NAMCO106", "FME-7"}},
        {0xC2, {"VRC7"}},
    };
    for (const auto& [flags, names] : cases)
        EXPECT_EQ(SetChipNames(static_cast<std::uint8_t>(flags)), names) << flags;
}

TEST(Cp932, DecodesJapaneseAndMarksBadBytes) {
    EXPECT_EQ(Cp932ToUtf8("\x83\x65\x83\x58\x83\x67"), "テスト");
    EXPECT_EQ(Cp932ToUtf8("C:\\x"), "C:\\x");            // 0x5C stays a backslash
    EXPECT_EQ(Cp932ToUtf8("\x87\x40"), "①");             // NEC extension
    EXPECT_EQ(Cp932ToUtf8("ab\x83"), "ab\xEF\xBF\xBD");  // lead byte cut off at the end
    // 0xA0 is no lead byte, so it is marked alone and does not swallow the "z".
    EXPECT_EQ(Cp932ToUtf8("\xA0z"), "\xEF\xBF\xBDz");
    EXPECT_EQ(Cp932ToUtf8(""), "");
}

TEST(TextToUtf8, KeepsUtf8AndDecodesEverythingElseAsCp932) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"plain.nsf", "plain.nsf"},
        {"曲.nsf", "曲.nsf"},                      // already UTF-8
        {"\x8B\xC8.nsf", "曲.nsf"},                // CP932
        {"\x83\x65\x83\x58\x83\x67", "テスト"},    // CP932 that is not UTF-8
        {"\xC0\xAF", "\xEF\xBE\x80\xEF\xBD\xAF"},  // an overlong UTF-8 "/" is no UTF-8: two kana
    };
    for (const auto& [bytes, text] : cases) EXPECT_EQ(TextToUtf8(bytes), text) << bytes;
    EXPECT_FALSE(IsUtf8("\xED\xA0\x80"));      // a surrogate
    EXPECT_FALSE(IsUtf8("\xF4\x90\x80\x80"));  // past U+10FFFF
    EXPECT_FALSE(IsUtf8("\xE6\x9B"));          // cut off
    EXPECT_TRUE(IsUtf8("\xF0\x9F\x8E\xB5"));
}

TEST(NsfHeader, ParsesFieldsAndRejectsShortOrForeignData) {
    NsfBuilder b;
    b.songs = 12;
    b.first = 3;
    b.load = 0x8400;
    b.init = 0x8123;
    b.play = 0x8456;
    b.title = "\x83\x65\x83\x58\x83\x67";
    b.pal = 0x03;
    b.chips = 0x11;
    b.banks = {0, 0, 0, 0, 0, 0, 0, 5};
    const auto bytes = b.Bytes();
    const auto h = ParseNsfHeader(bytes);
    ASSERT_TRUE(h);
    EXPECT_EQ(h->songCount, 12);
    EXPECT_EQ(h->firstSong, 3);
    EXPECT_EQ(h->loadAddress, 0x8400);
    EXPECT_EQ(h->initAddress, 0x8123);
    EXPECT_EQ(h->playAddress, 0x8456);
    EXPECT_TRUE(h->Banked());
    EXPECT_TRUE(h->Pal());
    // FirstChip is a bit number, not a mask: 0x11 has bits 0 and 4 set, and the lower one counts.
    EXPECT_EQ(h->FirstChip(), 0);
    EXPECT_EQ(HeaderText(h->title), "テスト");

    // One byte less than the 128 a header takes.
    EXPECT_FALSE(ParseNsfHeader(std::span(bytes).first(127)));
    auto foreign = bytes;
    foreign[3] = 'X';
    EXPECT_FALSE(ParseNsfHeader(foreign));
}

TEST(NsfHeader, FullTitleFieldWithoutNulIsAllText) {
    NsfBuilder b;
    auto bytes = b.Bytes();
    // The 32 title bytes at 0x0E now hold no NUL, so the reader has to stop at the field's width
    // and not run on into the next text.
    std::fill_n(bytes.begin() + 0x0E, 32, 'A');
    const auto h = ParseNsfHeader(bytes);
    ASSERT_TRUE(h);
    EXPECT_EQ(HeaderText(h->title), std::string(32, 'A'));
}

}  // namespace
