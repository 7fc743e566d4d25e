// Loads arbitrary bytes as an NSF file and runs a few frames: nothing may
// crash, hang or touch memory outside the image and the data store.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <span>

#include "base/clock.h"
#include "base/log.h"
#include "base/temp_folder.h"
#include "core/nsf.h"

namespace {

struct Harness {
    Harness() : folder("sorvel-fuzz"), log(folder.Path()) {
        player = std::make_unique<CNSF>(PlayerServices{clock, log, folder.Path()});
    }
    TempFolder folder;  // the settings, the log and any output
    FakeClock clock;
    Log log;
    std::unique_ptr<CNSF> player;
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Harness harness;  // one player for the whole run, as in the program
    CNSF& player = *harness.player;
    if (!player.LoadBytes(std::span(data, size), "fuzz.nsf")) return 0;
    for (int frame = 0; frame < 4; ++frame) player.RunFrame();
    player.StartSong(player.Header().songCount);
    player.RunFrame();
    return 0;
}
