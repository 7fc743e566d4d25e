/*
 * Compares a name with a list of wildcard patterns. MatchesWildcard tries the patterns between
 * semicolons from left to right and stops at the first that MatchesOne accepts for the whole name.
 */
#include "playlist/wildcard.h"

namespace {
char Lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// "?" stands for one character, which in a UTF-8 name may be several bytes.
std::size_t NextCharacter(std::string_view text, std::size_t at) {
    ++at;
    while (at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) ++at;
    return at;
}
bool MatchesOne(std::string_view pattern, std::string_view name) {
    // Greedy matching with one back-track point: linear in practice, never exponential.
    std::size_t p = 0, n = 0;
    std::size_t star = std::string_view::npos, resume = 0;
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            // The star first stands for nothing; `resume` marks where the name goes on after it.
            star = p++;
            resume = n;
        } else if (p < pattern.size() && pattern[p] == '?') {
            ++p;
            n = NextCharacter(name, n);
        } else if (p < pattern.size() && Lower(pattern[p]) == Lower(name[n])) {
            ++p;
            ++n;
        } else if (star != std::string_view::npos) {
            // On a mismatch the last star takes one more byte and the pattern restarts behind it:
            // "*ab" on "aab" fails at the second "a", then matches from there.
            p = star + 1;
            n = ++resume;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    // Only trailing stars may be left over, as they can match nothing.
    return p == pattern.size();
}
}  // namespace

bool MatchesWildcard(std::string_view patterns, std::string_view name) {
    while (true) {
        const std::size_t end = patterns.find(';');
        if (MatchesOne(patterns.substr(0, end), name)) return true;
        if (end == std::string_view::npos) return false;
        patterns.remove_prefix(end + 1);
    }
}
