#pragma once

#include <string_view>

// File-search matching of a base name against a pattern such as "*.NSF":
// "*" stands for any run of characters, "?" for any one, and letters match
// regardless of case (ASCII), as Windows file search compares names.
// Several patterns separated by ";" ("*.nsf;*.nsfe") match when any one does.
bool MatchesWildcard(std::string_view pattern, std::string_view name);
