#include "core/device_factory.h"

#include <array>

#include "chips/fds.h"
#include "chips/fds_hw.h"
#include "chips/fme7.h"
#include "chips/fme7_hw.h"
#include "chips/mmc5.h"
#include "chips/mmc5_hw.h"
#include "chips/n106.h"
#include "chips/n106_hw.h"
#include "chips/vrc6.h"
#include "chips/vrc6_hw.h"
#include "core/nsf_header.h"
#include "fm/vrc7.h"
#include "fm/vrc7_hw.h"
#include "midi/apu_midi.h"
#include "midi/vrc6_midi.h"
#include "sound/apu.h"
#include "sound/apu_hw.h"
#include "sound/null_device.h"

namespace {

using DeviceMaker = std::unique_ptr<CSOUNDDEV> (*)(const DeviceContext&);

std::unique_ptr<CSOUNDDEV> Null(const DeviceContext&) {
    return std::make_unique<CNULLDEV>();
}

template <typename Device>
std::unique_ptr<CSOUNDDEV> Make(const DeviceContext& context) {
    return std::make_unique<Device>(context);
}

// One row per engine: its APU, then its devices for VRC6, VRC7, FDS, MMC5,
// Namco 106 and FME-7. A device not built yet is the null device.
struct EngineDevices {
    DeviceMaker apu;
    std::array<DeviceMaker, NsfHeader::kChipCount> chips;
};

constexpr EngineDevices kSilent{Null, {Null, Null, Null, Null, Null, Null}};
constexpr EngineDevices kSoftware{
    Make<CAPU>, {Make<CVRC6>, Make<CVRC7>, Make<CFDS>, Make<CMMC5>, Make<CN106>, Make<CFME7>}};
constexpr EngineDevices kHardware{
    Make<CAPUHW>, {Make<CVRC6HW>, Make<CVRC7HW>, Make<CFDSHW>, Make<CMMC5HW>, Make<CN106HW>, Make<CFME7HW>}};
// The MIDI engine has an expansion device for the VRC6 only.
constexpr EngineDevices kMidi{Make<CAPUMIDI>, {Make<CVRC6MIDI>, Null, Null, Null, Null, Null}};

// Indexed by SOUND_ENGINE: 0 and 1 software, 2 hardware, 3 MIDI.
constexpr std::array<EngineDevices, 4> kEngines = {kSoftware, kSoftware, kHardware, kMidi};

}  // namespace

DevicePair MakeDevices(int engine, std::uint8_t chipFlags, const DeviceContext& context) {
    const unsigned index = static_cast<unsigned>(engine);
    const EngineDevices& row = index < kEngines.size() ? kEngines[index] : kSilent;
    NsfHeader header;
    header.chipFlags = chipFlags;
    const auto chip = header.FirstChip();
    DevicePair pair;
    pair.apu = row.apu(context);
    pair.expansion = chip ? row.chips[static_cast<std::size_t>(*chip)](context) : Null(context);
    return pair;
}
