// Feeds register writes at chosen times, sample pulls, frame and block ends,
// mutes and reads to one software sound device, as the player would, but
// with no CPU in between: nothing may crash, hang or touch memory it does not
// own. The same stream goes to a twin device that is pulled one sample at a
// time; its samples, meters and read-backs must match the block path's, and
// so must the clean output made in runs and one sample at a time (for the
// devices that keep a one-sample reference of it).
//
// The input: a device (APU, VRC6, VRC7, FDS, MMC5, Namco 106, FME-7), a
// sampling rate and whether the meters are on (off, as a recording renders,
// the run loops take other ways; the meters' levels are then not compared),
// the cycle count to start at (so that stamps wrap), then three-byte steps,
// each an operation and two operands.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "chips/fds.h"
#include "chips/fme7.h"
#include "chips/mmc5.h"
#include "chips/n106.h"
#include "chips/vrc6.h"
#include "fm/vrc7.h"
#include "sound/apu.h"
#include "sound/band_limited_steps.h"
#include "sound/device_context.h"

namespace {

// The CPU's running cycle total, set by the input.
class FakeCycles final : public CycleSource {
public:
    int GetCpuCycles() const override { return static_cast<int>(cycles); }
    std::uint32_t cycles = 0;
};

using Maker = std::unique_ptr<CSOUNDDEV> (*)(const DeviceContext&);

template <typename Device>
std::unique_ptr<CSOUNDDEV> Make(const DeviceContext& context) {
    return std::make_unique<Device>(context);
}

struct DeviceKind {
    Maker make;
    std::vector<int> addresses;  // where it takes writes and answers reads
};

std::vector<int> Range(std::initializer_list<std::pair<int, int>> ranges) {
    std::vector<int> all;
    for (const auto& [first, last] : ranges) {
        for (int a = first; a <= last; ++a) all.push_back(a);
    }
    return all;
}

const std::array<DeviceKind, 7>& Kinds() {
    static const std::array<DeviceKind, 7> kinds = {{
        {Make<CAPU>, Range({{0x4000, 0x4017}})},
        {Make<CVRC6>, Range({{0x9000, 0x9003}, {0xA000, 0xA002}, {0xB000, 0xB002}})},
        {Make<CVRC7>, Range({{0x9010, 0x9010}, {0x9030, 0x9030}})},
        {Make<CFDS>, Range({{0x4040, 0x4097}})},
        {Make<CMMC5>, Range({{0x5000, 0x5015}, {0x5205, 0x5206}, {0x5C00, 0x5C03}})},
        {Make<CN106>, Range({{0x4800, 0x4800}, {0xF800, 0xF800}})},
        {Make<CFME7>, Range({{0xC000, 0xC000}, {0xE000, 0xE000}})},
    }};
    return kinds;
}

constexpr std::array<int, 8> kRates = {44100, 48000, 22050, 11025, 96000, 8000, 60, 192000};
constexpr int kMaxPull = 1024;
// Bounds the work of one input: later pulls are skipped.
constexpr int kMaxSamplesPerInput = 8192;

// Bytes for DPCM samples and whatever else a device fetches: the same for every input.
const MemoryImage& Pattern() {
    static const auto image = [] {
        auto m = std::make_unique<MemoryImage>();
        std::uint32_t x = 0x9E3779B9u;
        for (std::size_t a = 0x8000; a < MemoryImage::kSize; ++a) {
            x ^= x << 13;
            x ^= x >> 17;
            x ^= x << 5;
            (*m)[static_cast<std::uint16_t>(a)] = static_cast<std::uint8_t>(x);
        }
        return m;
    }();
    return *image;
}

// One device with everything it is built on.
struct Rig {
    Rig(const DeviceKind& kind, const FakeCycles& cycles, int rate)
        : memory(std::make_unique<MemoryImage>()) {
        device = kind.make(DeviceContext{cycles, *memory, registers, state, rate});
    }
    // As at the start of a song: the player resets its devices before every INIT.
    void Restart() {
        std::copy(Pattern().data(), Pattern().data() + MemoryImage::kSize, memory->data());
        registers.fill(0);
        state = SoundState{};
        device->Reset();
    }
    std::unique_ptr<MemoryImage> memory;
    ApuRegisterFile registers{};
    SoundState state;
    std::unique_ptr<CSOUNDDEV> device;
    std::unique_ptr<BandLimitedSteps> steps = std::make_unique<BandLimitedSteps>(kMaxPull);
};

// The levels the clean output's buffer gives for `count` samples, pulled by
// `add(steps, n)` in pieces of `piece`.
template <class Add>
std::vector<double> CleanLevels(BandLimitedSteps& steps, int count, int piece, Add&& add) {
    std::vector<double> levels;
    for (int done = 0; done < count; done += piece) {
        const int n = std::min(piece, count - done);
        add(steps, n);
        steps.Read(n, [&levels](double level) { levels.push_back(level); });
    }
    return levels;
}

// The block-path device and its one-sample twin, on one clock.
struct Pair {
    Pair(const DeviceKind& kind, int rate) : block(kind, cycles, rate), single(kind, cycles, rate) {}
    FakeCycles cycles;
    Rig block;
    Rig single;
};

// Building a device costs more than most inputs (the FM and noise tables),
// so each device and rate has one pair for the whole run, restarted for
// every input as the player restarts its devices for every song.
Pair& PairFor(std::size_t kind, std::size_t rate) {
    static std::array<std::array<std::unique_ptr<Pair>, kRates.size()>, 7> pairs;
    auto& pair = pairs[kind][rate];
    if (!pair) pair = std::make_unique<Pair>(Kinds()[kind], kRates[rate]);
    return *pair;
}

[[noreturn]] void Mismatch(const char* what, std::size_t step) {
    std::fprintf(stderr, "device_fuzz: %s differs between the block and the one-sample path at step %zu\n",
                 what, step);
    std::abort();
}

// For a device with a one-sample reference of its clean output: the clean
// levels of `count` samples made in runs (in pieces of `piece`) and by the
// reference must match. False, and nothing pulled, for any other device.
template <class Device, void (Device::*Reference)(BandLimitedSteps&, int)>
bool SameClean(Pair& pair, int count, int piece, std::size_t step) {
    auto* const runDevice = dynamic_cast<Device*>(pair.block.device.get());
    if (runDevice == nullptr) return false;
    auto& referenceDevice = static_cast<Device&>(*pair.single.device);
    const std::vector<double> runs = CleanLevels(
        *pair.block.steps, count, piece, [&](BandLimitedSteps& s, int n) { runDevice->AddSteps(s, n); });
    const std::vector<double> each =
        CleanLevels(*pair.single.steps, count, count,
                    [&](BandLimitedSteps& s, int n) { (referenceDevice.*Reference)(s, n); });
    if (runs != each) Mismatch("a clean level", step);
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    constexpr std::size_t kHeader = 6;
    if (size < kHeader) return 0;
    const std::size_t kindIndex = data[0] % Kinds().size();
    const DeviceKind& kind = Kinds()[kindIndex];
    Pair& pair = PairFor(kindIndex, data[1] % kRates.size());
    FakeCycles& cycles = pair.cycles;
    cycles.cycles = data[2] | (data[3] << 8) | (data[4] << 16) | (std::uint32_t{data[5]} << 24);
    Rig& block = pair.block;
    Rig& single = pair.single;
    block.Restart();
    single.Restart();
    const bool metering = (data[1] & 0x80) == 0;
    for (Rig* rig : {&block, &single}) {
        rig->device->SetMetering(metering);
        // Peaks an input before left unmetered on one path only: none to compare.
        for (int channel = 0; channel < 16; ++channel) rig->device->TakeLevel(channel);
    }
    std::vector<std::int16_t> blockOut(kMaxPull);
    std::vector<std::int16_t> singleOut(kMaxPull);
    int samplesLeft = kMaxSamplesPerInput;
    const auto& addresses = kind.addresses;

    for (std::size_t at = kHeader, step = 0; at + 3 <= size; at += 3, ++step) {
        const int op = data[at];
        const int a = data[at + 1];
        const int b = data[at + 2];
        const int low = op & 31;
        switch (op >> 5) {
            case 0:
            case 1:
            case 2: {  // a write after a wait of up to a frame
                cycles.cycles += static_cast<std::uint32_t>(low * low * low);
                const int address = addresses[static_cast<std::size_t>(a) % addresses.size()];
                block.device->Write(address, b);
                single.device->Write(address, b);
                break;
            }
            case 3: {  // a write anywhere on the bus, which the device must ignore if not its own
                const int address = 0x4000 + ((a << 8 | b) % 0xC000);
                block.device->Write(address, low * 8);
                single.device->Write(address, low * 8);
                break;
            }
            case 4: {  // a pull, in pieces on the block path; then maybe the block's end
                const int count = std::min(1 + ((a << 8 | b) % kMaxPull), samplesLeft);
                samplesLeft -= count;
                const int piece = 1 + low * 37;
                const bool clean =
                    (op & 2) != 0 && (SameClean<CAPU, &CAPU::AddStepsEachSample>(pair, count, piece, step) ||
                                      SameClean<CMMC5, &CMMC5::AddStepsBySample>(pair, count, piece, step) ||
                                      SameClean<CVRC6, &CVRC6::AddStepsBySample>(pair, count, piece, step) ||
                                      SameClean<CN106, &CN106::AddStepsBySample>(pair, count, piece, step) ||
                                      SameClean<CFME7, &CFME7::AddStepsBySample>(pair, count, piece, step));
                if (!clean) {
                    for (int done = 0; done < count; done += piece) {
                        block.device->NextSamples(blockOut.data() + done, std::min(piece, count - done));
                    }
                    for (int i = 0; i < count; ++i)
                        singleOut[static_cast<std::size_t>(i)] = single.device->NextSample();
                    if (!std::equal(blockOut.begin(), blockOut.begin() + count, singleOut.begin())) {
                        Mismatch("a sample", step);
                    }
                }
                if ((op & 1) != 0) {
                    block.device->EndBlock();
                    single.device->EndBlock();
                }
                break;
            }
            case 5:  // the end of a frame, after the rest of it
                cycles.cycles += static_cast<std::uint32_t>(low * 1000);
                block.device->EndFrame();
                single.device->EndFrame();
                break;
            case 6:  // a mute or unmute, channel numbers past the device's included
                block.device->SetChannelEnabled(a % 16, (b & 1) != 0);
                single.device->SetChannelEnabled(a % 16, (b & 1) != 0);
                break;
            default:
                switch (low & 3) {
                    case 0: {
                        const int address = addresses[static_cast<std::size_t>(a) % addresses.size()];
                        if (block.device->Read(address) != single.device->Read(address)) {
                            Mismatch("a register read", step);
                        }
                        break;
                    }
                    case 1:
                        if (metering && block.device->TakeLevel(a % 16) != single.device->TakeLevel(a % 16)) {
                            Mismatch("a level", step);
                        }
                        break;
                    case 2:
                        if (block.device->ClockDmc(b) != single.device->ClockDmc(b))
                            Mismatch("a DMC clock", step);
                        break;
                    default:
                        block.device->Reset();
                        single.device->Reset();
                        break;
                }
                break;
        }
    }
    return 0;
}
