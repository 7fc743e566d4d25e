#include <gtest/gtest.h>

#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "xvfb/x_server.h"

// The windows on a real X server of their own: SORVEL_WM=openbox runs them
// under a window manager, anything else without one.
int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (::testing::GTEST_FLAG(list_tests)) return RUN_ALL_TESTS();
    const char* wm = std::getenv("SORVEL_WM");
    XServer server(wm != nullptr && std::strcmp(wm, "openbox") == 0);
    if (!server.Ok()) {
        std::fprintf(stderr, "no X server for the real-window tests: %s\n", server.Error().c_str());
        return 1;
    }
    qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
