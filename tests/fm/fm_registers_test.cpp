/*
 * Writes single registers and checks what changes in the channels at once, what waits for a later
 * write and what must stay as it was. Most checks read operator fields straight after the write,
 * with no sample in between, so a value that is recomputed only while rendering would fail.
 * Rendered pitch and loudness confirm the effects that can be heard. The last tests cover the
 * register mirror, which accepted writes update and ignored ones must not touch.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "fm/fm_synth.h"
#include "fm_test_helpers.h"

namespace {

using namespace fmtest;

TEST(FmRegisters, FnumWriteAloneRetunesWithoutRetrigger) {
    FmSynthPtr synth = MakeSynth();
    SetUserInstrument(*synth, kPureSine);
    KeyOn(*synth, 0, {.fnum = 200, .block = 4});
    Render(*synth, 1000);
    const FmOperator& carrier = synth->channels[0].carrier;
    // Copied before the write, because the reference to the carrier shows the values after it.
    const FmEnvelope state = carrier.envState;
    const std::uint32_t envPhase = carrier.envPhase;

    // This register holds the low eight bits of the fnum. Both 200 and 100 fit in them, so the
    // ninth bit in the key register stays 0 and one write is enough.
    FmWrite(*synth, 0x10, 100);  // an octave down
    EXPECT_EQ(carrier.envState, state);
    EXPECT_EQ(carrier.envPhase, envPhase);
    EXPECT_EQ(carrier.fnum, 100);
    EXPECT_EQ(synth->channels[0].modulator.fnum, 100);
    // The divisor is 2^(19 - block), which is 2^15 for block 4.
    const double expected = 100 * kNativeRate / (1 << 15);
    EXPECT_NEAR(MeasureHz(Render(*synth, kRate), kRate), expected, 1.0);
}

TEST(FmRegisters, KeyWriteTakesTheHighFnumBitAndTheBlock) {
    FmSynthPtr synth = MakeSynth();
    FmWrite(*synth, 0x13, 0x2C);
    // 0x0B is 0000 1011 in binary: bit 0 becomes fnum bit 8, giving 0x100 + 0x2C = 0x12C, and the
    // next three bits, 101, are block 5. The key bit 0x10 stays clear.
    FmWrite(*synth, 0x23, 0x0B);  // block 5, fnum bit 8
    EXPECT_EQ(synth->channels[3].carrier.fnum, 0x12C);
    EXPECT_EQ(synth->channels[3].carrier.block, 5);
    EXPECT_EQ(synth->channels[3].modulator.block, 5);
}

TEST(FmRegisters, CarrierKeyScaleLevelWaitsForTheNextChannelWrite) {
    FmSynthPtr synth = MakeSynth();
    SetUserInstrument(*synth, kPureSine);
    // The highest fnum and block, where key scaling attenuates strongly, so a change of ksl is
    // easy to measure.
    const Note high{.fnum = 511, .block = 7};
    KeyOn(*synth, 0, high);
    const int loud = Peak(Render(*synth, 2000));

    FmWrite(*synth, 0x03, 0xC0);  // carrier ksl 3
    // Exact equality: the new ksl is stored, but the carrier keeps the attenuation worked out at
    // its last channel write.
    EXPECT_EQ(Peak(Render(*synth, 2000)), loud);

    FmWrite(*synth, 0x30, 0x00);  // the same instrument and volume again
    EXPECT_NEAR(DecibelsBelow(loud, Peak(Render(*synth, 2000))), 42, 1.5);
}

TEST(FmRegisters, UserInstrumentEditsReachOnlyChannelsOnInstrumentZero) {
    FmSynthPtr synth = MakeSynth();
    SetUserInstrument(*synth, kPureSine);
    KeyOn(*synth, 0, {.instrument = 0});
    KeyOn(*synth, 1, {.instrument = 1});
    KeyOn(*synth, 2, {.instrument = 0});
    const std::uint32_t userStep = synth->channels[0].carrier.phaseStep;
    // A copy, so later changes to channel 1 would show up against it.
    const FmOperator otherBefore = synth->channels[1].carrier;

    FmWrite(*synth, 0x01, 0x22);  // carrier multiple 1 -> 2
    // 288 and 4 are the fnum and block of the notes above, which do not name them. Channels 0 and
    // 2 must both follow the edit, while channel 1 plays another record.
    EXPECT_EQ(synth->channels[0].carrier.phaseStep, Tables()->PhaseStep(288, 4, 2));
    EXPECT_EQ(synth->channels[2].carrier.phaseStep, Tables()->PhaseStep(288, 4, 2));
    EXPECT_NE(synth->channels[0].carrier.phaseStep, userStep);
    EXPECT_EQ(synth->channels[1].carrier.phaseStep, otherBefore.phaseStep);

    FmWrite(*synth, 0x03, 0x10);  // carrier half sine
    EXPECT_EQ(synth->channels[0].carrier.wave, Tables()->halfSine.data());
    EXPECT_EQ(synth->channels[1].carrier.wave, otherBefore.wave);
    EXPECT_EQ(synth->channels[0].carrier.params, &synth->instruments[0].carrier);  // shared, not copied
}

TEST(FmRegisters, RateWritesRecomputeTheEnvelopeStepAtOnce) {
    FmSynthPtr synth = MakeSynth();
    std::array<std::uint8_t, 8> sine = kPureSine;
    sine[7] = 0x10;  // sl 1 with dr 0: stays in Decay
    SetUserInstrument(*synth, sine);
    KeyOn(*synth, 0, {});
    Render(*synth, 10);
    const FmOperator& carrier = synth->channels[0].carrier;
    ASSERT_EQ(carrier.envState, FmEnvelope::Decay);
    EXPECT_EQ(carrier.envStep, 0u);
    FmWrite(*synth, 0x05, 0xF6);  // dr 6
    // The low nibble of 0xF6 is the new decay rate. A note standing still in Decay with step 0
    // must start to fall without a new key-on.
    EXPECT_EQ(carrier.envStep, Tables()->DecayStep(6, carrier.rateKey));
}

TEST(FmRegisters, InstrumentWriteSelectsTheRecordAndTheVolume) {
    FmSynthPtr synth = MakeSynth();
    // The high nibble selects instrument 7, the low one volume 10. That is stored as 10 * 4 = 40
    // and doubled to 80 attenuation steps of 0.375 dB, which make 30 dB.
    FmWrite(*synth, 0x34, 0x7A);
    const FmChannel& channel = synth->channels[4];
    EXPECT_EQ(channel.instrument, 7);
    EXPECT_EQ(channel.modulator.params, &synth->instruments[7].modulator);
    EXPECT_EQ(channel.carrier.params, &synth->instruments[7].carrier);
    EXPECT_EQ(channel.carrier.volume, 40);
    EXPECT_EQ(channel.carrier.baseAttenuation, 80);  // fnum 0: no key scaling
}

TEST(FmRegisters, RegistersOutsideTheSixMelodyChannelsAreIgnored) {
    FmSynthPtr synth = MakeSynth();
    // The list has addresses just past the instrument registers, channels 6 and 8 of the channel
    // groups, and values beyond both ends of the map. 0xFF includes the key bit, so a write that
    // reached a real channel's key register would start a note.
    for (const int reg : {0x08, 0x0E, 0x16, 0x18, 0x26, 0x36, 0x38, 0x40, -1}) FmWrite(*synth, reg, 0xFF);
    EXPECT_TRUE(std::all_of(synth->regs.begin(), synth->regs.end(), [](std::uint8_t r) { return r == 0; }));
    for (const FmChannel& channel : synth->channels) EXPECT_EQ(channel.carrier.envState, FmEnvelope::Dormant);
}

TEST(FmRegisters, EveryWriteIsMirrored) {
    FmSynthPtr synth = MakeSynth();
    // One write for each group: instrument data, low fnum, key and block, instrument and volume.
    FmWrite(*synth, 0x02, 0x81);
    FmWrite(*synth, 0x15, 0x99);
    FmWrite(*synth, 0x25, 0x3E);
    FmWrite(*synth, 0x35, 0x4F);
    EXPECT_EQ(synth->regs[0x02], 0x81);
    EXPECT_EQ(synth->regs[0x15], 0x99);
    EXPECT_EQ(synth->regs[0x25], 0x3E);
    EXPECT_EQ(synth->regs[0x35], 0x4F);
}

}  // namespace
