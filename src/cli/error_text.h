#pragma once

#include <string>
#include <vector>

#include "playlist/open_error.h"

// Why a file could not be opened, in the words the command line uses.
std::string ReasonText(OpenError error);

// The reason with the extractor's own complaints appended, in one line.
std::string ReasonText(OpenError error, const std::vector<std::string>& details);
