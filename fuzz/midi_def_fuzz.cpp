// Reads arbitrary bytes as "default.mdf": nothing may crash or hang, and
// the sixteen slots always come out.
#include <cstdint>
#include <cstdlib>
#include <fstream>

#include "base/temp_folder.h"
#include "midi/midi_def.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static TempFolder folder("sorvel-fuzz");
    const auto path = folder.Path() / "default.mdf";
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(data), size);
    const auto slots = ReadMidiDefinition(path);
    if (slots.size() != 16) std::abort();
    return 0;
}
