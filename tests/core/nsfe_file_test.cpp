// Reading NSFe files and NSF2 metadata: the fields they map onto, the
// metadata, and what a malformed file gives.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/text_encoding.h"
#include "core/nsf_file.h"
#include "support/nsfe_writer.h"
#include "support/test_support.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Joins the parts in order, so that a test can write a file as a list of its pieces.
Bytes Cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
    return out;
}

// The result begins with the four-byte size, followed by the id and the data. Tests that need a
// wrong size overwrite bytes 0 to 3.
Bytes Chunk(std::string_view id, Bytes data) {
    return NsfeChunkBytes(id, data);
}

// Cuts a chunk short while its size field still gives the full length. The argument must not be
// empty, as pop_back needs an element.
Bytes WithoutLast(Bytes bytes) {
    bytes.pop_back();
    return bytes;
}

// INFO of a tune at $8000 (init $8000, play $8003), PAL flags 1, chip VRC6, 3 songs, starting at track 1.
const Bytes kInfo = {0x00, 0x80, 0x00, 0x80, 0x03, 0x80, 0x01, 0x01, 0x03, 0x01};
// Four RTS instructions. The length is also the default dataLength of Nsf2(), so the two have to
// change together.
const Bytes kData = {0x60, 0x60, 0x60, 0x60};
const Bytes kEnd = Chunk("NEND", {});
const Bytes kMagic = {'N', 'S', 'F', 'E'};

// Adds the magic and nothing else: a required chunk or NEND that a case leaves out stays out.
Bytes Nsfe(std::initializer_list<Bytes> chunks) {
    return Cat({kMagic, Cat(chunks)});
}

// For files that should be accepted. A refusal is reported with its reason, and an empty NsfFile
// is returned so that the caller's checks can go on without touching an empty optional. EXPECT is
// needed here, since ASSERT works only in functions returning void.
NsfFile Read(const Bytes& bytes) {
    NsfReadResult result = ReadNsfFile(bytes);
    EXPECT_TRUE(result.file.has_value()) << result.reason;
    return result.file ? std::move(*result.file) : NsfFile{};
}

TEST(NsfeFile, InfoDataAndBankBecomeTheLoadStateOfAnNsf) {
    const NsfFile f =
        Read(Nsfe({Chunk("INFO", kInfo), Chunk("BANK", {1, 2, 3}), Chunk("DATA", kData), kEnd}));
    const NsfHeader& h = f.header;
    EXPECT_EQ(h.loadAddress, 0x8000);
    EXPECT_EQ(h.initAddress, 0x8000);
    EXPECT_EQ(h.playAddress, 0x8003);
    EXPECT_EQ(h.palFlags, 1);
    EXPECT_EQ(h.chipFlags, 1);
    EXPECT_EQ(h.songCount, 3);
    EXPECT_EQ(h.firstSong, 2) << "INFO counts the starting song from 0";
    EXPECT_EQ(h.bankInit, (std::array<std::uint8_t, 8>{1, 2, 3, 0, 0, 0, 0, 0})) << "a short BANK is padded";
    EXPECT_TRUE(f.banked);
    EXPECT_EQ(f.data, kData);
    EXPECT_EQ(f.metadata.format, NsfMetadata::Format::Nsfe);

    // Nine bytes leave the starting song out; a BANK of zeros still makes the tune banked.
    const Bytes shortInfo(kInfo.begin(), kInfo.begin() + 9);
    // Nine bank bytes are one more than the header has room for, and the file is still accepted.
    const NsfFile g =
        Read(Nsfe({Chunk("INFO", shortInfo), Chunk("BANK", Bytes(9, 0)), Chunk("DATA", kData), kEnd}));
    EXPECT_EQ(g.header.firstSong, 1);
    EXPECT_TRUE(g.banked);
    // The same INFO and DATA without a BANK chunk are not banked, so the presence of the chunk
    // decides and not its values.
    EXPECT_FALSE(Read(Nsfe({Chunk("INFO", kInfo), Chunk("DATA", kData), kEnd})).banked);
}

TEST(NsfeFile, ReadsTheMetadataChunks) {
    // Writes each value as four bytes, lowest first: 61000 is 0xEE48 and becomes 48 EE 00 00, and
    // -1 becomes four FF bytes.
    const auto ints = [](std::initializer_list<int> values) {
        Bytes out;
        for (int v : values) {
            for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
        }
        return out;
    };
    // Up to the literal's own final NUL, so that NULs inside it count.
    const auto text = []<std::size_t n>(const char(&s)[n]) { return Bytes(s, s + n - 1); };
    const NsfFile f = Read(Nsfe({
        Chunk("INFO", kInfo),
        Chunk("auth", text("Tune\0Composer\0\xC2\xA9 2026\0Ripper")),
        Chunk("tlbl", text("One\0\xFFwo\0")),              // no third title; a byte that is no UTF-8
        Chunk("time", ints({61000, -1, 5000, 7000})),      // one more than the songs
        Chunk("fade", Cat({ints({2000}), {0x10, 0x00}})),  // a partial value at the end
        Chunk("plst", {2, 0, 7, 2}),                       // track 7 does not exist
        Chunk("RATE", {0x1A, 0x41, 0x20, 0x4E}),
        Chunk("NSF2", {0x30}),
        Chunk("zzzz", {1, 2, 3}),  // unknown, lower case: skipped
        Chunk("DATA", kData),
        kEnd,
    }));
    const NsfMetadata& m = f.metadata;
    EXPECT_EQ(m.title, "Tune");
    EXPECT_EQ(m.artist, "Composer");
    EXPECT_EQ(m.copyright, "\u00A9 2026");
    // The last text has no NUL after it; the end of the chunk closes it.
    EXPECT_EQ(m.ripper, "Ripper");
    EXPECT_EQ(m.TrackTitle(1), "One");
    EXPECT_EQ(m.TrackTitle(2), "\uFFFDwo");
    EXPECT_EQ(m.TrackTitle(3), "");
    EXPECT_EQ(m.TrackLength(1), 61000);
    EXPECT_EQ(m.TrackLength(2), std::nullopt) << "-1 is unknown";
    EXPECT_EQ(m.TrackLength(3), 5000);
    EXPECT_EQ(m.TrackFade(1), 2000);
    // The two bytes after 2000 are only half a value and are dropped, so track 2 has no fade.
    EXPECT_EQ(m.TrackFade(2), std::nullopt);
    // Entries count tracks from 0, unlike TrackTitle and TrackLength, which count from 1. The 7 is
    // left out and the repeated 2 stays.
    EXPECT_EQ(m.playOrder, (std::vector<int>{2, 0, 2}));
    ASSERT_TRUE(m.playSpeeds.has_value());
    // The speeds are 16-bit values, low byte first: 1A 41 is 0x411A = 16666, and 20 4E is 0x4E20 =
    // 20000.
    EXPECT_EQ(m.playSpeeds->ntsc, 16666);
    EXPECT_EQ(m.playSpeeds->pal, 20000);
    // 0x30 is 0x10 for IRQ plus 0x20 for the INIT that does not return; the names come in bit
    // order.
    EXPECT_EQ(m.UnsupportedFeatures(), (std::vector<std::string>{"IRQ", "non-returning INIT"}));
}

TEST(NsfeFile, MalformedFilesAreRefusedWithTheReason) {
    struct Case {
        const char* what;
        Bytes bytes;
        std::string reason;
    };
    Bytes huge = Chunk("DATA", kData);
    // Sets the size field to 0xFFFFFFFF. A bounds check that added it to an offset in 32 bits
    // would wrap round and let the chunk through.
    huge[0] = huge[1] = huge[2] = huge[3] = 0xFF;
    // Each case gives the exact reason expected. With the magic alone both chunks are missing and
    // INFO is named. VRC7 is refused where zzzz was skipped, because a capital first letter marks
    // a chunk the reader must know. In the last case the DATA bytes alone reach the limit, so the
    // magic and chunk headers push the file over it.
    const std::vector<Case> cases = {
        {"truncated chunk", Nsfe({Chunk("INFO", kInfo), WithoutLast(Chunk("DATA", kData))}),
         "the DATA chunk runs past the end of the file"},
        {"huge size", Nsfe({Chunk("INFO", kInfo), huge, kEnd}),
         "the DATA chunk runs past the end of the file"},
        {"cut chunk header", Nsfe({Chunk("INFO", kInfo), Chunk("DATA", kData), {4, 0, 0}}),
         "the file ends inside a chunk header"},
        {"duplicate INFO", Nsfe({Chunk("INFO", kInfo), Chunk("INFO", kInfo), Chunk("DATA", kData), kEnd}),
         "the file has more than one INFO chunk"},
        {"missing DATA", Nsfe({Chunk("INFO", kInfo), kEnd}), "the file has no DATA chunk"},
        {"missing INFO", Nsfe({Chunk("DATA", kData), kEnd}), "the file has no INFO chunk"},
        {"DATA first", Nsfe({Chunk("DATA", kData), Chunk("INFO", kInfo), kEnd}),
         "the INFO chunk comes after the DATA chunk"},
        {"short INFO",
         Nsfe({Chunk("INFO", Bytes(kInfo.begin(), kInfo.begin() + 8)), Chunk("DATA", kData), kEnd}),
         "the INFO chunk is shorter than 9 bytes"},
        {"unknown mandatory chunk",
         Nsfe({Chunk("INFO", kInfo), Chunk("VRC7", {0}), Chunk("DATA", kData), kEnd}),
         "the file needs a VRC7 chunk, which this player does not know"},
        {"magic alone", kMagic, "the file has no INFO chunk"},
        {"too large", Cat({Nsfe({Chunk("INFO", kInfo), Chunk("DATA", Bytes(kMaxNsfFileBytes, 0))}), kEnd}),
         "the file is larger than 4 MiB"},
    };
    for (const Case& c : cases) {
        const NsfReadResult r = ReadNsfFile(c.bytes);
        EXPECT_FALSE(r.file.has_value()) << c.what;
        EXPECT_EQ(r.error, NsfReadResult::Error::Malformed) << c.what;
        EXPECT_EQ(r.reason, c.reason) << c.what;
    }
    // Without the magic a file is NotNsf rather than Malformed, whether it is too short to hold
    // one or long enough for a whole header.
    EXPECT_EQ(ReadNsfFile(Bytes{'N', 'S', 'F'}).error, NsfReadResult::Error::NotNsf);
    EXPECT_EQ(ReadNsfFile(Bytes(200, 0)).error, NsfReadResult::Error::NotNsf);
}

// The file may stop between two chunks; stopping inside a chunk or its header is refused.
TEST(NsfeFile, ChunksEndingWithTheFileNeedNoNend) {
    const NsfFile f = Read(Nsfe({Chunk("INFO", kInfo), Chunk("DATA", kData)}));
    EXPECT_EQ(f.data, kData);
    // Nothing after NEND is read, however broken.
    EXPECT_EQ(Read(Cat({Nsfe({Chunk("INFO", kInfo), Chunk("DATA", kData), kEnd}), {0xFF, 0xFF}})).data,
              kData);
}

// NSF2: metadata chunks after the program data, whose length $7D-$7F gives.
class Nsf2File : public ::testing::Test {
protected:
    // Puts the chunks behind a built NSF and then patches the version, the flags and the length in
    // its header. Only the low byte of dataLength is written, so it must stay below 256. The
    // program data is kData whatever dataLength says, which lets a case give a wrong length, or 0
    // for none.
    Bytes Nsf2(std::uint8_t version, std::uint8_t flags, const Bytes& chunks,
               std::size_t dataLength = 4) const {
        NsfBuilder b;
        b.songs = 3;
        b.data = kData;
        Bytes out = Cat({b.Bytes(), chunks});
        out[0x05] = version;
        out[0x7C] = flags;
        out[0x7D] = static_cast<std::uint8_t>(dataLength);
        return out;
    }
    const Bytes titles = Chunk("tlbl", {'A', 0, 'B', 0});
};

TEST_F(Nsf2File, ReadsTheMetadataAfterTheDataAndTheFlagsOfVersionTwo) {
    const NsfFile two = Read(Nsf2(2, 0x70, Cat({titles, Chunk("plst", {1}), kEnd})));
    EXPECT_EQ(two.data, kData) << "only the given length is program data";
    EXPECT_EQ(two.metadata.format, NsfMetadata::Format::Nsf2);
    EXPECT_EQ(two.metadata.title, "Built") << "the header's texts without an auth chunk";
    EXPECT_EQ(two.metadata.TrackTitle(2), "B");
    EXPECT_EQ(two.metadata.playOrder, std::vector<int>{1});
    EXPECT_EQ(two.metadata.UnsupportedFeatures(),
              (std::vector<std::string>{"IRQ", "non-returning INIT", "no PLAY"}));

    // The same flags under version 1 name no features, yet the track titles are still read: the
    // metadata depends on the length and not on the version.
    const NsfFile one = Read(Nsf2(1, 0x70, Cat({titles, kEnd})));
    EXPECT_EQ(one.metadata.TrackTitle(1), "A");
    EXPECT_TRUE(one.metadata.UnsupportedFeatures().empty()) << "version 1 ignores $7C";

    // Without a length the bytes after the header are all program data.
    const NsfFile plain = Read(Nsf2(1, 0, Cat({titles, kEnd}), 0));
    // 4 bytes of data, 12 of the tlbl chunk and 8 of NEND make 24 bytes, all taken as program
    // data.
    EXPECT_EQ(plain.data.size(), kData.size() + titles.size() + kEnd.size());
    EXPECT_EQ(plain.metadata.format, NsfMetadata::Format::Nsf);
}

// All the bytes after the header stay program data, as a reader of plain NSFs takes them.
TEST_F(Nsf2File, BrokenMetadataIsLeftOutAndTheTunePlays) {
    struct Case {
        const char* what;
        Bytes bytes;
        std::size_t dataSize;
        std::string problem;
    };
    // The chunk now holds 11 bytes although its header promises 12, four of them titles, so the
    // first case expects 4 + 11 = 15 bytes of program data.
    const Bytes cut = WithoutLast(titles);
    const std::vector<Case> cases = {
        {"cut chunk", Nsf2(2, 0, cut), 4 + cut.size(), "the tlbl chunk runs past the end of the file"},
        {"length past the end", Nsf2(2, 0, {}, 200), 4,
         "the header gives more program data than the file holds"},
    };
    for (const Case& c : cases) {
        // Read() demands that the file is accepted; what went wrong is told in metadataProblem and
        // not as a reason for refusal.
        const NsfFile f = Read(c.bytes);
        EXPECT_EQ(f.data.size(), c.dataSize) << c.what;
        EXPECT_EQ(f.metadataProblem, c.problem) << c.what;
        EXPECT_TRUE(f.metadata.trackTitles.empty()) << c.what;
    }
}

TEST_F(Nsf2File, AnUnknownMandatoryChunkRefusesTheFileOnlyWhenTheFlagsSaySo) {
    const Bytes chunks = Cat({titles, Chunk("XYZW", {1}), kEnd});
    // The flag 0x80 makes the unknown XYZW chunk fatal. Without it the chunk is passed over and
    // the titles are used.
    const NsfReadResult marked = ReadNsfFile(Nsf2(2, 0x80, chunks));
    EXPECT_EQ(marked.error, NsfReadResult::Error::Malformed);
    EXPECT_EQ(marked.reason, "the file needs a XYZW chunk, which this player does not know");
    EXPECT_EQ(Read(Nsf2(2, 0x00, chunks)).metadata.TrackTitle(1), "A");
}

TEST(NsfMetadata, TheDisplayTitleAddsTheTrackTitleWhereTheSongHasOne) {
    NsfMetadata m;
    m.title = "Tune";
    m.trackTitles = {"Intro", ""};
    // Song 2 has an empty title and song 3 has none, while 0 and -1 lie below the first entry. The
    // lookup by song - 1 has to be checked at both ends.
    const std::vector<std::pair<int, std::string>> cases = {
        {1, "Tune — Intro"}, {2, "Tune"}, {3, "Tune"}, {0, "Tune"}, {-1, "Tune"}};
    for (const auto& [song, shown] : cases) EXPECT_EQ(m.DisplayTitle(song), shown) << song;
}

TEST(CleanUtf8, KeepsWellFormedTextAndMarksEveryBadByte) {
    // Each bad byte gets a mark of its own, so a three-byte surrogate gives three. The literals
    // around "b" are split because b is a hex digit and would otherwise be read as part of the
    // \xFF escape.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"plain", "plain"},
        {"\xE6\x9B\xB2 \xF0\x9F\x8E\xB5", "\xE6\x9B\xB2 \xF0\x9F\x8E\xB5"},  // 曲 and a four-byte note
        {"a\xFF"
         "b",
         "a\uFFFD"
         "b"},
        {"\xC0\xAF", "\uFFFD\uFFFD"},                      // an overlong "/"
        {"\xED\xA0\x80", "\uFFFD\uFFFD\uFFFD"},            // a surrogate
        {"\xF4\x90\x80\x80", "\uFFFD\uFFFD\uFFFD\uFFFD"},  // past U+10FFFF
        {"ok\xE6\x9B", "ok\uFFFD\uFFFD"},                  // cut off at the end
        {"", ""},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(CleanUtf8(in), out) << in;
}

}  // namespace
