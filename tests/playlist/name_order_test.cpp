#include "playlist/name_order.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

TEST(NameLess, NumbersByValueLettersWithoutCaseThenBytes) {
    const struct {
        const char* before;
        const char* after;
    } cases[] = {
        {"2 x.nsf", "10 y.nsf"},                                    // by value, not by the first digit
        {"track9.nsf", "track10.nsf"},                              // within a name
        {"a2b3.nsf", "a2b10.nsf"},                                  // the second run decides
        {"99999999999999999999.nsf", "100000000000000000000.nsf"},  // longer than any integer
        {"Beta.nsf", "gamma.nsf"},                                  // letters without case
        {"alpha.nsf", "Beta.nsf"},                                  //
        {"a.nsf", "a1.nsf"},                                        // a shorter name first where they part
        {"a01.nsf", "a1.nsf"},                                      // equal values: bytes decide
        {"A.nsf", "a.nsf"},                                         // equal without case: bytes decide
        {"x.nsf", "\xE6\x9B\xB2.nsf"},                              // other bytes by value
    };
    for (const auto& c : cases) {
        EXPECT_TRUE(NameLess(c.before, c.after)) << c.before << " < " << c.after;
        EXPECT_FALSE(NameLess(c.after, c.before)) << c.after << " > " << c.before;
    }
    EXPECT_FALSE(NameLess("same.nsf", "same.nsf"));
}

TEST(NameLess, SortsAFolderAsAFileManagerShowsIt) {
    std::vector<std::string> names = {"10 End.nsf", "1 Title.NSF", "02 Stage.nsf", "2 stage.nsf",
                                      "Boss.nsfe",  "3 Map.nsf",   "boss.nsf"};
    std::sort(names.begin(), names.end(), NameLess);
    const std::vector<std::string> expected = {"1 Title.NSF", "02 Stage.nsf", "2 stage.nsf", "3 Map.nsf",
                                               "10 End.nsf",  "boss.nsf",     "Boss.nsfe"};
    EXPECT_EQ(names, expected);
}

}  // namespace
