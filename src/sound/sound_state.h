#pragma once

// Synthesis state that outlives any one device: the player owns it and hands
// it to every device it creates, so it survives engine switches and reloads.
struct SoundState {
};
