// One render through the recording path, as a plain C function: scripts/ab-render
// builds it with the whole core into a shared object, once for each of two
// builds, so that one benchmark process can time both.
#include <memory>
#include <string>
#include <utility>

#include "base/clock.h"
#include "base/log.h"
#include "base/temp_folder.h"
#include "core/nsf.h"
#include "session/recording.h"

// 0 when `seconds` of `path` rendered at `quality` (0 exact, 1 clean); else not.
extern "C" int sorvel_ab_render(const char* path, int quality, int seconds) {
    TempFolder folder("sorvel-ab");
    FakeClock clock;
    Log log(folder.Path());
    PlayerServices services{clock, log, folder.Path()};
    services.ownsSettings = false;
    auto player = std::make_unique<CNSF>(std::move(services));
    player->SetOutputQuality(quality, 0);
    if (!player->Load(path)) return 1;
    const std::string out = (folder.Path() / "ab.wav").string();
    return RecordWav(*player, {out, seconds, false}).ok ? 0 : 2;
}
