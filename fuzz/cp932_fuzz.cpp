// Decodes arbitrary bytes from CP932: whatever comes in, well-formed UTF-8
// comes out, and text that is UTF-8 already is kept as it is.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "base/text_encoding.h"

namespace {
void Check(bool condition) {
    if (!condition) std::abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    Check(IsUtf8(Cp932ToUtf8(bytes)));
    const std::string text = TextToUtf8(bytes);
    Check(IsUtf8(text));
    if (IsUtf8(bytes)) Check(text == bytes);
    return 0;
}
