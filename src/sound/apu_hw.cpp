/*
 * Plays the console's sound channels through looping sound buffers, changing their pitch and
 * volume instead of computing output samples. The constructor fills the tone and noise buffers
 * once; the DPCM buffer is decoded afresh from memory whenever a sample starts. Write stores each
 * byte in the register mirror and updates the channel's working values, and EndFrame, called once
 * a frame, steps lengths, envelopes and sweeps and sends the results to the buffers. What was last
 * sent to the pulse buffers, along with the envelope and sweep dividers, lives in the state passed
 * in through the context, so it outlasts the device.
 */
#include "sound/apu_hw.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "sound/apu_hw_tables.h"
#include "sound/apu_tables.h"
#include "sound/hw_buffers.h"
#include "sound/noise_generator.h"

namespace {

using namespace apuhw;

// A frame here is one left and right sample pair; in EndFrame and framesToEnd it is one video
// frame.
constexpr int kBytesPerFrame = 4;  // 16-bit stereo, both sides alike
constexpr std::uint8_t kConstantVolume = 0x10;
// One bit with two effects: it stops the length counter and makes the envelope start over when it
// runs out.
constexpr std::uint8_t kHaltLoop = 0x20;
constexpr std::uint8_t kSweepEnable = 0x80;
constexpr std::uint8_t kSweepNegate = 0x08;
constexpr std::uint8_t kTriangleHalt = 0x80;
constexpr std::uint8_t kDpcmLoop = 0x40;
constexpr std::uint8_t kDpcmInterrupt = 0x80;
constexpr std::uint16_t kSampleArea = 0xC000;

// The last case is duty 1 upside down: low for the first ten steps and high for the rest.
int PulseWave(int duty, std::size_t i) {
    const auto step = static_cast<int>(i % kPulseCycle);
    switch (duty) {
        case 0:
            return step < 5 ? kPulseLevel : -kPulseLevel;
        case 1:
            return step < 10 ? kPulseLevel : -kPulseLevel;
        case 2:
            return step < 20 ? kPulseLevel : -kPulseLevel;
        default:
            return step < 10 ? -kPulseLevel : kPulseLevel;
    }
}

int TriangleWave(std::size_t i) {
    const auto step = static_cast<int>(i % kTriangleCycle);
    // Up from 0 to 11, down through 0 at step 22 to -11 at step 33, then back up: step 34 gives
    // -10 and step 43 gives -1. Multiplying before dividing by 11 keeps the integer slope even.
    const int s = step <= 11 ? step : step <= 33 ? 22 - step : step - 44;
    return s * kTrianglePeak / 11;
}

std::uint32_t ClampFrequency(std::uint32_t hz) {
    return std::clamp(hz, SoundBuffer::kMinFrequency, SoundBuffer::kMaxFrequency);
}

int Length(int value) {
    // The length sits in the top five bits of the byte, so a byte gives an index of 0 to 31.
    return apu::kLengthTable[static_cast<std::size_t>(value >> 3)];
}

// As the software engine hears it: a pulse period below 8, or above 1024
// unless the sweep negates, is silent. This also keeps an upward sweep from
// growing the period without bound.
bool PeriodAudible(int period, std::uint8_t sweep) {
    // Just the negate bit is looked at, not whether the sweep is enabled: period 1500 is silent
    // with sweep 0x00 but sounds with 0x08.
    return period >= 8 && (period <= 1024 || (sweep & kSweepNegate) != 0);
}

}  // namespace

CAPUHW::CAPUHW(const DeviceContext& context)
    : registers_(context.apuRegisters),
      memory_(context.memory),
      state_(context.state.apuHw),
      maker_(context) {
    // Done here and not in Reset, so channels the user muted stay muted through a reset.
    audible_.fill(true);
    CreateBuffers(context.noiseSeed);
    // Fresh buffers are silent at their own rate: that is what they were sent,
    // whatever an earlier device sent to its own.
    for (ApuHwPulseState& sent : state_.pulse) {
        // The volume and frequency are overwritten but not the dividers beside them, so envelopes
        // and sweeps carry on from where an earlier device left them.
        sent.lastVolume = kSilent;
        sent.lastFrequency = kBufferRate;
    }
    for (Pulse& pulse : pulse_) {
        pulse.current = pulse.duty[0].get();
        StartLooping(pulse.current);
    }
    StartLooping(triangle_.buffer.get());
    for (auto& buffer : noise_.buffers) StartLooping(buffer.get());
    noise_.current = noise_.buffers[0].get();
    // The current buffers are already the first ones, so this call switches nothing and just sets
    // the working values.
    Reset();
}

void CAPUHW::CreateBuffers(std::uint32_t noiseSeed) {
    for (std::size_t p = 0; p < pulse_.size(); ++p) {
        for (int duty = 0; duty < 4; ++duty) {
            const std::string name = "pulse " + std::to_string(p + 1) + " duty " + std::to_string(duty);
            pulse_[p].duty[static_cast<std::size_t>(duty)] =
                maker_.Make(name, kPulseBufferBytes / kBytesPerFrame,
                            [duty](std::size_t i) { return PulseWave(duty, i); });
        }
    }
    triangle_.buffer = maker_.Make("triangle", kTriangleBufferBytes / kBytesPerFrame, TriangleWave);

    // Both noises draw from this one generator, long noise first, so swapping the two Make calls
    // would change what a given seed sounds like.
    NoiseGenerator random(noiseSeed);
    int held = 0;
    noise_.buffers[0] = maker_.Make("long noise", kLongNoiseBytes / kBytesPerFrame, [&](std::size_t i) {
        // Each draw is held for four samples, which relies on being asked for i in rising order. A
        // draw of 0 becomes -4096 and one of 32767 becomes 4095.
        if (i % 4 == 0) held = random.Next() * 8191 / 32767 - 4096;
        return held;
    });
    noise_.buffers[1] = maker_.Make("short noise", kShortNoiseBytes / kBytesPerFrame,
                                    [&](std::size_t) { return (random.Next() & 0x1FFF) - 4096; });
    // Starts out as silence; StartDpcm overwrites it for each sample played.
    dpcm_.buffer = maker_.Make(
        "DPCM", kDpcmBufferBytes / kBytesPerFrame, [](std::size_t) { return 0; }, BufferKind::Streaming);
}

void CAPUHW::StartLooping(SoundBuffer* buffer) {
    // While paused nothing is started here; SetPlaying starts the current buffers when play
    // resumes.
    if (buffer != nullptr && playing_) buffer->Play(true);
}

void CAPUHW::Reset() {
    // The channels stay disabled until $4015 is written. The register mirror, the mutes and the
    // dividers in the shared state are left as they are.
    enabled_.fill(false);
    for (Pulse& pulse : pulse_) {
        // The remembered duty returns to 0, so the duty-0 buffer must sound again too.
        if (pulse.current != pulse.duty[0].get()) {
            if (pulse.current != nullptr) pulse.current->Stop();
            pulse.current = pulse.duty[0].get();
            if (pulse.current != nullptr) pulse.current->SetVolume(kSilent);
            StartLooping(pulse.current);
        }
        pulse.dutyIndex = pulse.volume = pulse.period = pulse.length = 0;
        pulse.frequency = 0;
        pulse.sweep = 0;
        pulse.decibels = kSilent;
    }
    if (noise_.current != noise_.buffers[0].get()) {
        if (noise_.current != nullptr) noise_.current->Stop();
        noise_.current = noise_.buffers[0].get();
        if (noise_.current != nullptr) noise_.current->SetVolume(kSilent);
        StartLooping(noise_.current);
    }
    noise_.mode = noise_.volume = noise_.length = 0;
    noise_.frequency = 0;
    noise_.decibels = kSilent;
    triangle_.period = triangle_.length = triangle_.linear = 0;
    triangle_.frequency = 0;
    dpcm_.decibels = kSilent;
}

// ---- Registers ------------------------------------------------------------------

void CAPUHW::Write(int address, int value) {
    if (address < 0x4000 || address > 0x4015) return;
    const auto byte = static_cast<std::uint8_t>(value);
    // Stored before the switch, because several cases and the methods they call read the new byte
    // back from the mirror.
    registers_[static_cast<std::size_t>(address - 0x4000)] = byte;
    switch (address) {
        case 0x4000:
        case 0x4004:
            WritePulseControl(address == 0x4000 ? 0 : 1, byte);
            break;
        case 0x4001:
        case 0x4005:
            pulse_[address == 0x4001 ? 0 : 1].sweep = byte;
            break;
        case 0x4002:
        case 0x4003:
        case 0x4006:
        case 0x4007: {
            const int base = address < 0x4004 ? 0x4000 : 0x4004;
            Pulse& pulse = pulse_[base == 0x4000 ? 0 : 1];
            // Put together from both mirrored registers, so either half may be written first: 1 in
            // the high register and 0x40 in the low one give 320. This also discards whatever a
            // sweep had done to the period.
            pulse.period = (Reg(base + 3) & 7) * 256 + Reg(base + 2);
            // Only the high register, $4003 or $4007, starts a new note; a write to the low one
            // changes the pitch and leaves length and envelope running.
            if ((address & 3) == 3) {
                pulse.length = Length(byte);
                pulse.decay = 0;
            }
            break;
        }
        case 0x4008:
            // Once EndTriangleFrame has begun counting, a new value waits in the mirror until
            // $400B is written. The counter drops by one a frame, hence the division by 4: 0x7F
            // gives 31 frames, and anything below 4 gives none.
            if (!triangle_.counting) triangle_.linear = (byte >> 2) & 0x1F;
            break;
        case 0x400A:
        case 0x400B:
            triangle_.period = (Reg(0x400B) & 7) * 256 + Reg(0x400A);
            triangle_.frequency = TriangleFrequency(triangle_.period);
            if (address == 0x400B) {
                triangle_.length = Length(byte);
                triangle_.counting = false;
                triangle_.linear = (Reg(0x4008) >> 2) & 0x1F;
            }
            break;
        case 0x400C:
            // Without the constant volume bit the low four bits are the envelope's speed, which
            // EndNoiseFrame takes from the mirror.
            if ((byte & kConstantVolume) != 0) noise_.volume = byte & 0x0F;
            break;
        case 0x400E:
            WriteNoiseMode(byte);
            break;
        case 0x400F:
            noise_.length = Length(byte);
            noise_.decay = 0;
            break;
        case 0x4010:
            dpcm_.interrupt = (byte & kDpcmInterrupt) != 0;
            dpcm_.rate = static_cast<std::uint32_t>(kDpcmRateTable[byte & 0x0F]);
            if (dpcm_.buffer) dpcm_.buffer->SetFrequency(dpcm_.rate);
            break;
        case 0x4012:
        case 0x4013:
            StartDpcm();
            break;
        case 0x4015: {
            for (std::size_t channel = 0; channel < enabled_.size(); ++channel) {
                enabled_[channel] = ((byte >> channel) & 1) != 0;
            }
            // With the length gone, setting the bit again does not bring the old note back; it
            // takes a new length write.
            if (!enabled_[kPulse1]) pulse_[0].length = 0;
            if (!enabled_[kPulse2]) pulse_[1].length = 0;
            if (!enabled_[kTriangle]) triangle_.length = 0;
            if (!enabled_[kNoise]) noise_.length = 0;
            // As on the console: clearing bit 4 ends the sample, setting it
            // restarts a sample that has finished.
            if (!enabled_[kDpcm]) {
                StopDpcm();
            } else if (!dpcm_.playing) {
                StartDpcm();
            }
            break;
        }
        default:
            break;  // $4009, $400D, $4011, $4014: the mirror only
    }
}

void CAPUHW::WritePulseControl(std::size_t index, int value) {
    Pulse& pulse = pulse_[index];
    // The 15 is a placeholder while the envelope is in charge: EndPulseFrame then works out the
    // volume from the decay.
    pulse.volume = (value & kConstantVolume) != 0 ? value & 0x0F : 15;
    const int duty = value >> 6;
    // Games may rewrite this register often; an unchanged duty must not stop and restart the
    // buffer.
    if (duty == pulse.dutyIndex) return;
    if (pulse.current != nullptr) pulse.current->Stop();
    pulse.current = pulse.duty[static_cast<std::size_t>(duty)].get();
    pulse.frequency = PulseFrequency(pulse.period);
    if (pulse.current != nullptr) {
        // Clamped as in EndFrame, so what is remembered as sent is what the buffer plays.
        ApuHwPulseState& sent = state_.pulse[index];
        // EndPulseFrame skips values equal to the remembered ones, so these must describe the new
        // buffer. If they still described the old one, the new buffer could keep a wrong pitch or
        // volume.
        sent.lastFrequency = ClampFrequency(pulse.frequency);
        sent.lastVolume = pulse.decibels;
        pulse.current->SetFrequency(sent.lastFrequency);
        StartLooping(pulse.current);
        pulse.current->SetVolume(sent.lastVolume);
    }
    pulse.dutyIndex = duty;
}

void CAPUHW::WriteNoiseMode(int value) {
    const int mode = value >> 7;
    if (mode != noise_.mode) {
        if (noise_.current != nullptr) noise_.current->Stop();
        noise_.current = noise_.buffers[static_cast<std::size_t>(mode)].get();
        if (noise_.current != nullptr) {
            StartLooping(noise_.current);
            noise_.current->SetVolume(noise_.decibels);
            noise_.current->SetFrequency(noise_.frequency);
        }
        noise_.mode = mode;
    }
    // Not sent from here: EndNoiseFrame clamps it and passes it to the buffer.
    noise_.frequency = static_cast<std::uint32_t>(kNoiseTable[Reg(0x400E) & 0x0F] * kNoiseRateFactor);
}

void CAPUHW::StartDpcm() {
    const int length = Reg(0x4013);
    const int control = Reg(0x4010);
    // A length of 0 must not get past this point, since the byte count below is used as a divisor.
    if (length == 0 || !audible_[kDpcm] || control == 0 || !dpcm_.buffer) return;
    SoundBuffer& buffer = *dpcm_.buffer;
    buffer.Stop();
    buffer.SetCurrentPosition(0);
    LockedRegion region;
    if (!buffer.Lock(0, buffer.Bytes(), region)) return;
    // Clears what an earlier, longer sample left, so that a short one is followed by silence.
    std::memset(region.first, 0, region.firstBytes);
    auto* out = static_cast<std::int16_t*>(region.first);
    const std::size_t frames = region.firstBytes / kBytesPerFrame;
    const bool looping = (control & kDpcmLoop) != 0;
    const auto start = static_cast<std::uint16_t>(kSampleArea + Reg(0x4012) * 64);
    const int bytes = length * 16;
    // The buffer loops as a whole, so a looping sample is decoded over and
    // over until it is full: it then repeats at its own length.
    const int decoded = looping ? static_cast<int>(frames / 8) : bytes;
    int level = 0;
    std::size_t frame = 0;
    for (int i = 0; i < decoded; ++i) {
        // A sample running past $FFFF wraps to $8000, as the console's fetches do.
        const int offset = start + i % bytes;
        // One subtraction is enough: the highest start is 0xFFC0 and the longest sample 4080
        // bytes, so the largest offset, 0x10FAF, becomes 0x8FAF.
        const std::uint8_t byte =
            memory_.Fetch(static_cast<std::uint16_t>(offset > 0xFFFF ? offset - 0x8000 : offset));
        for (int bit = 0; bit < 8; ++bit) {
            // Bits play lowest first, a 1 moving the level up and a 0 down. The level begins at 0
            // for each start, as $4011 is not used.
            level += ((byte >> bit) & 1) != 0 ? kDpcmStep : -kDpcmStep;
            level = std::clamp(level, -kDpcmLimit, kDpcmLimit);
            out[2 * frame] = static_cast<std::int16_t>(level);
            out[2 * frame + 1] = static_cast<std::int16_t>(level);
            ++frame;
        }
    }
    buffer.Unlock(region);
    if (playing_) buffer.Play((control & kDpcmLoop) != 0);
    dpcm_.decibels = 0;
    dpcm_.rate = static_cast<std::uint32_t>(kDpcmRateTable[control & 0x0F]);
    buffer.SetFrequency(dpcm_.rate);
    buffer.SetVolume(dpcm_.decibels);
    // A length unit is 16 bytes or 128 bits, and 128 times 60 frames a second is 7680. Length 50
    // at 8000 Hz lasts 48 frames; fractions are dropped.
    dpcm_.framesToEnd = length * 7680 / static_cast<int>(dpcm_.rate);
    dpcm_.playing = true;
}

void CAPUHW::StopDpcm() {
    if (dpcm_.buffer) dpcm_.buffer->Stop();
    dpcm_.playing = false;
}

std::uint8_t CAPUHW::Read(int address) {
    if (address == 0x4015) {
        std::uint8_t status = 0;
        if (enabled_[kPulse1] && pulse_[0].length > 0) status |= 0x01;
        if (enabled_[kPulse2] && pulse_[1].length > 0) status |= 0x02;
        if (enabled_[kTriangle] && triangle_.length > 0) status |= 0x04;
        if (enabled_[kNoise] && noise_.length > 0) status |= 0x08;
        if (enabled_[kDpcm] && dpcm_.playing) status |= 0x10;
        if (dpcm_.interrupt) status |= 0x80;
        // The interrupt flag is reported once: reading $4015 clears it.
        dpcm_.interrupt = false;
        return status;
    }
    if (address < 0x4000 || address > 0x4015) return 0;
    if (address == 0x400B) {
        // Reading this address has a side effect: it reloads both triangle counters from the
        // mirror.
        triangle_.linear = (Reg(0x4008) >> 2) & 0x1F;
        triangle_.length = Length(Reg(0x400B));
    }
    return Reg(address);
}

void CAPUHW::SetChannelEnabled(int channel, bool enabled) {
    // Takes effect at the next EndFrame, which does the silencing; muting the DPCM also keeps new
    // samples from starting. Other channel numbers are ignored.
    if (channel >= 0 && channel < kChannelCount) audible_[static_cast<std::size_t>(channel)] = enabled;
}

void CAPUHW::SetPlaying(bool playing) {
    // Kept for later starts as well: buffers switched or samples begun while paused stay stopped
    // until this is called with true.
    playing_ = playing;
    std::array<SoundBuffer*, 4> tones = {pulse_[0].current, pulse_[1].current, triangle_.buffer.get(),
                                         noise_.current};
    for (SoundBuffer* buffer : tones) {
        if (buffer == nullptr) continue;
        if (playing) {
            buffer->Play(true);
        } else {
            buffer->Stop();
        }
    }
    if (!dpcm_.buffer) return;
    // Only a sample still sounding resumes, and loops only if it was asked to.
    if (!playing) {
        dpcm_.buffer->Stop();
    } else if (dpcm_.playing) {
        dpcm_.buffer->Play((Reg(0x4010) & kDpcmLoop) != 0);
    }
}

// Null for an unknown channel, and also where the channel has no buffer.
const SoundBuffer* CAPUHW::CurrentBuffer(int channel) const {
    switch (channel) {
        case kPulse1:
            return pulse_[0].current;
        case kPulse2:
            return pulse_[1].current;
        case kTriangle:
            return triangle_.buffer.get();
        case kNoise:
            return noise_.current;
        case kDpcm:
            return dpcm_.buffer.get();
        default:
            return nullptr;
    }
}

// ---- Frames ---------------------------------------------------------------------

void CAPUHW::EndFrame() {
    EndPulseFrame(0);
    EndPulseFrame(1);
    EndTriangleFrame();
    EndNoiseFrame();
    EndDpcmFrame();
}

void CAPUHW::StepEnvelope(int& divider, int& decay, std::uint8_t control) {
    // Four envelope clocks pass per frame, and a decay step costs the low four bits plus one. With
    // 15 that is 16 clocks, so one step every four frames; with 0 it is four steps in a single
    // frame.
    divider -= 4;
    while (divider < 0) {
        ++decay;
        divider += (control & 0x0F) + 1;
        // Past 15 the decay starts again from 0 when looping, and otherwise stays at 15, which is
        // silence.
        if (decay > 15) decay = (control & kHaltLoop) != 0 ? 0 : 15;
    }
}

void CAPUHW::EndPulseFrame(int index) {
    Pulse& pulse = pulse_[static_cast<std::size_t>(index)];
    ApuHwPulseState& sent = state_.pulse[static_cast<std::size_t>(index)];
    const std::uint8_t control = Reg(index == 0 ? 0x4000 : 0x4004);
    const bool sounding = Audible(index == 0 ? kPulse1 : kPulse2) && PeriodAudible(pulse.period, pulse.sweep);
    // Counted before the test below, so a length of 1 is already silent in this frame. A muted
    // channel or one with an inaudible period keeps its length.
    if (sounding && (control & kHaltLoop) == 0 && pulse.length > 0) --pulse.length;
    if (!sounding || pulse.length <= 0) {
        pulse.decibels = kSilent;
        if (pulse.current != nullptr) pulse.current->SetVolume(kSilent);
        sent.lastVolume = kSilent;
        // Leaving here means the envelope and sweep stand still while the pulse is silent.
        return;
    }
    const int shift = pulse.sweep & 7;
    if ((pulse.sweep & kSweepEnable) != 0 && shift != 0) {
        // Two sweep clocks pass per frame and a step costs the rate field plus one. With rate 3
        // the divider goes 0, 4, 2, 0, a step every second frame; with rate 0 it settles at two
        // steps a frame.
        while (sent.sweepDivider < 1) {
            const int delta = pulse.period >> shift;
            pulse.period += (pulse.sweep & kSweepNegate) != 0 ? -delta : delta;
            sent.sweepDivider += ((pulse.sweep >> 4) & 7) + 1;
        }
        sent.sweepDivider -= 2;
    }
    StepEnvelope(sent.envelopeDivider, pulse.decay, control);
    // The decay counts up from 0, so it is taken from 15 to get a falling volume.
    pulse.decibels = Decibels((control & kConstantVolume) != 0 ? pulse.volume : 15 - pulse.decay);
    if (pulse.period != 0) pulse.frequency = PulseFrequency(pulse.period);
    if (pulse.period < 1) pulse.decibels = kSilent;
    pulse.frequency = ClampFrequency(pulse.frequency);
    if (pulse.current == nullptr) return;
    // The buffer is called only when a value has changed, which works as long as every change to
    // it is also noted in the sent state.
    if (pulse.decibels != sent.lastVolume) {
        pulse.current->SetVolume(pulse.decibels);
        sent.lastVolume = pulse.decibels;
    }
    if (pulse.frequency != sent.lastFrequency) {
        pulse.current->SetFrequency(pulse.frequency);
        sent.lastFrequency = pulse.frequency;
    }
}

void CAPUHW::EndTriangleFrame() {
    if (!triangle_.buffer) return;
    if (!Audible(kTriangle)) {
        triangle_.buffer->SetVolume(kSilent);
        return;
    }
    // With the halt bit set neither counter moves, so the note holds.
    if ((Reg(0x4008) & kTriangleHalt) == 0) {
        triangle_.linear = std::max(triangle_.linear - 1, 0);
        triangle_.length = std::max(triangle_.length - 1, 0);
        triangle_.counting = true;
    }
    const bool sounding = triangle_.linear > 0 && triangle_.length > 0;
    // The triangle has no volume control: it is either at full level or silent, and both counters
    // must be above zero for it to sound.
    triangle_.buffer->SetVolume(sounding ? 0 : kSilent);
    triangle_.buffer->SetFrequency(triangle_.frequency);
}

void CAPUHW::EndNoiseFrame() {
    if (noise_.current == nullptr) return;
    if (!Audible(kNoise)) {
        noise_.current->SetVolume(kSilent);
        return;
    }
    const std::uint8_t control = Reg(0x400C);
    // Unlike a pulse's, this envelope keeps running after the length has run out; the length test
    // below silences the result.
    StepEnvelope(state_.noiseEnvelopeDivider, noise_.decay, control);
    noise_.decibels = Decibels((control & kConstantVolume) != 0 ? noise_.volume : 15 - noise_.decay);
    if ((control & kHaltLoop) == 0) noise_.length = std::max(noise_.length - 1, 0);
    if (noise_.length < 1) noise_.decibels = kSilent;
    noise_.current->SetVolume(noise_.decibels);
    noise_.current->SetFrequency(ClampFrequency(noise_.frequency));
}

void CAPUHW::EndDpcmFrame() {
    const std::uint8_t control = Reg(0x4010);
    // The countdown moves only for a playing sample that does not loop. The buffer is not stopped
    // at zero, so any remainder lost in rounding framesToEnd still plays out, followed by the
    // cleared part.
    if (dpcm_.playing && (control & kDpcmLoop) == 0 && --dpcm_.framesToEnd <= 0) {
        if ((control & kDpcmInterrupt) != 0) dpcm_.interrupt = true;
        dpcm_.playing = false;
    }
    if (!dpcm_.buffer) return;
    dpcm_.buffer->SetFrequency(dpcm_.rate);
    // The mute box and $4015 silence a sample that is still looping.
    dpcm_.buffer->SetVolume(Audible(kDpcm) ? dpcm_.decibels : kSilent);
}
