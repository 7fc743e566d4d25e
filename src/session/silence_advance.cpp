#include "session/silence_advance.h"

#include <cmath>

#include "core/device_factory.h"
#include "core/nsf.h"
#include "playlist/playlist.h"

SilenceAdvance::SilenceAdvance(CNSF& player, CPLAYLIST& list, double seconds, Scope scope)
    : player_(player), list_(list), detector_(std::llround(seconds * player.SamplingRate())), scope_(scope) {
    player_.Stream().SetWatch(
        [this](const std::int16_t* samples, std::size_t count) { detector_.Feed(samples, count); });
}

SilenceAdvance::~SilenceAdvance() {
    player_.Stream().SetWatch({});
}

void SilenceAdvance::Idle() {
    // The hardware and MIDI engines sound elsewhere and stream silence: nothing to judge by.
    if (player_.Engine() != static_cast<int>(SoundEngine::Software0) &&
        player_.Engine() != static_cast<int>(SoundEngine::Software)) {
        detector_.Reset();
        return;
    }
    // A new song (stepped by hand or by its time) starts counting afresh.
    if (list_.CurrentIndex() != index_ || player_.GetSong() != song_) {
        index_ = list_.CurrentIndex();
        song_ = player_.GetSong();
        detector_.Reset();
        return;
    }
    if (!detector_.Silent() || (scope_ == Scope::SingleFiles && list_.IsList())) return;
    list_.Step(1);
    detector_.Reset();
}
