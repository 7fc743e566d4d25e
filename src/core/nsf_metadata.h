#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// What a file tells a listener beyond its program: texts, per-track titles,
// lengths, fades and the play order. A plain NSF fills only the texts of its
// header; NSFe and NSF2 files may carry all of it. Texts are UTF-8.
struct NsfMetadata {
    enum class Format { Nsf, Nsfe, Nsf2 };

    // NSF2 feature flags that this player does not play.
    static constexpr std::uint8_t kIrqFlag = 0x10;
    static constexpr std::uint8_t kNonReturningInitFlag = 0x20;
    static constexpr std::uint8_t kNoPlayFlag = 0x40;

    struct PlaySpeeds {  // microseconds per PLAY call; 0 where the file gives none
        int ntsc = 0;
        int pal = 0;
        int dendy = 0;
    };

    Format format = Format::Nsf;
    std::string title;
    std::string artist;
    std::string copyright;
    std::string ripper;
    std::string text;
    // Indexed by 0-based track; shorter than the song count where the file says less.
    std::vector<std::string> trackTitles;
    std::vector<std::string> trackAuthors;
    std::vector<int> trackLengths;  // ms; negative: unknown
    std::vector<int> trackFades;    // ms; negative: the player's default
    std::vector<int> playOrder;     // 0-based tracks, each below the song count
    std::vector<int> soundEffects;  // 0-based tracks
    std::optional<PlaySpeeds> playSpeeds;
    std::uint8_t nsf2Flags = 0;

    // By 1-based song number: empty or nullopt where the file says nothing.
    std::string TrackTitle(int song) const;
    std::optional<int> TrackLength(int song) const;
    std::optional<int> TrackFade(int song) const;
    // What the players show as the title: "title — track title" where the song has a title of its own.
    std::string DisplayTitle(int song) const;

    // The NSF2 features set in the flags that are not played ("IRQ", ...).
    std::vector<std::string> UnsupportedFeatures() const;
};

// "NSF", "NSFe" or "NSF2".
const char* FormatName(NsfMetadata::Format format);
