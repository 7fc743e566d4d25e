#pragma once

#include <string>

#include "core/nsf_metadata.h"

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

protected:
    ~CSONGCTRL() = default;
};
