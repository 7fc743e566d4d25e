// Reads arbitrary bytes as an INI file, then writes keys into it: nothing may
// crash, and a value written is the value read back, while every other key
// keeps its value.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "base/profile.h"
#include "base/temp_folder.h"

namespace {
void Check(bool condition) {
    if (!condition) std::abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // In memory where there is a tmpfs: every write is flushed to the disk.
    static TempFolder folder("sorvel-fuzz", std::filesystem::is_directory("/dev/shm") ? "/dev/shm" : "");
    const auto path = folder.Path() / "sorvel.ini";
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(data), size);
    ProfileFile ini(path);
    const int engine = ini.GetInt("Sound", "SOUND_ENGINE", 1);
    const std::string other = ini.GetString("CHANNEL", "SQUARE-CH1", "none");
    (void)ini.GetString("Path", "CURRENT_PATH", "");
    if (!ini.WriteInt("Sound", "SAMPLING_RATE", 22050)) return 0;
    Check(ini.GetInt("sound", "sampling_rate", 0) == 22050);
    Check(ini.GetInt("Sound", "SOUND_ENGINE", 1) == engine);
    Check(ini.GetString("CHANNEL", "SQUARE-CH1", "none") == other);
    Check(ini.WriteString("Path", "CURRENT_PATH", "/music"));
    Check(ini.GetString("Path", "CURRENT_PATH", "") == "/music");
    Check(ini.GetInt("Sound", "SAMPLING_RATE", 0) == 22050);
    return 0;
}
