// Feeds register writes, reads, frame ends, mutes, pauses, resets and mixer
// pulls to one device of the hardware engine (APU, VRC6, VRC7, FDS, MMC5,
// Namco 106, FME-7) on a real mixer, as the player and the audio thread
// would, with one buffer size refused when asked: nothing may crash, hang or
// touch memory it does not own.
//
// The input: a device, a buffer size the mixer refuses (0: none), then
// three-byte steps, each an operation and two operands.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "chips/fds_hw.h"
#include "chips/fme7_hw.h"
#include "chips/mmc5_hw.h"
#include "chips/n106_hw.h"
#include "chips/vrc6_hw.h"
#include "fm/vrc7_hw.h"
#include "output/dsound.h"
#include "output/offline_sink.h"
#include "sound/apu_hw.h"
#include "sound/device_context.h"

namespace {

class FakeCycles final : public CycleSource {
public:
    int GetCpuCycles() const override { return 0; }
};

// The mixer's buffers, but for those of one size.
class Maker final : public BufferMaker {
public:
    explicit Maker(CDSOUND& mixer) : mixer_(mixer) {}
    std::unique_ptr<SoundBuffer> CreateBuffer(std::size_t bytes, int bits, std::uint32_t rate, int channels,
                                              BufferKind kind) override {
        if (bytes == refused) return nullptr;
        return mixer_.CreateBuffer(bytes, bits, rate, channels, kind);
    }
    std::size_t refused = 0;

private:
    CDSOUND& mixer_;
};

class NoReport final : public DeviceReport {
public:
    void BufferRefused(const std::string&) override {}
};

using Make = std::unique_ptr<CSOUNDDEV> (*)(const DeviceContext&);

template <typename Device>
std::unique_ptr<CSOUNDDEV> MakeDevice(const DeviceContext& context) {
    return std::make_unique<Device>(context);
}

struct Kind {
    Make make;
    std::array<int, 4> bases;  // write addresses are a base plus 0-15
    int channels;
};

constexpr std::array<Kind, 7> kKinds = {{
    {MakeDevice<CAPUHW>, {0x4000, 0x4008, 0x4010, 0x4015}, 5},
    {MakeDevice<CVRC6HW>, {0x9000, 0xA000, 0xB000, 0x9000}, 3},
    {MakeDevice<CVRC7HW>, {0x9010, 0x9030, 0x9010, 0x9030}, 6},
    {MakeDevice<CFDSHW>, {0x4040, 0x4070, 0x4080, 0x4089}, 1},
    {MakeDevice<CMMC5HW>, {0x5000, 0x5010, 0x5205, 0x5C00}, 2},
    {MakeDevice<CN106HW>, {0x4800, 0xF800, 0x4800, 0xF800}, 8},
    {MakeDevice<CFME7HW>, {0xC000, 0xE000, 0xC000, 0xE000}, 3},
}};

constexpr std::array<std::size_t, 8> kRefusedSizes = {0, 2560, 1760, 524160, 130560, 1280, 256, 252};
constexpr int kMaxPulls = 64;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const Kind& kind = kKinds[data[0] % kKinds.size()];
    auto owned = std::make_unique<OfflineSink>(735);
    OfflineSink& sink = *owned;
    CDSOUND mixer(std::move(owned), nullptr);
    if (!mixer.Init()) std::abort();
    Maker maker(mixer);
    maker.refused = kRefusedSizes[data[1] % kRefusedSizes.size()];
    FakeCycles cycles;
    auto memory = std::make_unique<MemoryImage>();
    for (std::size_t a = 0x8000; a < MemoryImage::kSize; ++a)
        (*memory)[static_cast<std::uint16_t>(a)] = static_cast<std::uint8_t>(a * 37);
    ApuRegisterFile registers{};
    SoundState state;
    NoReport report;
    DeviceContext context{cycles, *memory, registers, state, 44100, &maker};
    context.report = &report;
    auto device = kind.make(context);
    std::vector<std::int16_t> frames(2 * 735);
    int pulls = kMaxPulls;

    for (std::size_t at = 2; at + 3 <= size; at += 3) {
        const int op = data[at];
        const int a = data[at + 1];
        const int b = data[at + 2];
        switch (op & 7) {
            case 0:
            case 1:
            case 2:
                device->Write(kind.bases[static_cast<std::size_t>(op >> 3 & 3)] + (a & 15), b);
                break;
            case 3:
                device->EndFrame();
                break;
            case 4:
                if (pulls-- > 0) sink.Pull(frames.data(), 1 + (a << 8 | b) % 735);
                break;
            case 5:
                device->SetChannelEnabled(a % (kind.channels + 1), (b & 1) != 0);
                break;
            case 6:
                device->SetPlaying((a & 1) != 0);
                break;
            default:
                if ((a & 1) != 0) {
                    device->Reset();
                } else {
                    device->Read(kind.bases[static_cast<std::size_t>(b & 3)] + (b >> 4));
                }
                break;
        }
    }
    return 0;
}
