/*
 * Matching is exact and case-sensitive; other names, even an empty one, give nullopt.
 */
#include "cli/quality_option.h"

std::optional<int> QualityNamed(const std::string& name) {
    if (name == "exact") return 0;
    if (name == "clean") return 1;
    return std::nullopt;
}
