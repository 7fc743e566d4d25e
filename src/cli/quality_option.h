#pragma once

#include <optional>
#include <string>

// The output qualities a command can be told to use with --quality NAME, as
// the OUTPUT_QUALITY values the player takes (0 exact, 1 clean).
std::optional<int> QualityNamed(const std::string& name);
