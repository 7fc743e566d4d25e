/*
 * Turns writes to the APU registers into MIDI notes sent through one output port. Write stores the
 * raw bytes in the context's register array and decodes them into periods, lengths and sweep
 * settings; only a DPCM start sounds straight away. EndFrame, meant to run once a frame, counts
 * lengths down, steps envelopes and sweeps, and from the result strikes or ends the notes of the
 * pulses, triangle and noise. The definition's slots decide which channels play and with which
 * drum, volume and thresholds.
 */
#include "midi/apu_midi.h"

#include <algorithm>

namespace {

// Frames, by value >> 3 of $4003, $4007, $400B, $400F: half the APU's
// lengths, because these counters count once a frame.
constexpr std::array<int, 32> kLengthTable = {5, 127, 10, 1, 20, 2,  40, 3,  80, 4,  30, 5,  7, 6,  13, 7,
                                              6, 8,   12, 9, 24, 10, 48, 11, 96, 12, 36, 13, 8, 14, 16, 15};
// DPCM bits per second by $4010 & 15.
constexpr std::array<int, 16> kDpcmRates = {4182, 4710,  5264,  5593,  6258,  7046,  7919,  8363,
                                            9420, 11186, 12604, 13983, 18885, 21096, 24858, 33146};
constexpr std::array<int, CAPUMIDI::kChannelCount> kMidiChannels = {0, 1, 2, midi::kDrumChannel,
                                                                    midi::kDrumChannel};
// The sweep can push a period far past 11 bits; past this it has no pitch
// left to lose, and holding it here keeps the arithmetic in range.
constexpr int kPeriodLimit = 1 << 20;

int Length(int value) {
    return kLengthTable[static_cast<std::size_t>((value >> 3) & 31)];
}

// The pulse frequency in hertz for a period (the triangle's is half of it).
int PulseHertz(int period) {
    // The constant is a hundred times the CPU clock / 16, which keeps the division in integers:
    // period 253 gives 11186078 / 254 = 44039, hence 440 Hz. A period of -1 would divide by zero,
    // so callers must rule it out first.
    return (11186078 / (period + 1)) / 100;
}

}  // namespace

CAPUMIDI::CAPUMIDI(const DeviceContext& context)
    : port_(std::make_unique<CMIDIOUT>(context.midiPorts)),
      regs_(context.apuRegisters),
      dividers_(context.state.midiDividers),
      voices_{MidiVoice(kMidiChannels[0]), MidiVoice(kMidiChannels[1]), MidiVoice(kMidiChannels[2]),
              MidiVoice(kMidiChannels[3]), MidiVoice(kMidiChannels[4])} {
    port_->OpenFirstPort();
    port_->SetSendEnabled(true);
    definition_ = std::make_unique<CMIDIDEF>(*port_, context.settingsFolder / CMIDIDEF::kFileName);
    enabled_.fill(true);
    // Reset sends through the port and applies the definition, so both must exist by now.
    Reset();
    midi::VelocityTable();
}

CAPUMIDI::~CAPUMIDI() {
    // The definition was built on a reference to the port, so it goes first.
    definition_.reset();
    port_.reset();
}

void CAPUMIDI::Reset() {
    // Notes are ended before the state is cleared. The register copies, dividers, envelope steps
    // and DPCM countdown are not touched here.
    for (int ch = 0; ch < kChannelCount; ++ch) NoteOff(ch);
    status_.fill(false);
    length_.fill(0);
    level_.fill(0);
    constantVolume_.fill(0);
    sweep_.fill(0);
    period_.fill(0);
    linear_ = 0;
    port_->ResetChannels();
    definition_->Apply();
}

void CAPUMIDI::NoteOff(int ch) {
    // The noise voice remembers a pitch used only for comparison, not the drum key that was sent,
    // so the key to release comes from the slot.
    const bool drum = ch == kNoise || ch == kDpcm;
    MidiVoice& voice = voices_[static_cast<std::size_t>(ch)];
    voice.NoteOff(*port_, drum ? definition_->Slot(ch).instrument : voice.LastNote());
}

// ---- Registers ---------------------------------------------------------------

void CAPUMIDI::Write(int address, int value) {
    if (address < 0x4000 || address > 0x4015) return;
    // Stored before the decoding below, because the period cases read both halves back through Reg
    // and need the new byte among them.
    regs_[static_cast<std::size_t>(address - 0x4000)] = static_cast<std::uint8_t>(value);
    switch (address) {
        case 0x4000:
        case 0x4004:
            constantVolume_[static_cast<std::size_t>((address - 0x4000) / 4)] =
                (value & 0x10) ? (value & 15) : 15;
            break;
        case 0x4001:
        case 0x4005:
            sweep_[static_cast<std::size_t>((address - 0x4001) / 4)] = static_cast<std::uint8_t>(value);
            break;
        case 0x4002:
        case 0x4003:
        case 0x4006:
        case 0x4007: {
            const auto ch = static_cast<std::size_t>((address - 0x4000) / 4);
            const int base = 0x4000 + static_cast<int>(ch) * 4;
            // With $4002 = 0xFD and $4003 = 0x08 the period is 253 and, from bits 3-7, the length
            // is entry 1 of the table, 127 frames. Only the high byte's write restarts length and
            // envelope.
            period_[ch] = ((Reg(base + 3) & 7) << 8) + Reg(base + 2);
            if ((address & 3) == 3) {
                length_[ch] = Length(value);
                envelopeStep_[ch] = 0;
            }
            break;
        }
        case 0x4008:
            // The register's seven-bit count divided by four, 0-31, as it runs down once a frame.
            // After UpdateTriangle has begun counting, a new value waits in the register until
            // $400B is written.
            if (!linearReloadBlocked_) linear_ = (value >> 2) & 31;
            break;
        case 0x400A:
            period_[kTriangle] = ((Reg(0x400B) & 7) << 8) + value;
            break;
        case 0x400B:
            period_[kTriangle] = ((value & 7) << 8) + Reg(0x400A);
            length_[kTriangle] = Length(value);
            linearReloadBlocked_ = false;
            linear_ = (Reg(0x4008) >> 2) & 31;
            break;
        case 0x400C:
            if (value & 0x10) constantVolume_[kNoise] = value & 15;
            break;
        case 0x400E:
            period_[3] = value & 15;
            break;
        case 0x400F:
            length_[3] = Length(value);
            envelopeStep_[kNoise] = 0;
            break;
        case 0x4010:
            dpcmIrq_ = (value & 0x80) != 0;
            break;
        case 0x4012:
        case 0x4013:
            StartDpcm();
            break;
        case 0x4015:
            for (int ch = 0; ch < kChannelCount; ++ch)
                status_[static_cast<std::size_t>(ch)] = (value >> ch) & 1;
            // A pulse switched off loses its length, so switching it on again stays silent until
            // its high period byte is written.
            for (int ch = kPulse1; ch <= kTriangle; ++ch) {
                if (!status_[static_cast<std::size_t>(ch)]) length_[static_cast<std::size_t>(ch)] = 0;
            }
            break;
        default:
            break;
    }
}

std::uint8_t CAPUMIDI::Read(int address) {
    if (address == 0x4015) {
        int result = 0;
        for (int ch = 0; ch < 4; ++ch) {
            const auto i = static_cast<std::size_t>(ch);
            if (status_[i] && length_[i] > 0) result |= 1 << ch;
        }
        if (status_[kDpcm] && dpcmActive_) result |= 0x10;
        if (dpcmIrq_) result |= 0x80;
        // Reading acknowledges the interrupt: bit 7 is reported once and then cleared.
        dpcmIrq_ = false;
        return static_cast<std::uint8_t>(result);
    }
    if (address < 0x4000 || address > 0x4015) return 0;
    // This read has a side effect: it restarts both triangle counters from the stored registers.
    if (address == 0x400B) ReloadTriangle();
    return Reg(address);
}

void CAPUMIDI::ReloadTriangle() {
    linear_ = (Reg(0x4008) >> 2) & 31;
    length_[kTriangle] = Length(Reg(0x400B));
}

void CAPUMIDI::SetChannelEnabled(int channel, bool enabled) {
    if (channel >= 0 && channel < kChannelCount) enabled_[static_cast<std::size_t>(channel)] = enabled;
}

void CAPUMIDI::SetPlaying(bool playing) {
    port_->SetSendEnabled(playing);
}

// ---- The frame -----------------------------------------------------------------

void CAPUMIDI::EndFrame() {
    UpdatePulse(kPulse1);
    UpdatePulse(kPulse2);
    UpdateTriangle();
    UpdateNoise();
    UpdateDpcm();
}

// Four envelope ticks a frame.
void CAPUMIDI::StepEnvelope(int ch, std::uint8_t control, int& divider) {
    int& step = envelopeStep_[static_cast<std::size_t>(ch)];
    // Each step lasts (control & 15) + 1 ticks. From a divider of 0, a setting of 3 gives one step
    // a frame, 0 gives four, and 15 gives one every fourth frame; the remainder carries over.
    divider -= 4;
    while (divider < 0) {
        ++step;
        divider += (control & 15) + 1;
        // With bit 5 set the decay starts again from level 15; otherwise it stays at step 15,
        // which is level 0.
        if (step > 15) step = (control & 0x20) ? 0 : 15;
    }
    level_[static_cast<std::size_t>(ch)] =
        (control & 0x10) ? (constantVolume_[static_cast<std::size_t>(ch)] & 15) : 15 - step;
}

// Two sweep ticks a frame.
void CAPUMIDI::StepSweep(int ch) {
    const auto i = static_cast<std::size_t>(ch);
    const std::uint8_t s = sweep_[i];
    if (!(s & 0x80) || (s & 7) == 0) return;
    int& divider = dividers_.sweep[i];
    int& period = period_[i];
    // From a divider of 0, a rate field of 1 raises it to 2 and the subtraction below returns it
    // to 0: one change a frame. A field of 0 settles at two changes a frame.
    while (divider <= 0) {
        const int q = period / (1 << (s & 7));
        if (!(s & 0x08)) {
            period += q;
        } else {
            // Period 400 with shift 2 falls to 300 on pulse 2 but to 299 on pulse 1. That extra 1
            // can carry a small period below zero, which UpdatePulse catches.
            period -= q + (ch == kPulse1 ? 1 : 0);
        }
        period = std::clamp(period, -kPeriodLimit, kPeriodLimit);
        divider += ((s >> 4) & 7) + 1;
    }
    divider -= 2;
}

void CAPUMIDI::UpdatePulse(int ch) {
    const auto i = static_cast<std::size_t>(ch);
    const MidiSlot& slot = definition_->Slot(ch);
    const std::uint8_t control = Reg(0x4000 + ch * 4);
    // Leaving before the count below means a muted channel's length stands still.
    if (!status_[i] || !enabled_[i] || !slot.channelEnabled) return NoteOff(ch);
    if (!(control & 0x20)) length_[i] = std::max(length_[i] - 1, 0);
    if (length_[i] <= 0) return NoteOff(ch);
    StepSweep(ch);
    StepEnvelope(ch, control, dividers_.envelope[i]);
    // Tested after the sweep, which may just have moved the period; this also keeps -1 away from
    // PulseHertz.
    if (period_[i] <= 8) return NoteOff(ch);
    voices_[i].Follow(*port_, slot, midi::NoteFromFrequency(PulseHertz(period_[i])), level_[i]);
}

void CAPUMIDI::UpdateTriangle() {
    const MidiSlot& slot = definition_->Slot(kTriangle);
    if (!status_[kTriangle] || !enabled_[kTriangle] || !slot.channelEnabled) return NoteOff(kTriangle);
    // Bit 7 set holds both counters, so the note lasts until something else stops it.
    if (!(Reg(0x4008) & 0x80)) {
        length_[kTriangle] = std::max(length_[kTriangle] - 1, 0);
        linear_ = std::max(linear_ - 1, 0);
        linearReloadBlocked_ = true;
    }
    if (linear_ <= 0 || length_[kTriangle] <= 0 || period_[kTriangle] < 8) return NoteOff(kTriangle);
    const int note = midi::NoteFromFrequency(PulseHertz(period_[kTriangle]) / 2);
    MidiVoice& voice = voices_[kTriangle];
    if (note != voice.LastNote()) {
        NoteOff(kTriangle);
        constexpr int kTriangleVelocity = 90;
        port_->Send(midi::kNoteOn + kMidiChannels[kTriangle], note, kTriangleVelocity);
        voice.Struck(note);
    }
}

void CAPUMIDI::UpdateNoise() {
    const MidiSlot& slot = definition_->Slot(kNoise);
    const std::uint8_t control = Reg(0x400C);
    if (!status_[kNoise] || !enabled_[kNoise] || !slot.channelEnabled) return NoteOff(kNoise);
    if (!(control & 0x20)) length_[3] = std::max(length_[3] - 1, 0);
    if (length_[3] <= 0) return NoteOff(kNoise);
    // The triangle has no envelope, so the noise divider follows the two pulses' at index 2.
    StepEnvelope(kNoise, control, dividers_.envelope[2]);
    const int level = level_[kNoise];
    // This note is never sent. It only serves to notice a change of period, since the drum key is
    // fixed by the slot.
    const int note = midi::NoteFromFrequency(PulseHertz(period_[3]));
    MidiVoice& voice = voices_[kNoise];
    const bool newPitch = slot.frequencyChangeEnabled && note != voice.LastNote();
    // Only a rise counts: with a relative point of 3 and a last level of 4, level 8 strikes and 7
    // does not.
    const bool newLevel = slot.levelChangeEnabled && level - voice.LastLevel() > slot.relativeDividedPoint;
    if (level > slot.absoluteDividedPoint && (newPitch || newLevel)) {
        NoteOff(kNoise);
        port_->Send(midi::kNoteOn + midi::kDrumChannel, slot.instrument, slot.volume);
        voice.Struck(note);
    }
    if (level != voice.LastLevel()) {
        if (level == 0) NoteOff(kNoise);
        // Updated even when nothing was struck, so rises are measured from frame to frame and a
        // slow swell does not strike by level.
        voice.SetLastLevel(level);
    }
}

void CAPUMIDI::StartDpcm() {
    const MidiSlot& slot = definition_->Slot(kDpcm);
    if (!slot.channelEnabled) return;
    // UpdateDpcm takes the rate off once a frame: $4013 = 15 gives 231360, which at 33146 a frame
    // runs out in the seventh.
    dpcmRemaining_ = Reg(0x4013) * 15360 + 960;
    NoteOff(kDpcm);
    port_->Send(midi::kNoteOn + midi::kDrumChannel, slot.instrument, slot.volume);
    voices_[kDpcm].Struck(slot.instrument);
    // Bit 4 of the status reads 1 while the sample's note lasts.
    dpcmActive_ = true;
}

void CAPUMIDI::UpdateDpcm() {
    const std::uint8_t control = Reg(0x4010);
    // A looping sample has no end, so its countdown is held and neither the interrupt nor the note
    // off comes.
    if (control & 0x40) return;
    // Once run out the counter stays negative, so the end repeats every frame until the next start.
    dpcmRemaining_ = std::max(dpcmRemaining_ - kDpcmRates[control & 15], -1);
    if (dpcmRemaining_ < 0) {
        if (control & 0x80) dpcmIrq_ = true;
        dpcmActive_ = false;
        NoteOff(kDpcm);
    }
}
