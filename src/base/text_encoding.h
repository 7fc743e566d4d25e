#pragma once

#include <string>
#include <string_view>

// Decodes CP932 (Japanese Windows Shift-JIS) to UTF-8. Bytes that do not
// decode, including a lead byte cut off at the end, become U+FFFD.
std::string Cp932ToUtf8(std::string_view bytes);

// Keeps valid UTF-8 as it is; every byte that does not begin or continue a
// well-formed sequence (overlong forms, surrogates and values past U+10FFFF
// included) becomes U+FFFD.
std::string CleanUtf8(std::string_view bytes);
