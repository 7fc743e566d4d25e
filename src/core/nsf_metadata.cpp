/*
 * Answers questions about one song from the metadata lists, which may be empty or shorter than the
 * song number asked for. Lookups go through AtSong, so a song without an entry gives an empty
 * title or no time.
 */
#include "core/nsf_metadata.h"

namespace {
template <typename T>
const T* AtSong(const std::vector<T>& values, int song) {
    // Songs count from 1. Without the first test, song 0 would pass the size check and index far
    // outside the list.
    if (song < 1 || static_cast<std::size_t>(song) > values.size()) return nullptr;
    return &values[static_cast<std::size_t>(song - 1)];
}

std::optional<int> KnownTime(const std::vector<int>& values, int song) {
    const int* value = AtSong(values, song);
    // A negative entry counts as unknown, while 0 is a real time and is returned.
    if (value == nullptr || *value < 0) return std::nullopt;
    return *value;
}
}  // namespace

std::string NsfMetadata::TrackTitle(int song) const {
    const std::string* found = AtSong(trackTitles, song);
    return found != nullptr ? *found : std::string();
}

std::optional<int> NsfMetadata::TrackLength(int song) const {
    return KnownTime(trackLengths, song);
}

std::optional<int> NsfMetadata::TrackFade(int song) const {
    return KnownTime(trackFades, song);
}

std::string NsfMetadata::DisplayTitle(int song) const {
    const std::string track = TrackTitle(song);
    return track.empty() ? title : title + " — " + track;
}

std::vector<std::string> NsfMetadata::UnsupportedFeatures() const {
    std::vector<std::string> names;
    if (nsf2Flags & kIrqFlag) names.emplace_back("IRQ");
    if (nsf2Flags & kNonReturningInitFlag) names.emplace_back("non-returning INIT");
    if (nsf2Flags & kNoPlayFlag) names.emplace_back("no PLAY");
    return names;
}

const char* FormatName(NsfMetadata::Format format) {
    switch (format) {
        case NsfMetadata::Format::Nsfe:
            return "NSFe";
        case NsfMetadata::Format::Nsf2:
            return "NSF2";
        // Leaves the switch for the return below, which also serves a value outside the enum.
        case NsfMetadata::Format::Nsf:
            break;
    }
    return "NSF";
}
