/*
 * Checks a matcher that takes a pattern and a name and must cover the whole name, first on a table
 * of small cases and then on one input chosen for its cost.
 */
#include "playlist/wildcard.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(Wildcard, MatchesAsFileSearchDoesIgnoringCase) {
    struct Case {
        std::string pattern;
        std::string name;
        bool matches;
    };
    // A star may also stand for nothing, so "*.NSF" matches ".nsf". In "xxaxxbxxbxc" the last star
    // can take "xxbx", which leaves the final "c" to match.
    const std::vector<Case> cases = {
        {"*.NSF", "song.nsf", true},
        {"*.nsf", "SONG.NSF", true},
        {"*.NSF", "a.b.Nsf", true},
        {"*.NSF", ".nsf", true},
        {"*.NSF", "song.nsfe", false},
        {"*.NSF", "song.nsf.txt", false},
        {"*.NSF", "nsf", false},
        {"*.NSF", "曲.nsf", true},
        {"song?.nsf", "song1.nsf", true},
        {"song?.nsf", "song.nsf", false},
        {"?.nsf", "曲.nsf", true},  // one character, however many bytes
        {"*", "anything", true},
        {"*a*b*c", "xxaxxbxxbxc", true},
        {"*a*b*c", "xxaxxbxxbx", false},
        {"exact.nsf", "EXACT.NSF", true},
        {"exact.nsf", "exact.nsf2", false},
        {"", "", true},
        {"", "a", false},
        {"*.nsf;*.nsfe", "song.NSFE", true},  // any of several patterns
        {"*.nsf;*.nsfe", "song.nsf", true},
        {"*.nsf;*.nsfe", "song.nsf2", false},
        {"*.nsf;", "", true},  // an empty pattern among them matches an empty name only
    };
    for (const Case& c : cases)
        EXPECT_EQ(MatchesWildcard(c.pattern, c.name), c.matches) << c.pattern << " " << c.name;
}

TEST(Wildcard, ManyStarsStayFast) {
    // A back-tracking matcher would take exponential time here.
    const std::string name(2000, 'a');
    // The name has no "b", so the match must fail, but only after the twelve "a" parts have found
    // places among 2000 letters.
    EXPECT_FALSE(MatchesWildcard("*a*a*a*a*a*a*a*a*a*a*a*a*b", name));
}

}  // namespace
