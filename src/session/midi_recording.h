#pragma once

#include "session/recording.h"

class CNSF;

// Restarts the current song in the MIDI engine and renders `seconds` of it
// into a Standard MIDI File, as fast as the machine allows: every message
// both MIDI devices send, the set-up of their creation and the song start at
// tick 0, frame n at tick 16n. Meanwhile the messages go only to the file;
// afterwards the player's own engine and ports are back. There is no fade.
RecordResult RecordMidi(CNSF& player, const RecordRequest& request, const RecordProgress& progress = {});

// The suggested MIDI file name: the path with its extension replaced by "mid".
std::string DefaultMidiRecordingName(const std::string& path);
