#pragma once

#include "output/silence_detector.h"

class CNSF;
class CPLAYLIST;

// Ends a song that has fallen silent: once the stream has stayed at one
// level for the given seconds, the playlist steps on as it does at the end of
// the play time. It watches the player's output stream for as long as it
// lives, and judges only the software engine, whose sound the stream carries.
class SilenceAdvance {
public:
    enum class Scope { Everything, SingleFiles };

    // With Scope::SingleFiles a list's entries keep the times the list gives them.
    SilenceAdvance(CNSF& player, CPLAYLIST& list, double seconds, Scope scope = Scope::Everything);
    ~SilenceAdvance();
    SilenceAdvance(const SilenceAdvance&) = delete;
    SilenceAdvance& operator=(const SilenceAdvance&) = delete;

    // After every CPLAYLIST::Idle.
    void Idle();

private:
    CNSF& player_;
    CPLAYLIST& list_;
    SilenceDetector detector_;
    Scope scope_;
    int index_ = -1;
    int song_ = -1;
};
