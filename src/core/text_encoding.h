#pragma once

#include <string>
#include <string_view>

// Decodes CP932 (Japanese Windows Shift-JIS) to UTF-8. Bytes that do not
// decode, including a lead byte cut off at the end, become U+FFFD.
std::string Cp932ToUtf8(std::string_view bytes);
