/*
 * Keys notes on and off through register writes and checks the envelope of an operator: its state,
 * how long it stays there and how loud the result is. Durations are counted in samples and
 * compared with a phase distance divided by a step from the shared tables; loudness is checked on
 * rendered waves in decibels. Rendering and counting both advance the same synth, so the order of
 * these calls is part of each expected number. Operators are mostly held by reference to see the
 * live state, and copied where an earlier state is needed for comparison.
 */
#include "fm/fm_envelope.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "fm_test_helpers.h"

namespace {

using namespace fmtest;

// Phase distance of a full attack, and of a fall from full level to silence. One attenuation step
// of 0.375 dB is 32768 phase units, so the range holds 4194304 / 32768 = 128 steps, or 48 dB.
constexpr std::uint32_t kEnd = 1u << 22;

// Samples until the operator leaves `state`, at most `limit`.
int SamplesIn(FmSynth& synth, const FmOperator& op, FmEnvelope state, int limit) {
    // The state is tested before each sample, so the sample that causes the change is counted too.
    // The operator must live inside this synth, or its state would never move. A result equal to
    // the limit does not prove that the state ended, and an operator already in another state
    // gives 0.
    int count = 0;
    while (op.envState == state && count < limit) {
        FmNextSample(synth);
        ++count;
    }
    return count;
}

// Rounds up because a last, partial step still takes a whole sample: 10 units at 4 per sample give
// (10 + 3) / 4 = 3. The divisor must not be zero, so this cannot be used with the step of a rate
// that stands still.
int CeilDiv(std::uint32_t a, std::uint32_t b) {
    return static_cast<int>((a + b - 1) / b);
}

// Instrument 1 at fnum 288, block 4: carrier ar 9, dr 0, sl 15, rr 8,
// sustained, rate key 2; the modulator decays to sustain level 4 and holds.
class InstrumentOneNote : public testing::Test {
protected:
    void SetUp() override { KeyOn(*synth, 0, {.instrument = 1, .fnum = 288, .block = 4}); }
    // Must stay declared above the two references, which bind to operators inside this record;
    // members are initialized in declaration order. SetUp runs after that, so the key-on finds a
    // finished synth.
    FmSynthPtr synth = MakeSynth();
    const FmOperator& carrier = synth->channels[0].carrier;
    const FmOperator& modulator = synth->channels[0].modulator;
};

TEST_F(InstrumentOneNote, AttackTakesTheStepsOfItsRate) {
    EXPECT_EQ(carrier.envState, FmEnvelope::Attack);
    EXPECT_EQ(SamplesIn(*synth, carrier, FmEnvelope::Attack, 1000),
              CeilDiv(kEnd, Tables()->AttackStep(9, 2)));
    EXPECT_EQ(carrier.envState, FmEnvelope::Decay);
    // envOut is an attenuation: 0 is full level and larger values are softer.
    EXPECT_EQ(carrier.envOut, 0);
}

TEST_F(InstrumentOneNote, HoldsFullLevelWhileTheModulatorSettles) {
    const std::vector<int> wave = Render(*synth, kRate);
    // Looks at the wave in windows of a tenth of a second, so a dip in one window cannot hide
    // behind a peak in another. The first window is skipped because it contains the attack.
    for (std::size_t from = kRate / 10; from < wave.size(); from += kRate / 10) {
        EXPECT_GE(Peak(wave, from, from + kRate / 10), 4000) << from;  // dr 0: no decay at all
    }
    EXPECT_EQ(carrier.envState, FmEnvelope::Decay);
    EXPECT_EQ(modulator.envState, FmEnvelope::Hold);
    // The phase must equal the table value exactly, so a decay step that would run past the
    // sustain level has to stop on it.
    EXPECT_EQ(modulator.envPhase, Tables()->sustainLevel[4]);
}

TEST_F(InstrumentOneNote, ReleaseFallsAtTheReleaseRateToSilence) {
    Render(*synth, kRate / 10);
    // The reference level is taken after the attack has finished and before the key-off, so the
    // falls below are measured from the full level of this same note.
    const int full = Peak(Render(*synth, 2000));
    KeyOff(*synth, 0);
    EXPECT_EQ(carrier.envState, FmEnvelope::Release);
    EXPECT_EQ(modulator.envState, FmEnvelope::Hold);  // only the carrier releases

    // The release takes its step from the decay table, with rr 8 as the row and the rate key 2 of
    // this note.
    const std::uint32_t step = Tables()->DecayStep(8, 2);
    const std::vector<int> wave = Render(*synth, 4000);
    for (const int at : {500, 1500, 2500}) {
        // Samples times step is the phase travelled, 32768 units make one level and a level is
        // 0.375 dB. For the window at 500 the middle is sample 600, so the expected fall is 600 *
        // step / 32768 * 0.375.
        const double expectedDb = (at + 100.0) * step / 32768 * 0.375;  // mid-window
        EXPECT_NEAR(DecibelsBelow(full, Peak(wave, at, at + 200)), expectedDb, 1.5) << at;
    }
    // The 4000 samples rendered above already belong to the release, so only the remainder of the
    // whole fall is left to count.
    const int rest = CeilDiv(kEnd, step) - 4000;
    EXPECT_EQ(SamplesIn(*synth, carrier, FmEnvelope::Release, 10000), rest);
    EXPECT_EQ(carrier.envState, FmEnvelope::Off);
    EXPECT_EQ(Peak(Render(*synth, 1000)), 0);
}

TEST(FmEnvelope, FastestAttackIsFullAtOnceAndSlowestNeverRises) {
    FmSynthPtr fast = MakeSynth();
    SetUserInstrument(*fast, kPureSine);
    KeyOn(*fast, 0, {});
    FmNextSample(*fast);
    EXPECT_EQ(fast->channels[0].carrier.envOut, 0);

    FmSynthPtr stuck = MakeSynth();
    std::array<std::uint8_t, 8> noAttack = kPureSine;
    // The low nibble also sets dr 15, so an attack that did end would be followed by a fast decay.
    // The state still being Attack after the render shows that it never did.
    noAttack[5] = 0x0F;  // carrier ar 0
    SetUserInstrument(*stuck, noAttack);
    KeyOn(*stuck, 0, {});
    EXPECT_EQ(Peak(Render(*stuck, kRate)), 0);
    EXPECT_EQ(stuck->channels[0].carrier.envState, FmEnvelope::Attack);
}

TEST(FmEnvelope, DecayRateZeroKeepsFullLevelAboveTheSustainLevel) {
    FmSynthPtr synth = MakeSynth();
    std::array<std::uint8_t, 8> sine = kPureSine;
    sine[7] = 0x50;  // sl 5, dr stays 0
    SetUserInstrument(*synth, sine);
    KeyOn(*synth, 0, {});
    // With a zero decay step the phase never reaches sustain level 5, so the operator stays in
    // Decay instead of going on to Hold. The positive peak of one full-level channel is (1023 >>
    // 2) * 16 = 4080.
    EXPECT_GE(Peak(Render(*synth, kRate)), 4080);
    EXPECT_EQ(synth->channels[0].carrier.envState, FmEnvelope::Decay);
}

class SustainLevel : public testing::TestWithParam<int> {};

TEST_P(SustainLevel, DecayStopsThreeDecibelsPerStepDown) {
    const int sl = GetParam();
    FmSynthPtr synth = MakeSynth();
    std::array<std::uint8_t, 8> sine = kPureSine;
    sine[5] = 0xF8;  // ar 15, dr 8
    sine[7] = static_cast<std::uint8_t>(sl << 4);
    SetUserInstrument(*synth, sine);
    KeyOn(*synth, 0, {});
    // Long enough for the deepest level in the list to be reached before the last 1000 samples,
    // which are the ones measured.
    const std::vector<int> wave = Render(*synth, 6000);
    EXPECT_EQ(synth->channels[0].carrier.envState, FmEnvelope::Hold);
    // Takes the positive maximum because 4080 is the positive peak at full level. For sl 4 the
    // fall is 12 dB, which leaves about 1025.
    EXPECT_NEAR(DecibelsBelow(4080, *std::max_element(wave.end() - 1000, wave.end())), 3.0 * sl, 0.5);
}

INSTANTIATE_TEST_SUITE_P(Levels, SustainLevel, testing::Values(0, 1, 2, 4, 8));

// Level 15 does not continue the 3 dB series to 45 dB: the output must be exactly zero. The
// operator still ends in Hold, not Off, because the tone is sustained.
TEST(FmEnvelope, SustainLevelFifteenDecaysToSilenceAndHolds) {
    FmSynthPtr synth = MakeSynth();
    std::array<std::uint8_t, 8> sine = kPureSine;
    sine[5] = 0xFF;  // dr 15
    sine[7] = 0xF0;  // sl 15
    SetUserInstrument(*synth, sine);
    KeyOn(*synth, 0, {});
    Render(*synth, 2000);
    EXPECT_EQ(synth->channels[0].carrier.envState, FmEnvelope::Hold);
    EXPECT_EQ(Peak(Render(*synth, 1000)), 0);
}

TEST(FmEnvelope, PercussiveToneFadesOutWhileKeyed) {
    FmSynthPtr synth = MakeSynth();
    std::array<std::uint8_t, 8> drum = kPureSine;
    // Clearing bit 0x20 makes the tone percussive, so reaching the sustain level leads to Fade
    // where a sustained tone would hold.
    drum[1] = 0x01;  // not sustained
    drum[5] = 0xF8;  // dr 8
    drum[7] = 0x48;  // sl 4, rr 8
    SetUserInstrument(*synth, drum);
    KeyOn(*synth, 0, {});
    const FmOperator& carrier = synth->channels[0].carrier;
    SamplesIn(*synth, carrier, FmEnvelope::Attack, 10);
    SamplesIn(*synth, carrier, FmEnvelope::Decay, 10000);
    EXPECT_EQ(carrier.envState, FmEnvelope::Fade);
    EXPECT_EQ(carrier.envPhase, Tables()->sustainLevel[4]);
    const int fade = SamplesIn(*synth, carrier, FmEnvelope::Fade, 20000);
    // The fade starts at the sustain level, so only the distance from there to the end is left,
    // covered at the step of row 8.
    EXPECT_EQ(fade, CeilDiv(kEnd - Tables()->sustainLevel[4], Tables()->DecayStep(8, 2)));
    EXPECT_EQ(carrier.envState, FmEnvelope::Off);
    EXPECT_TRUE(synth->regs[0x20] & 0x10);  // still keyed
}

TEST(FmEnvelope, KeyOffDuringAttackReleasesFromTheLevelReached) {
    FmSynthPtr synth = MakeSynth();
    std::array<std::uint8_t, 8> slow = kPureSine;
    slow[5] = 0x40;  // ar 4
    slow[7] = 0x01;  // rr 1: a slow release, so one sample barely moves it
    SetUserInstrument(*synth, slow);
    KeyOn(*synth, 0, {});
    Render(*synth, 3000);
    const FmOperator& carrier = synth->channels[0].carrier;
    ASSERT_EQ(carrier.envState, FmEnvelope::Attack);
    const int reached = carrier.envOut;
    // The level must lie well between full (0) and silence, or the comparison after the key-off
    // would pass without showing that the level was carried over.
    ASSERT_GT(reached, 5);
    ASSERT_LT(reached, 120);
    // Phase 0 is silence at the start of an attack but full level in a release. The key-off
    // therefore has to derive the release phase from the level reached; keeping the attack phase
    // would make the output jump.
    KeyOff(*synth, 0);
    FmNextSample(*synth);
    EXPECT_EQ(carrier.envState, FmEnvelope::Release);
    EXPECT_NEAR(carrier.envOut, reached, 1);
    EXPECT_EQ(synth->channels[0].modulator.envState, FmEnvelope::Attack);  // the modulator runs on
}

struct ReleaseCase {
    int carrierCharacter;  // register $01
    bool sustain;
    int rate;  // the decay-step row the release must use
};

class ReleaseRule : public testing::TestWithParam<ReleaseCase> {};

TEST_P(ReleaseRule, PicksTheRateRowAndTakesItsTime) {
    const ReleaseCase& c = GetParam();
    FmSynthPtr synth = MakeSynth();
    std::array<std::uint8_t, 8> sine = kPureSine;
    sine[1] = static_cast<std::uint8_t>(c.carrierCharacter);
    // An rr of 3 differs from the fixed rows 5 and 7, so each rule gives a step that can be told
    // apart.
    sine[7] = 0x13;  // sl 1 with dr 0: full level until the key is released; rr 3
    SetUserInstrument(*synth, sine);
    KeyOn(*synth, 0, {.sustain = c.sustain});
    Render(*synth, 10);
    KeyOff(*synth, 0);
    const FmOperator& carrier = synth->channels[0].carrier;
    const std::uint32_t step = Tables()->DecayStep(c.rate, carrier.rateKey);
    // No sample is rendered after the key-off, so the step must already have been chosen by the
    // register write itself.
    EXPECT_EQ(carrier.envStep, step);
    // From full level (envelope phase 0) to silence.
    EXPECT_EQ(SamplesIn(*synth, carrier, FmEnvelope::Release, 200000), CeilDiv(kEnd, step));
}

INSTANTIATE_TEST_SUITE_P(Rules, ReleaseRule,
                         testing::Values(ReleaseCase{0x21, false, 3},  // sustained tone: its rr
                                         ReleaseCase{0x21, true, 5},   // sustain flag: row 5
                                         ReleaseCase{0x01, false, 7},  // percussive tone: row 7
                                         ReleaseCase{0x01, true, 5}));

TEST(FmEnvelope, SustainFlagSwitchesAReleaseWithinTheSameWrite) {
    FmSynthPtr synth = MakeSynth();
    std::array<std::uint8_t, 8> sine = kPureSine;
    sine[7] = 0x03;
    SetUserInstrument(*synth, sine);
    const Note note{};
    KeyOn(*synth, 0, note);
    Render(*synth, 10);
    KeyOff(*synth, 0);
    const FmOperator& carrier = synth->channels[0].carrier;
    EXPECT_EQ(carrier.envStep, Tables()->DecayStep(3, carrier.rateKey));
    // The key bit stays clear in this write and the next, so neither is a key edge; only the
    // sustain flag changes, and the running release must pick its row again, 5 with the flag and
    // rr 3 without it.
    FmWrite(*synth, 0x20, KeyByte({.sustain = true}, false));
    EXPECT_EQ(carrier.envStep, Tables()->DecayStep(5, carrier.rateKey));
    FmWrite(*synth, 0x20, KeyByte(note, false));
    EXPECT_EQ(carrier.envStep, Tables()->DecayStep(3, carrier.rateKey));
}

TEST(FmEnvelope, OnlyKeyEdgesRestartTheNote) {
    FmSynthPtr synth = MakeSynth();
    KeyOn(*synth, 0, {.instrument = 1});
    Render(*synth, 500);
    // A copy, to keep the values from before the write; the reference taken below follows the live
    // operator. No sample runs between the two, so even the phases must match exactly.
    const FmOperator before = synth->channels[0].carrier;
    FmWrite(*synth, 0x20, synth->regs[0x20]);  // key bit repeated
    const FmOperator& carrier = synth->channels[0].carrier;
    EXPECT_EQ(carrier.envState, before.envState);
    EXPECT_EQ(carrier.envPhase, before.envPhase);
    EXPECT_EQ(carrier.phase, before.phase);

    KeyOff(*synth, 0);
    Render(*synth, 20);
    // The mirror holds the key bit as 0 after the key-off, so setting 0x10 makes a rising edge,
    // which restarts both operators from phase 0.
    FmWrite(*synth, 0x20, synth->regs[0x20] | 0x10);
    for (const FmOperator* op : {&synth->channels[0].modulator, &synth->channels[0].carrier}) {
        EXPECT_EQ(op->envState, FmEnvelope::Attack);
        EXPECT_EQ(op->phase, 0u);
        EXPECT_EQ(op->envPhase, 0u);
    }
}

TEST(FmEnvelope, StatesWithoutMovementHaveNoStep) {
    FmOperator op;
    // All rates are nonzero, so a step of 0 can come only from the state. The operator keeps a
    // pointer to these parameters, which must outlive its use.
    const FmOperatorParams params{.ar = 9, .dr = 9, .rr = 9};
    op.params = &params;
    for (const FmEnvelope state : {FmEnvelope::Dormant, FmEnvelope::Hold, FmEnvelope::Off}) {
        op.envState = state;
        EXPECT_EQ(FmEnvelopeStep(op, *Tables()), 0u);
    }
}

}  // namespace
