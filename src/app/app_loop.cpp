#include "app/app_loop.h"

#include <QApplication>
#include <QEventLoop>

#include "core/nsf.h"
#include "playlist/playlist.h"

void RunAppLoop(CNSF& player, CPLAYLIST& playlist, const std::function<bool()>& finished) {
    while (!finished()) {
        // An open menu stands for the original menu loop, in which no frame ran.
        const bool framesDue = player.IsLoaded() && QApplication::activePopupWidget() == nullptr;
        QCoreApplication::processEvents(framesDue ? QEventLoop::AllEvents : QEventLoop::WaitForMoreEvents);
        // Windows closed with deleteLater go now: this loop is no QEventLoop.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (finished()) break;
        if (!framesDue) continue;
        player.RunFrame();
        playlist.Idle();
    }
}
