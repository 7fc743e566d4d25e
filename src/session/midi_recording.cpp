/*
 * Renders a song into a MIDI file by lending the player a StandardMidiFile as its MIDI ports,
 * running the emulation frame by frame and then putting the player's ports and engine back.
 * Nothing reaches the disk until the whole length has been run.
 */
#include "session/midi_recording.h"

#include <filesystem>

#include "core/device_factory.h"
#include "core/nsf.h"
#include "midi/standard_midi_file.h"

RecordResult RecordMidi(CNSF& player, const RecordRequest& request, const RecordProgress& progress) {
    if (!player.IsLoaded()) return {false, "nothing is loaded"};
    if (request.seconds > kMaxRecordSeconds) {
        return {false, "cannot record " + std::to_string(request.seconds) + " seconds: at most " +
                           std::to_string(kMaxRecordSeconds) + " (a day)"};
    }
    std::vector<std::filesystem::path> inputs = request.inputs;
    inputs.emplace_back(player.Path());
    if (const auto* input = OverwrittenInput(request.fileName, inputs)) {
        return {false, "will not overwrite the input file '" + input->string() + "' with the recording"};
    }
    StandardMidiFile file;
    MidiPortProvider* live = player.MidiPorts();
    const int engine = player.Engine();
    // The ports must be changed before the rebuild, so that the new devices find the file. From
    // here to the restore below there must be no early return: `file` is local and the player
    // would keep a pointer to it.
    player.SetMidiPorts(&file);
    // The live devices end their notes as they go; the new ones set up in the file.
    player.RebuildDevices(static_cast<int>(SoundEngine::Midi));
    player.StartSong(player.GetSong());

    const int frames = request.seconds > 0 ? request.seconds * 60 : 0;
    bool stopped = false;
    for (int i = 0; i < frames && !stopped; ++i) {
        // The tick is set before the frame runs, so its messages carry the frame's start: at 16
        // ticks per frame, frame 60 starts at tick 960.
        file.SetTick(static_cast<std::uint32_t>(i * StandardMidiFile::kTicksPerFrame));
        player.RunEmulationFrame();
        if (progress) progress(i + 1, frames);
        stopped = request.stop && request.stop();
    }
    // Moves to the end of the requested length, so that silence after the last message still
    // counts.
    file.SetTick(static_cast<std::uint32_t>(frames * StandardMidiFile::kTicksPerFrame));
    file.Finish();
    player.SetMidiPorts(live);
    player.RebuildDevices(engine);

    // Checked only after the restore, so a stopped recording also leaves the player on its own
    // engine.
    if (stopped) return {false, "recording of '" + request.fileName + "' stopped; nothing was written"};
    RecordResult failed;
    if (!file.Save(request.fileName, failed.error, &failed.systemError)) return failed;
    return {true, {}};
}

std::string DefaultMidiRecordingName(const std::string& path) {
    std::filesystem::path p(path);
    // A path ending in a separator has no extension to replace, so the suffix is simply appended.
    if (!p.has_filename()) return path + ".mid";
    p.replace_extension("mid");
    return p.string();
}
