/*
 * Plays notes through the whole synth and checks the samples that come out: silence, pitch, volume
 * steps, the mix of six channels, the half-sine wave, the two LFOs and reset. Most tests use a
 * plain sine instrument so that period and peak can be calculated exactly, then change one byte of
 * it to bring in the feature under test. Phase, envelope and LFOs advance with each rendered
 * sample, so what is rendered before a key-on or a measurement affects the result.
 */
#include "fm/fm_synth.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "fm_test_helpers.h"

namespace {

using namespace fmtest;

TEST(FmSynth, FreshRecordIsSilent) {
    // No instrument file is loaded into this one, while the second synth comes from the helper;
    // with no key pressed both must give zeros.
    FmSynthPtr bare = FmCreate(Tables());
    ASSERT_TRUE(bare);
    EXPECT_EQ(bare->masterVolume, 64);
    EXPECT_EQ(Peak(Render(*bare, 2000)), 0);

    FmSynthPtr loaded = MakeSynth();
    EXPECT_EQ(Peak(Render(*loaded, 2000)), 0);
}

TEST(FmSynth, CreateNeedsTables) {
    // Without tables there is no synth to use, so the result is an empty pointer and callers can
    // test it.
    EXPECT_FALSE(FmCreate(nullptr));
}

TEST(FmSynth, InstrumentOneSoundsAtThePhaseStepPitch) {
    FmSynthPtr synth = MakeSynth();
    KeyOn(*synth, 0, {.instrument = 1, .fnum = 288, .block = 4});
    Render(*synth, kRate / 10);  // past the attack
    const std::vector<int> wave = Render(*synth, 8192);
    ASSERT_GT(Peak(wave), 3000);

    // The phase step is added once per sample, so a cycle takes 2^18 / step samples.
    const double tablePeriod = 262144.0 / Tables()->PhaseStep(288, 4, 1);  // one cycle is 2^18
    EXPECT_NEAR(Period(wave, 20, 400), tablePeriod, 0.3);
    // And that is the chip's own pitch: fnum x (clock / 72) / 2^(19 - block).
    const double chipHz = 288 * kNativeRate / (1 << 15);
    EXPECT_NEAR(kRate / Period(wave, 20, 400), chipHz, 1.5);
}

struct PitchCase {
    int fnum, block, mult;
    // Kept apart from the register value because the two are not always equal: register value 0
    // means half the base pitch.
    double multiple;
};

class PureTonePitch : public testing::TestWithParam<PitchCase> {};

TEST_P(PureTonePitch, FollowsFnumBlockAndMultiple) {
    const PitchCase& c = GetParam();
    FmSynthPtr synth = MakeSynth();
    std::array<std::uint8_t, 8> sine = kPureSine;
    // Keeps the sustained flag 0x20, so the tone does not fade out during the long measurement.
    sine[1] = static_cast<std::uint8_t>(0x20 | c.mult);
    SetUserInstrument(*synth, sine);
    KeyOn(*synth, 0, {.fnum = c.fnum, .block = c.block});
    // A block up doubles the pitch. Fnum 144 in block 5 gives 144 / 2^14, the same as 288 / 2^15
    // in block 4, and its multiple 2 then puts it an octave higher.
    const double expected = c.fnum * kNativeRate * c.multiple / (1 << (19 - c.block));
    EXPECT_NEAR(MeasureHz(Render(*synth, 2 * kRate), kRate), expected, expected * 0.003 + 0.5);
}

INSTANTIATE_TEST_SUITE_P(Notes, PureTonePitch,
                         testing::Values(PitchCase{288, 4, 1, 1.0}, PitchCase{288, 4, 0, 0.5},
                                         PitchCase{144, 5, 2, 2.0}, PitchCase{400, 2, 3, 3.0},
                                         PitchCase{100, 3, 1, 1.0}, PitchCase{511, 3, 15, 15.0},
                                         PitchCase{300, 1, 10, 10.0}));

class ChannelVolume : public testing::TestWithParam<int> {};

TEST_P(ChannelVolume, EachStepIsThreeDecibels) {
    const int volume = GetParam();
    FmSynthPtr synth = MakeSynth();
    SetUserInstrument(*synth, kPureSine);
    KeyOn(*synth, 0, {.volume = volume});
    const std::vector<int> wave = Render(*synth, 4000);
    const int top = *std::max_element(wave.begin(), wave.end());
    // Volume counts downwards from the loudest value, 0. Volume 2 should be 6 dB below 4080, which
    // is about 2045.
    EXPECT_NEAR(DecibelsBelow(4080, top), 3.0 * volume, 0.5);
}

INSTANTIATE_TEST_SUITE_P(Volumes, ChannelVolume, testing::Values(0, 1, 2, 4, 6, 8, 10));

TEST(FmSynth, SoftestVolumeIsNotSilence) {
    FmSynthPtr synth = MakeSynth();
    SetUserInstrument(*synth, kPureSine);
    KeyOn(*synth, 0, {.volume = 15});
    // Each volume step is 8 attenuation steps, so 15 * 8 = 120, still short of the 128 that make
    // up the full range.
    EXPECT_EQ(synth->channels[0].carrier.baseAttenuation, 120);  // 45 dB
    EXPECT_GT(Peak(Render(*synth, 4000)), 0);
}

TEST(FmSynth, SixChannelsInPhaseStayInsideSixteenBits) {
    FmSynthPtr synth = MakeSynth();
    SetUserInstrument(*synth, kPureSine);
    for (int channel = 0; channel < 6; ++channel) KeyOn(*synth, channel, {});
    const std::vector<int> wave = Render(*synth, 4000);
    EXPECT_EQ(*std::max_element(wave.begin(), wave.end()), 24544);  // (6 x 1023) >> 2, x 16
    // The shift rounds towards minus infinity: -6138 >> 2 is -1535, and times 16 that is -24560.
    // This is why the two extremes are not symmetric.
    EXPECT_EQ(*std::min_element(wave.begin(), wave.end()), -24560);
}

TEST(FmSynth, HalfSineKeepsOnlyThePositiveHalf) {
    for (const int volume : {0, 1}) {
        FmSynthPtr synth = MakeSynth();
        std::array<std::uint8_t, 8> half = kPureSine;
        half[3] = 0x10;  // carrier half sine
        SetUserInstrument(*synth, half);
        KeyOn(*synth, 0, {.volume = volume});
        const std::vector<int> wave = Render(*synth, 4000);
        // The silent half reads linear entry 127 (+4) at full level, 0 below it.
        EXPECT_EQ(*std::min_element(wave.begin(), wave.end()), volume == 0 ? 16 : 0) << volume;
        EXPECT_GT(*std::max_element(wave.begin(), wave.end()), 2000) << volume;
    }
}

// The same note started at two different LFO phases.
std::pair<std::vector<int>, std::vector<int>> AtTwoLfoPhases(std::uint8_t carrierCharacter) {
    std::vector<int> runs[2];
    for (int run = 0; run < 2; ++run) {
        FmSynthPtr synth = MakeSynth();
        std::array<std::uint8_t, 8> sine = kPureSine;
        sine[1] = carrierCharacter;
        SetUserInstrument(*synth, sine);
        // The first run renders nothing here and the second 3000 silent samples. That moves the
        // LFOs on while the key-on still starts the note from phase 0, so any difference between
        // the runs comes from the LFOs.
        Render(*synth, run * 3000);
        KeyOn(*synth, 0, {});
        runs[run] = Render(*synth, 6000);
    }
    return {runs[0], runs[1]};
}

TEST(FmSynth, LfosTouchOnlyOperatorsThatAskForThem) {
    // 0x21 has both LFO flags clear, 0x61 adds the vibrato bit 0x40 and 0xA1 the tremolo bit 0x80.
    const auto plain = AtTwoLfoPhases(0x21);
    EXPECT_EQ(plain.first, plain.second);
    const auto vibrato = AtTwoLfoPhases(0x61);
    EXPECT_NE(vibrato.first, vibrato.second);
    const auto tremolo = AtTwoLfoPhases(0xA1);
    EXPECT_NE(tremolo.first, tremolo.second);
}

TEST(FmSynth, TremoloDepthIsUpToTwelveSteps) {
    FmSynthPtr synth = MakeSynth();
    std::array<std::uint8_t, 8> sine = kPureSine;
    sine[1] = 0xA1;
    SetUserInstrument(*synth, sine);
    KeyOn(*synth, 0, {});
    // Both start at the opposite extreme so that the first sample replaces them. The attack is
    // over within that sample and the decay rate is 0, so changes in envOut come from the tremolo
    // alone; 12 steps are 12 * 0.375 = 4.5 dB.
    int lowest = 127, highest = 0;
    for (int i = 0; i < kRate / 2; ++i) {  // a 3.7 Hz cycle is shorter
        FmNextSample(*synth);
        lowest = std::min(lowest, synth->channels[0].carrier.envOut);
        highest = std::max(highest, synth->channels[0].carrier.envOut);
    }
    EXPECT_EQ(lowest, 0);
    EXPECT_EQ(highest, 12);
}

TEST(FmSynth, ResetSilencesButKeepsInstruments) {
    FmSynthPtr synth = MakeSynth();
    SetUserInstrument(*synth, kPureSine);
    KeyOn(*synth, 0, {});
    Render(*synth, 100);
    // Copied before the reset, so the comparison does not look at the same record twice.
    const FmInstrument user = synth->instruments[0];
    FmReset(*synth);
    EXPECT_EQ(synth->instruments[0], user);
    EXPECT_EQ(synth->regs[0x20], 0);
    EXPECT_EQ(synth->channels[0].carrier.envState, FmEnvelope::Dormant);
    EXPECT_EQ(Peak(Render(*synth, 1000)), 0);
    // The key mirror was cleared too, so the same key write starts a new note.
    KeyOn(*synth, 0, {});
    EXPECT_GT(Peak(Render(*synth, 1000)), 4000);
}

}  // namespace
