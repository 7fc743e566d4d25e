/*
 * Reports two refused buffers and checks that only the first is kept: one Take hands it out, the
 * next gives an empty string.
 */
#include "core/device_notice.h"

#include <gtest/gtest.h>

#include "base/log.h"
#include "support/test_support.h"

namespace {

TEST(DeviceNotice, TellsTheFirstRefusedBufferOnceInTheLogAndOnceToTheWindow) {
    TempDir home;
    Log log(home.Path());
    DeviceNotice notice(log);
    EXPECT_EQ(notice.Take(), "");
    notice.BufferRefused("long noise");
    notice.BufferRefused("pulse 1 duty 0");  // a later device, after an engine switch
    const std::string expected = std::string(DeviceNotice::kBufferRefused) + " (long noise)";
    EXPECT_EQ(notice.Take(), expected);
    EXPECT_EQ(notice.Take(), "");
    // The log is still open here, so its line must already have reached the file.
    const std::string text = ReadText(home / "log.txt");
    EXPECT_NE(text.find("* " + expected + "\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("pulse 1"), std::string::npos) << text;
}

}  // namespace
