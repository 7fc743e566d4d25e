#pragma once

// The frame sequencer of one channel, run in sample time: each counter adds
// its rate per sample and fires when the sum passes the sample rate, so the
// envelope, sweep and length clocks run at 240, 120 and 60 Hz (192, 96 and
// 48 Hz in five-step mode) whatever the output rate.
struct ApuSequencer {
    int envelopeAccumulator = 0;
    int sweepAccumulator = 0;
    int lengthAccumulator = 0;
    bool fiveStep = false;         // the mode in use
    bool fiveStepPending = false;  // taken over at the next length clock

    // A $4017 write: back to four-step until the next length clock.
    void SetFiveStep(bool fiveStepBit) {
        fiveStep = false;
        fiveStepPending = fiveStepBit;
    }

    bool EnvelopeFires(int sampleRate) { return Advance(envelopeAccumulator, EnvelopeRate(), sampleRate); }
    bool SweepFires(int sampleRate) { return Advance(sweepAccumulator, SweepRate(), sampleRate); }
    // Also clocks the linear counter of the triangle. A firing switches to the pending mode.
    bool LengthFires(int sampleRate) {
        if (!Advance(lengthAccumulator, LengthRate(), sampleRate)) return false;
        fiveStep = fiveStepPending;
        return true;
    }

    // How many samples from now on pass before each counter next fires (0: it fires at
    // the next one), and moving a counter over that many samples at once.
    int EnvelopeQuiet(int sampleRate) const { return Quiet(envelopeAccumulator, EnvelopeRate(), sampleRate); }
    int SweepQuiet(int sampleRate) const { return Quiet(sweepAccumulator, SweepRate(), sampleRate); }
    int LengthQuiet(int sampleRate) const { return Quiet(lengthAccumulator, LengthRate(), sampleRate); }
    void SkipEnvelope(int samples) { envelopeAccumulator += samples * EnvelopeRate(); }
    void SkipSweep(int samples) { sweepAccumulator += samples * SweepRate(); }
    void SkipLength(int samples) { lengthAccumulator += samples * LengthRate(); }

    // Moving a counter over `samples` that may fire on the way, calling
    // `fired()` at each firing, as that many samples one at a time would.
    template <class Fired>
    void RunEnvelope(int samples, int sampleRate, Fired&& fired) {
        Run(envelopeAccumulator, EnvelopeRate(), sampleRate, samples, fired);
    }
    void RunSweep(int samples, int sampleRate) {
        Run(sweepAccumulator, SweepRate(), sampleRate, samples, [] {});
    }
    // Only while no switch of mode is pending (a length firing would take it).
    void RunLength(int samples, int sampleRate) {
        Run(lengthAccumulator, LengthRate(), sampleRate, samples, [] {});
    }
    bool SwitchPending() const { return fiveStep != fiveStepPending; }

private:
    int EnvelopeRate() const { return fiveStep ? 192 : 240; }
    int SweepRate() const { return fiveStep ? 96 : 120; }
    int LengthRate() const { return fiveStep ? 48 : 60; }

    static int Quiet(int accumulator, int perSample, int sampleRate) {
        return accumulator >= sampleRate ? 0 : (sampleRate - accumulator) / perSample;
    }

    template <class Fired>
    static void Run(int& accumulator, int perSample, int sampleRate, int samples, Fired&& fired) {
        while (true) {
            const int quiet = Quiet(accumulator, perSample, sampleRate);
            if (quiet >= samples) {
                accumulator += samples * perSample;
                return;
            }
            accumulator += quiet * perSample;
            samples -= quiet + 1;
            Advance(accumulator, perSample, sampleRate);
            fired();
        }
    }

    static bool Advance(int& accumulator, int perSample, int sampleRate) {
        accumulator += perSample;
        if (accumulator <= sampleRate) return false;
        accumulator -= sampleRate;
        return true;
    }
};
