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

// Text from a file that may be UTF-8 or CP932 (lists made on Japanese
// Windows): valid UTF-8 stays as it is, anything else is decoded as CP932.
std::string TextToUtf8(std::string_view bytes);

// Whether the bytes are well-formed UTF-8.
bool IsUtf8(std::string_view bytes);
