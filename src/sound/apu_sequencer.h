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

    bool EnvelopeFires(int sampleRate) {
        return Advance(envelopeAccumulator, fiveStep ? 192 : 240, sampleRate);
    }
    bool SweepFires(int sampleRate) {
        return Advance(sweepAccumulator, fiveStep ? 96 : 120, sampleRate);
    }
    // Also clocks the linear counter of the triangle. A firing switches to the pending mode.
    bool LengthFires(int sampleRate) {
        if (!Advance(lengthAccumulator, fiveStep ? 48 : 60, sampleRate)) return false;
        fiveStep = fiveStepPending;
        return true;
    }

private:
    static bool Advance(int& accumulator, int perSample, int sampleRate) {
        accumulator += perSample;
        if (accumulator <= sampleRate) return false;
        accumulator -= sampleRate;
        return true;
    }
};
