#include "app/record_dialog.h"

#include <gtest/gtest.h>

#include <QString>

namespace {

TEST(RecordDialogSeconds, StayWithinADay) {
    const std::vector<std::pair<const char*, int>> cases = {
        {"90", 90},
        {"90s", 90},
        {"", 0},
        {"-5", 0},
        {"86400", 86400},
        {"86401", 86400},
        {"35791395", 86400},  // times 60 overflowed an int
        {"99999999999999999999", 86400},
    };
    for (const auto& [text, seconds] : cases) EXPECT_EQ(RecordSeconds(QString(text)), seconds) << text;
}

}  // namespace
