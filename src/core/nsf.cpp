/*
 * Plays an NSF file by running its 6502 code against a memory image and two sound devices, A for
 * the APU and B for the expansion chip. Load fills the memory, builds the devices, writes a small
 * driver stub and starts a song, which runs the file's INIT routine. Each RunFrame then waits for
 * its time, streams sound and runs the PLAY routine. The CPU reaches the devices through BusWrite
 * and BusRead, while the output draws samples through NextMixedSamples. A change of engine,
 * quality or buffers replaces both devices, so pointers to them must not be kept.
 */
#include "core/nsf.h"

#include <algorithm>
#include <ctime>
#include <system_error>

#include "base/clock.h"
#include "base/log.h"
#include "core/nsf_file.h"
#include "cpu/c6502.h"
#include "output/dsound.h"

namespace {
constexpr std::size_t kBankSize = 0x1000;

constexpr const char* kOpenFailed = "NSFファイルのオープンに失敗しました";
constexpr const char* kNotNsf = "NSFファイルではありません";
constexpr const char* kStreamFailed = "出力ストリームを作れません: ";
constexpr const char* kMalformed = "NSFファイルを読めません: ";
constexpr const char* kMetadataIgnored = "NSF2のメタデータを読めないので無視します: ";
constexpr const char* kUnsupportedFeatures =
    "このNSF2の機能には対応していません (普通のNSFとして演奏します): ";

std::string Joined(const std::vector<std::string>& names) {
    std::string out;
    for (const std::string& name : names) out += (out.empty() ? "" : ", ") + name;
    return out;
}

void ChangeDirectory(const std::string& folder) {
    if (!folder.empty()) {
        std::error_code ignored;
        std::filesystem::current_path(folder, ignored);
    }
}
}  // namespace

CNSF::CNSF(PlayerServices services)
    : clock_(services.clock),
      log_(services.log),
      makeDevices_(std::move(services.makeDevices)),
      ownsSettings_(services.ownsSettings),
      sound_(services.sound),
      midiPorts_(services.midiPorts),
      notice_(services.log),
      ini_(services.settingsFolder / "sorvel.ini"),
      memory_(std::make_unique<MemoryImage>()) {
    cpu_ = std::make_unique<C6502>(*this, *memory_);
    // Read before the stream is made, which takes its block size and sampling rate from here.
    settings_ = ReadPlayerSettings(ini_, log_);
    if (ownsSettings_) ChangeDirectory(settings_.currentPath);
    channelEnabled_.fill(true);
    stream_ = std::make_unique<StreamOutput>(sound_, settings_.blockSize, settings_.samplingRate);
    // Not fatal: NextMixedSamples does not need the stream, so samples can still be drawn
    // directly.
    if (!stream_->Error().empty()) log_.Write(kStreamFailed + stream_->Error() + "\n");
    SetPlaying(false);
    SetPlaying(true);
    if (ownsSettings_) ChangeDirectory(settings_.currentPath);
}

CNSF::~CNSF() {
    // Only the owner of the settings writes them back; other players leave the file and the
    // working directory alone.
    if (ownsSettings_) {
        std::error_code ec;
        const auto cwd = std::filesystem::current_path(ec);
        if (!ec) settings_.currentPath = cwd.string().substr(0, 255);
        WritePlayerSettings(ini_, settings_);
    }
    // Torn down by hand while the memory, registers and notice that MakeContext lent to the
    // devices still exist.
    stream_.reset();
    deviceB_.reset();
    deviceA_.reset();
}

// ---- Loading and songs ------------------------------------------------------

bool CNSF::Load(const std::string& path) {
    std::string why;
    const auto bytes = ReadNsfFileBytes(path, &why);
    if (!bytes) {
        log_.Write(kOpenFailed);
        log_.Write(": '" + path + "': " + why + "\n");
        loadError_ = why;
        loadFailure_ = LoadFailure::Unreadable;
        // An unreadable file unloads the player. Bytes that LoadBytes turns down leave the song
        // loaded before in place.
        loaded_ = false;
        return false;
    }
    return LoadBytes(*bytes, path);
}

bool CNSF::LoadBytes(std::span<const std::uint8_t> bytes, const std::string& path) {
    NsfReadResult read = ReadNsfFile(bytes);
    if (!read.file) {
        if (read.error == NsfReadResult::Error::Malformed) {
            log_.Write(kMalformed + read.reason + "\n");
            loadError_ = read.reason;
            loadFailure_ = LoadFailure::Malformed;
        } else {
            log_.Write(kNotNsf);
            loadError_ = "not an NSF file";
            loadFailure_ = LoadFailure::NotNsf;
        }
        return false;
    }
    loadError_.clear();
    loadFailure_ = LoadFailure::None;
    NsfFile& file = *read.file;
    if (!file.metadataProblem.empty()) log_.Write(kMetadataIgnored + file.metadataProblem + "\n");
    if (const auto features = file.metadata.UnsupportedFeatures(); !features.empty()) {
        log_.Write(kUnsupportedFeatures + Joined(features) + "\n");
    }
    const std::span<const std::uint8_t> data = file.data;

    header_ = file.header;
    metadata_ = std::move(file.metadata);
    banked_ = file.banked;
    // A banked file's data keeps its place within a 4 KB page: a load address of $8123 puts the
    // first byte at 0x123 of bank 0.
    const std::size_t offset = banked_ ? (header_.loadAddress & 0x0FFFu) : 0;
    // Long enough for each copy in InstallBank: a bank below bankCount_ ends within load address
    // plus data, and bank 0, the fallback, has at least 4 KB.
    const std::size_t storeSize = std::max<std::size_t>(header_.loadAddress + data.size(), kBankSize);
    dataStore_.assign(storeSize, 0);
    std::copy(data.begin(), data.end(), dataStore_.begin() + static_cast<std::ptrdiff_t>(offset));
    // Counts the load address too: 0x8000 bytes at $8000 give 0x10000 >> 12 = 16 banks, the upper
    // eight of them zeros.
    bankCount_ = (header_.loadAddress + data.size()) >> 12;

    if (banked_) {
        InstallInitialBanks();
    } else {
        // The image ends at $FFFF: whatever would lie past it is cut off.
        const std::size_t room = MemoryImage::kSize - header_.loadAddress;
        // With a load address of $C000 there is room for 0x4000 bytes, so 0x5000 bytes of data
        // lose their last 0x1000.
        std::copy_n(data.begin(), std::min(data.size(), room), memory_->data() + header_.loadAddress);
    }
    path_ = path;

    // Needs the new header for its chip flags, and has to come before StartSong, whose reset and
    // INIT code write to the devices.
    CreateDevices(settings_.engine);
    WriteDriverStub();
    // StartSong does nothing while this is false.
    loaded_ = true;
    StartSong(header_.firstSong);
    return true;
}

// Returns the song really started, counted from 1, or 0 with nothing loaded. Numbers out of range
// are clamped: with 10 songs, 0 starts song 1 and 12 starts song 10.
int CNSF::StartSong(int number) {
    if (!loaded_) return 0;
    // Cleared before the banks go in, because an FDS file has two of them in this range.
    memory_->Clear(0x6000, 0x7FFF);
    currentSong_ = std::max(number - 1, 0);
    currentSong_ = std::min(currentSong_, header_.songCount - 1);
    // The song before may have switched banks, so the header's own are put back.
    if (banked_) InstallInitialBanks();
    ResetMachine();

    CpuRegisters regs;
    // By the NSF convention INIT finds the song, counted from 0, in A and the region in X, 1 for
    // PAL.
    regs.a = static_cast<std::uint8_t>(currentSong_);
    regs.x = header_.palFlags & 1;
    regs.y = 0;
    regs.p = 0;
    regs.s = 0xFF;
    regs.pc = kInitEntry;
    cpu_->SetRegisters(regs);
    // INIT gets two rounds of cycles. If it returns early, the stub jumps to its idle loop and the
    // rest passes there.
    cpu_->Execute(kInitCycles);
    cpu_->Execute(kInitCycles);

    cpu_->GetRegisters(regs);
    // Only A and the program counter change; the stack pointer and the other registers stay as
    // INIT left them.
    regs.a = 0;
    regs.pc = kPlayEntry;
    cpu_->SetRegisters(regs);

    // This also ends a pause: playing_ is true afterwards, whatever it was.
    SetPlaying(false);
    SetPlaying(true);
    // 0 is what SetVolume works out for level 255, so each song starts at full level whatever was
    // set before.
    stream_->SetVolume(0);
    return currentSong_ + 1;
}

// Banks are copied into memory, not mapped. A number past the last bank gives bank 0.
void CNSF::InstallBank(std::uint8_t bank, std::uint16_t address) {
    const std::size_t source = (bank < bankCount_ ? bank : 0u) * kBankSize;
    std::copy_n(dataStore_.begin() + static_cast<std::ptrdiff_t>(source), kBankSize,
                memory_->data() + address);
}

void CNSF::InstallInitialBanks() {
    for (std::size_t page = 0; page < 8; ++page) {
        InstallBank(header_.bankInit[page], static_cast<std::uint16_t>(0x8000 + page * kBankSize));
    }
    // An FDS file uses the last two entries twice: at $E000 and $F000 like the others, and again
    // at $6000 and $7000.
    if (header_.chipFlags & NsfHeader::kFdsBit) {
        InstallBank(header_.bankInit[6], 0x6000);
        InstallBank(header_.bankInit[7], 0x7000);
    }
}

// Offset 0 is the idle loop, offset 3 calls INIT and offset 9 calls PLAY; the entry constants must
// match this layout. Addresses go low byte first, so $8123 is stored as 0x23, 0x81.
void CNSF::WriteDriverStub() {
    const auto lo = [](std::uint16_t w) { return static_cast<std::uint8_t>(w & 0xFF); };
    const auto hi = [](std::uint16_t w) { return static_cast<std::uint8_t>(w >> 8); };
    const std::array<std::uint8_t, 15> stub = {
        0x4C,
        0x00,
        0x41,  // JMP $4100 (idle)
        0x20,
        lo(header_.initAddress),
        hi(header_.initAddress),  // JSR INIT
        0x4C,
        0x00,
        0x41,  // JMP $4100
        0x20,
        lo(header_.playAddress),
        hi(header_.playAddress),  // JSR PLAY
        0x4C,
        0x00,
        0x41,  // JMP $4100
    };
    // Goes straight into memory, since BusWrite stores nothing at these addresses.
    std::copy(stub.begin(), stub.end(), memory_->data() + kStubAddress);
}

// ---- The frame cycle ---------------------------------------------------------

void CNSF::RunFrame() {
    if (!loaded_) return;
    PaceFrame();
    StreamBlock();
    RunEmulationFrame();
}

void CNSF::RunEmulationFrame() {
    // The CPU already stands at the PLAY entry, put there by StartSong or by the frame before.
    for (int slice = 0; slice < kSlicesPerFrame; ++slice) cpu_->Execute(kCyclesPerSlice);
    CpuRegisters regs;
    cpu_->GetRegisters(regs);
    regs.a = 0;
    // Set for the next frame, whether or not PLAY has returned by now.
    regs.pc = kPlayEntry;
    cpu_->SetRegisters(regs);
    deviceA_->EndFrame();
    deviceB_->EndFrame();
}

std::int16_t CNSF::NextMixedSample() {
    if (clean_) {
        std::int16_t sample = 0;
        NextMixedSamples(&sample, 1);
        return sample;
    }
    const int sum = deviceA_->NextSample() + deviceB_->NextSample();
    // Added as int and then clamped, so 30000 + 10000 gives 32767 and does not wrap to a negative
    // sample.
    return static_cast<std::int16_t>(std::clamp(sum, -32768, 32767));
}

void CNSF::NextMixedSamples(std::int16_t* out, std::size_t count) {
    if (clean_) {
        clean_->Mix(*deviceA_, *deviceB_, out, count);
        return;
    }
    constexpr std::size_t kMostAtOnce = 1 << 20;  // keeps the count an int
    while (count > 0) {
        const std::size_t n = std::min(count, kMostAtOnce);
        // Device A fills the buffer and device B adds to it, so this order must stay.
        deviceA_->NextSamples(out, static_cast<int>(n));
        deviceB_->MixInto(out, static_cast<int>(n));
        out += n;
        count -= n;
    }
}

void CNSF::SetMetering(bool on) {
    const bool wasOff = !metering_;
    // Set before the loop below, because TakeLevel returns 0 without asking the devices while this
    // is false.
    metering_ = on;
    if (on && wasOff) {
        // Whatever a device still holds from the time without meters is not news.
        for (int channel = 0; channel < kChannelCount; ++channel) TakeLevel(channel);
    }
    if (deviceA_) deviceA_->SetMetering(on);
    if (deviceB_) deviceB_->SetMetering(on);
}

void CNSF::EndDeviceBlocks() {
    deviceA_->EndBlock();
    deviceB_->EndBlock();
}

void CNSF::PaceFrame() {
    const int speed = fastPlay_ ? 4 : 1;
    if (++frameCounter_ >= 60) {
        frameCounter_ = 0;
        baseTime_ = clock_.NowMs();
    }
    // Counted from the start of the period, so rounding does not add up: with the counter at 5,
    // the frame is due after 6 * 1000 / 60 = 100 ms, or 25 ms in fast play.
    const std::uint32_t due =
        baseTime_ + static_cast<std::uint32_t>(((frameCounter_ + 1) * 1000 / 60) / speed);
    // Read as a signed difference, so it stays right when the millisecond count wraps past 32
    // bits.
    const auto wait = static_cast<std::int32_t>(due - clock_.NowMs());
    // Up to 20 ms late passes without a wait, and the next frames catch up.
    if (wait >= 1 && wait <= 19) {
        clock_.SleepMs(wait);
    } else if (wait < -20 || wait > 0) {
        // The next call counts this up to 60 and takes a new base time.
        frameCounter_ = 59;  // too early or too late: start a fresh period next time
    }
}

void CNSF::ResetMachine(int /*unused*/) {
    cpu_->Reset();
    if (deviceA_) {
        deviceA_->Reset();
        // Switches on the two pulse channels, triangle and noise; the sample channel stays off. It
        // has to follow the reset.
        deviceA_->Write(0x4015, 0x0F);
    }
    if (deviceB_) deviceB_->Reset();
    memory_->Clear(0x0000, 0x07FF);
}

// ---- The bus -------------------------------------------------------------------

void CNSF::BusWrite(std::uint16_t address, std::uint8_t value) {
    // One write can reach several places, so these checks are not exclusive.
    if (address >= 0x6000 && address <= 0x7FFF) (*memory_)[address] = value;
    if (address >= 0x4000 && address <= 0x4017 && deviceA_) deviceA_->Write(address, value);
    if (banked_) {
        if (address >= 0x5FF8 && address <= 0x5FFF) {
            // Each register serves one 4 KB page: writing 3 to $5FFA copies bank 3 to $A000.
            InstallBank(value, static_cast<std::uint16_t>(0x8000 + (address - 0x5FF8) * kBankSize));
        } else if (address >= 0x5FF6 && address <= 0x5FF7) {
            InstallBank(value, static_cast<std::uint16_t>(0x6000 + (address - 0x5FF6) * kBankSize));
        }
    }
    // Device B is offered each write, also those already handled above.
    if (deviceB_) deviceB_->Write(address, value);
}

std::uint8_t CNSF::BusRead(std::uint16_t address) {
    if (address >= 0x6000) return (*memory_)[address];
    if (address >= 0x4000 && address <= 0x4015 && deviceA_) return deviceA_->Read(address);
    // Takes what is left below $6000, and reads as 0 before a device exists.
    return deviceB_ ? deviceB_->Read(address) : 0;
}

// ---- Devices -------------------------------------------------------------------

DeviceContext CNSF::MakeContext() {
    DeviceContext context{*this,
                          *memory_,
                          apuRegisters_,
                          soundState_,
                          settings_.samplingRate,
                          sound_,
                          midiPorts_,
                          ini_.Path().parent_path()};
    if (offlineBuffers_ != nullptr) {
        context.buffers = offlineBuffers_;  // a render sounds the same on every run
    } else {
        context.noiseSeed = static_cast<std::uint32_t>(std::time(nullptr));
    }
    // The notice belongs to the player and outlives the devices, so a message is not repeated by a
    // new pair.
    context.report = &notice_;
    return context;
}

void CNSF::MoveDevicesTo(BufferMaker* buffers) {
    // Null goes back to live sound: MakeContext then leaves the buffers alone and seeds the noise
    // from the time.
    offlineBuffers_ = buffers;
    RebuildDevices(settings_.engine);
}

void CNSF::RebuildDevices(int engine) {
    CreateDevices(engine);
    // The same song goes on: every mute box, not only the first six, still holds.
    for (int channel = 6; channel < kChannelCount; ++channel) {
        SetChannelEnabled(channel, channelEnabled_[static_cast<std::size_t>(channel)]);
    }
}

void CNSF::CreateDevices(int engine) {
    // The old pair is gone before the new one is made, so the two never exist together.
    deviceA_.reset();
    deviceB_.reset();
    settings_.engine = engine;
    clean_.reset();
    const bool software = engine == static_cast<int>(SoundEngine::Software0) ||
                          engine == static_cast<int>(SoundEngine::Software);
    // The clean mix exists for the software engine only; with hardware or MIDI the setting is kept
    // but has no effect.
    if (settings_.outputQuality == 1 && software) {
        const auto filter = settings_.outputFilter == 1 ? OutputFilterKind::kNes : OutputFilterKind::kFamicom;
        clean_ = std::make_unique<CleanOutput>(filter, settings_.samplingRate);
    }
    DeviceContext context = MakeContext();
    // The devices learn when they are made which way NextMixedSamples will draw from them, so
    // clean_ is settled first.
    context.cleanOutput = clean_ != nullptr;
    DevicePair pair = makeDevices_(engine, header_.chipFlags, context);
    deviceA_ = std::move(pair.apu);
    deviceB_ = std::move(pair.expansion);
    // New devices know nothing of the old ones' state, so metering, mutes and pause are passed on
    // again from here down.
    deviceA_->SetMetering(metering_);
    deviceB_->SetMetering(metering_);
    for (int channel = 0; channel <= 5; ++channel) {
        SetChannelEnabled(channel, channelEnabled_[static_cast<std::size_t>(channel)]);
    }
    // The same start value as in ResetMachine, needed when a song goes on without being started
    // again.
    deviceA_->Write(0x4015, 0x0F);
    // Devices that drive their own output start playing; a paused player keeps them quiet.
    if (!playing_) {
        deviceA_->SetPlaying(false);
        deviceB_->SetPlaying(false);
    }
}

void CNSF::SelectEngine(int engine) {
    if (loaded_) {
        CreateDevices(engine);
    } else {
        // Kept for the first Load, which builds the devices with it.
        settings_.engine = engine;
    }
}

void CNSF::SetOutputQuality(int quality, int filter) {
    // Anything but 1 counts as 0, so a strange value means exact output.
    settings_.outputQuality = quality == 1 ? 1 : 0;
    settings_.outputFilter = filter == 1 ? 1 : 0;
    if (loaded_) RebuildDevices(settings_.engine);
}

void CNSF::SetChannelEnabled(int channel, bool on) {
    if (channel < 0 || channel >= kChannelCount) return;
    // Remembered even without a device, so that CreateDevices can pass it on later.
    channelEnabled_[static_cast<std::size_t>(channel)] = on;
    // Channels 0 to 4 are device A's; from 5 on they are device B's, counted from 0 again, so
    // channel 7 is its channel 2.
    if (channel >= 5) {
        if (deviceB_) deviceB_->SetChannelEnabled(channel - 5, on);
    } else if (deviceA_) {
        deviceA_->SetChannelEnabled(channel, on);
    }
}

// Gives both devices the same number, without the shift by 5, and does not remember it: the next
// rebuild goes by channelEnabled_.
void CNSF::SetDeviceChannelEnabled(int channel, bool on) {
    if (deviceA_) deviceA_->SetChannelEnabled(channel, on);
    if (deviceB_) deviceB_->SetChannelEnabled(channel, on);
}

int CNSF::TakeLevel(int channel) {
    if (!metering_) return 0;
    if (deviceA_ && channel >= 0 && channel < 5) return deviceA_->TakeLevel(channel);
    if (deviceB_ && channel >= 5 && channel < kChannelCount) return deviceB_->TakeLevel(channel - 5);
    return 0;
}

// ---- Output --------------------------------------------------------------------

void CNSF::StreamBlock() {
    // A pause stops only the drawing of samples; RunEmulationFrame does not look at playing_.
    if (!playing_) return;
    const auto mix = [this](std::int16_t* out, std::size_t count) { NextMixedSamples(out, count); };
    if (stream_->FillAhead(mix)) EndDeviceBlocks();
}

void CNSF::SetVolume(int level) {
    level = std::clamp(level, 0, 255);
    // Maps the level in a straight line: 255 gives 0, 128 gives -1992 and 0 gives -4000.
    stream_->SetVolume((level * 4000 - 1020000) / 255);
}

void CNSF::SetPlaying(bool on) {
    stream_->SetPlaying(on);
    if (deviceA_) deviceA_->SetPlaying(on);
    if (deviceB_) deviceB_->SetPlaying(on);
    // Remembered so that CreateDevices can keep new devices quiet during a pause.
    playing_ = on;
}
