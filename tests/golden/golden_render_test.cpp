// Golden renders: a few seconds of every demo tune and test fixture, rendered
// by sorvel-cli as a user would, must hash to the values below. Renders are
// deterministic, so any change to the sound shows here, with the first frame
// (1/60 s) that differs named from the per-frame hashes in golden/NAME.frames.
//
// Changing a render is a deliberate act. To regenerate after one:
//   SORVEL_UPDATE_GOLDEN=1 ctest --test-dir build/debug -R Golden
// rewrites the .frames files and prints the new table lines for kGolden;
// paste them here and give the reason in the commit message.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "support/sha256.h"
#include "support/test_support.h"

namespace {

constexpr int kSeconds = 5;
constexpr std::size_t kSamplesPerFrame = 44100 / 60;

enum class Folder { Demo, Fixture };

struct Golden {
    Folder folder;
    const char* file;
    const char* sha256;            // of the little-endian 16-bit samples
    const char* engine = nullptr;  // render's --engine; none: its default, the software engine
};

// Each file's starting song (what `render` plays without --song), 5 s at
// 44100 Hz, the software engine unless named, no fade. Most fixtures are
// silent there: they pin that silence stays exact zeros.
const Golden kGolden[] = {
    {Folder::Demo, "demo.nsf", "fc5c5e046804a8fad1f63e9d9624b9460a422a496a31bad01d9c7b9789d8bcea"},
    {Folder::Demo, "fds.nsf", "fd21959f79938a43f696dfe52688155bfd6b05364d5d7c1ac6a65ef83bf5dad2"},
    {Folder::Demo, "fme7.nsf", "969851b525b685177e04a6ba6b7749b6ddce1a1787c5533274e38e842af21618"},
    {Folder::Demo, "mmc5.nsf", "718dd5d8a41f68caa563e4d764ff6ca460dbdf442d0e999cf0a9f1746c4687a1"},
    {Folder::Demo, "n106.nsf", "5f8b58c0252a109ed6761d3e63967ec561a323276a23e9b272278ead5712c282"},
    {Folder::Demo, "vrc6.nsf", "f24d23d37781a1fb2e22220be5be2dfa11e212cb99d51e67135928aea5145763"},
    {Folder::Demo, "vrc7.nsf", "734b07e69aad294c566d5359fedd6e810ae6e97602a47388a9dbcd7685c97616"},
    // The hardware engine's channel buffers mixed offline (noise from the fixed seed).
    {Folder::Demo, "demo.nsf", "5d6c2e62e4b2945d625847f4d6eb9bcd682757903da82171a17b2e553b466e30",
     "hardware"},
    {Folder::Demo, "vrc6.nsf", "0e4733a84a553987e8e4a634952001d7deb56fb3ebb90605815a7019a49c5213",
     "hardware"},
    {Folder::Demo, "fme7.nsf", "e492d36257dc8f34959a27a69b6d39af33fbb86a7fe6fea0ea2d0103958dfa48",
     "hardware"},
    {Folder::Demo, "mmc5.nsf", "e041c56302f308e472932d0f8344273fc52b66aa63338e80cae426306195e70c",
     "hardware"},
    {Folder::Demo, "n106.nsf", "407c922e0e88a29f65fec8cfee0bb4ddc7fe37340858a6e5cb455dcc0235d858",
     "hardware"},
    {Folder::Demo, "fds.nsf", "8ebb06015df9f41ed1cfdb648fd40328f98c2fb6605a792c9dc616d83c60f129", "hardware"},
    {Folder::Demo, "vrc7.nsf", "07a0b6e18fa572b3f51e5a645a808a6ca18cee87cdd6db180819dd878561111f",
     "hardware"},
    {Folder::Fixture, "apu_pitch.nsf", "787c98fa8427cbd2d0cc1202eb58e1cbfcdda65a9e9954ced52185fca6ef1543"},
    {Folder::Fixture, "banked.nsf", "213e938e48002f6b1dd758de371ad997294aa6953b39389750be49ceb5a4a7da"},
    {Folder::Fixture, "endless_play.nsf", "213e938e48002f6b1dd758de371ad997294aa6953b39389750be49ceb5a4a7da"},
    {Folder::Fixture, "midi_notes.nsf", "1c1333a369fc2987e1ac794b132727554e9cadcf9d0fa2aa36b8167d602afa90"},
    {Folder::Fixture, "idle.nsf", "213e938e48002f6b1dd758de371ad997294aa6953b39389750be49ceb5a4a7da"},
    {Folder::Fixture, "pal.nsf", "213e938e48002f6b1dd758de371ad997294aa6953b39389750be49ceb5a4a7da"},
    {Folder::Fixture, "song_select.nsf", "213e938e48002f6b1dd758de371ad997294aa6953b39389750be49ceb5a4a7da"},
};

std::filesystem::path Path(const Golden& g) {
    return std::filesystem::path(g.folder == Folder::Demo ? SORVEL_DEMO_DIR : SORVEL_FIXTURE_DIR) / g.file;
}

// Names the tune in gtest's messages instead of dumping its bytes.
void PrintTo(const Golden& g, std::ostream* out) {
    *out << g.file;
}

std::string Stem(const Golden& g) {
    return std::filesystem::path(g.file).stem().string();
}

// The file's stem, with the engine when one is named: the test's and the .frames file's name.
std::string Name(const Golden& g) {
    return g.engine == nullptr ? Stem(g) : Stem(g) + "_" + g.engine;
}

std::uint32_t Le32(const std::vector<std::uint8_t>& b, std::size_t at) {
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (std::uint32_t{b[at + 3]} << 24);
}

// The bytes of a WAV file's "data" chunk; empty when there is none.
std::vector<std::uint8_t> DataChunk(const std::vector<std::uint8_t>& wav) {
    if (wav.size() < 12 || std::memcmp(wav.data(), "RIFF", 4) != 0) return {};
    for (std::size_t at = 12; at + 8 <= wav.size();) {
        const std::size_t size = Le32(wav, at + 4);
        if (std::memcmp(wav.data() + at, "data", 4) == 0) {
            const std::size_t end = std::min(wav.size(), at + 8 + size);
            return {wav.begin() + static_cast<std::ptrdiff_t>(at + 8),
                    wav.begin() + static_cast<std::ptrdiff_t>(end)};
        }
        at += 8 + size + (size & 1);
    }
    return {};
}

// What sorvel-cli render writes for the file, as sample bytes.
std::vector<std::uint8_t> Render(const std::string& nsf, const char* engine) {
    TempDir dir;
    const auto wav = dir / "golden.wav";
    // Its own settings folder: the defaults, whatever the user has set.
    const std::string command = "SORVEL_HOME='" + dir.Path().string() + "' '" + SORVEL_CLI_PATH +
                                "' render '" + nsf + "' -o '" + wav.string() + "' --seconds " +
                                std::to_string(kSeconds) +
                                (engine != nullptr ? std::string(" --engine ") + engine : "") + " >/dev/null";
    const int status = std::system(command.c_str());
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return {};
    return DataChunk(ReadBytes(wav));
}

// A short hash of each frame: the first 8 hex digits of its SHA-256.
std::vector<std::string> FrameHashes(const std::vector<std::uint8_t>& samples) {
    std::vector<std::string> hashes;
    const std::size_t frameBytes = kSamplesPerFrame * 2;
    for (std::size_t at = 0; at < samples.size(); at += frameBytes) {
        const std::size_t count = std::min(frameBytes, samples.size() - at);
        hashes.push_back(Sha256Hex(samples.data() + at, count).substr(0, 8));
    }
    return hashes;
}

std::filesystem::path FramesFile(const Golden& g) {
    return std::filesystem::path(SORVEL_GOLDEN_DIR) / (Name(g) + ".frames");
}

std::vector<std::string> ReadFrames(const Golden& g) {
    std::ifstream in(FramesFile(g));
    std::vector<std::string> hashes;
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line[0] != '#') hashes.push_back(line);
    }
    return hashes;
}

void WriteFrames(const Golden& g, const std::vector<std::string>& hashes) {
    std::ofstream out(FramesFile(g));
    out << "# " << g.file << ": SHA-256 (first 8 hex digits) of each 1/60 s frame of the golden render\n";
    for (const auto& h : hashes) out << h << '\n';
}

std::string FirstDifference(const std::vector<std::string>& want, const std::vector<std::string>& got) {
    for (std::size_t i = 0; i < std::max(want.size(), got.size()); ++i) {
        if (i >= want.size() || i >= got.size() || want[i] != got[i]) {
            return "first differing frame: " + std::to_string(i) + " of " + std::to_string(got.size()) +
                   " (at " + std::to_string(i * 1000 / 60) + " ms)";
        }
    }
    return "every frame matches its .frames file, so the table entry is stale";
}

class GoldenRender : public ::testing::TestWithParam<Golden> {};

TEST_P(GoldenRender, SamplesHashToTheGoldenValue) {
    const Golden& g = GetParam();
    const auto samples = Render(Path(g).string(), g.engine);
    ASSERT_EQ(samples.size(), kSeconds * 60 * kSamplesPerFrame * 2) << "render of " << g.file << " failed";
    const std::string sha = Sha256Hex(samples.data(), samples.size());
    const auto frames = FrameHashes(samples);

    if (const char* update = std::getenv("SORVEL_UPDATE_GOLDEN"); update != nullptr && *update != '\0') {
        WriteFrames(g, frames);
        if (sha != g.sha256) {
            ADD_FAILURE() << "new golden value; put this line in kGolden:\n    {"
                          << (g.folder == Folder::Demo ? "Folder::Demo" : "Folder::Fixture") << ", \""
                          << g.file << "\", \"" << sha << "\""
                          << (g.engine != nullptr ? std::string(", \"") + g.engine + "\"" : "") << "},";
        }
        return;
    }
    EXPECT_EQ(sha, g.sha256) << g.file << ": " << FirstDifference(ReadFrames(g), frames);
}

// The test fixtures wrap some tunes as NSFe (NAME.nsfe) and NSF2
// (NAME_nsf2.nsf); a wrapping carries the same music, so it renders the same.
std::vector<std::filesystem::path> Wrappings(const Golden& g) {
    std::vector<std::filesystem::path> found;
    for (const auto& name : {Stem(g) + ".nsfe", Stem(g) + "_nsf2.nsf"}) {
        const auto path = std::filesystem::path(SORVEL_FIXTURE_DIR) / name;
        if (std::filesystem::is_regular_file(path)) found.push_back(path);
    }
    return found;
}

TEST_P(GoldenRender, NsfeAndNsf2WrappingsRenderAsTheTune) {
    const Golden& g = GetParam();
    for (const auto& wrapping : Wrappings(g)) {
        const auto samples = Render(wrapping.string(), g.engine);
        ASSERT_EQ(samples.size(), kSeconds * 60 * kSamplesPerFrame * 2)
            << "render of " << wrapping << " failed";
        EXPECT_EQ(Sha256Hex(samples.data(), samples.size()), g.sha256)
            << wrapping << ": " << FirstDifference(ReadFrames(g), FrameHashes(samples));
    }
}

INSTANTIATE_TEST_SUITE_P(Tunes, GoldenRender, ::testing::ValuesIn(kGolden),
                         [](const auto& tune) { return Name(tune.param); });

// A new demo tune or fixture gets a golden render too.
TEST(GoldenRenderTable, CoversEveryDemoAndFixture) {
    std::set<std::string> listed;
    std::set<std::filesystem::path> covered;
    for (const auto& g : kGolden) {
        EXPECT_TRUE(listed.insert(Name(g)).second) << "two golden files named " << Name(g);
        EXPECT_TRUE(std::filesystem::is_regular_file(FramesFile(g))) << FramesFile(g);
        covered.insert(Path(g));
        for (const auto& wrapping : Wrappings(g)) covered.insert(wrapping);
    }
    for (const char* folder : {SORVEL_DEMO_DIR, SORVEL_FIXTURE_DIR}) {
        for (const auto& entry : std::filesystem::directory_iterator(folder)) {
            const auto extension = entry.path().extension();
            if (extension != ".nsf" && extension != ".nsfe") continue;
            EXPECT_TRUE(covered.contains(entry.path())) << entry.path() << " has no golden render";
        }
    }
}

}  // namespace
