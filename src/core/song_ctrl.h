#pragma once

#include <string>

#include "core/nsf_metadata.h"

// Why the last Load failed.
enum class LoadFailure {
    None,
    Unreadable,  // the file could not be read
    NotNsf,      // neither an NSF nor an NSFe file
    Malformed,   // an NSF, NSF2 or NSFe file whose content does not add up
};

// How the playlist steers songs.
class CSONGCTRL {
public:
    virtual bool Load(const std::string& path) = 0;
    // 1-based; returns the song actually started, or 0 when nothing is loaded.
    virtual int StartSong(int number) = 0;
    virtual int GetSong() const = 0;
    // 0-255: 255 is full volume, 0 is -40 dB.
    virtual void SetVolume(int level) = 0;
    // The loaded file's track titles, lengths, fades and play order.
    virtual const NsfMetadata& Metadata() const = 0;
    virtual LoadFailure LastLoadFailure() const = 0;

protected:
    ~CSONGCTRL() = default;
};
