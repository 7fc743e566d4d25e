/*
 * Converts text of uncertain encoding to UTF-8 and checks or repairs UTF-8. TextToUtf8 lets IsUtf8
 * decide and passes what fails to Cp932ToUtf8, which runs iconv in pieces through a small buffer.
 * CleanUtf8 does not guess an encoding: it walks the bytes with Utf8SequenceLength and replaces
 * what is malformed. The functions share no state, and each conversion opens its own iconv
 * descriptor.
 */
#include "base/text_encoding.h"

#include <iconv.h>

#include <cerrno>
#include <cstdint>

namespace {
constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// Owns one iconv descriptor for the duration of a conversion.
class Converter {
public:
    Converter() : cd_(iconv_open("UTF-8", "CP932")) {}
    ~Converter() {
        if (Ok()) iconv_close(cd_);
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;
    // iconv_open reports failure as -1 cast to iconv_t, not as a null pointer.
    bool Ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }
    iconv_t Get() const { return cd_; }

private:
    iconv_t cd_;
};

// Without CP932 support, keep ASCII and mark everything else as undecodable.
std::string AsciiOnly(std::string_view bytes) {
    std::string out;
    for (char c : bytes) {
        if (static_cast<unsigned char>(c) < 0x80)
            out += c;
        else
            out += kReplacement;
    }
    return out;
}
}  // namespace

std::string Cp932ToUtf8(std::string_view bytes) {
    Converter converter;
    if (!converter.Ok()) return AsciiOnly(bytes);
    std::string out;
    char buffer[256];
    // iconv takes a non-const pointer to its input although it only reads the bytes.
    char* in = const_cast<char*>(bytes.data());
    std::size_t inLeft = bytes.size();
    while (inLeft > 0) {
        char* dst = buffer;
        std::size_t dstLeft = sizeof buffer;
        const std::size_t result = iconv(converter.Get(), &in, &inLeft, &dst, &dstLeft);
        // iconv moves `in` and `dst` forward even when it returns an error, so what was converted
        // before the stop is stored first. E2BIG only means that the buffer is full, and the next
        // round goes on from `in`.
        out.append(buffer, static_cast<std::size_t>(dst - buffer));
        if (result != static_cast<std::size_t>(-1)) continue;
        if (errno == E2BIG) continue;
        // EILSEQ or EINVAL (a lead byte cut off at the end): skip one byte.
        out += kReplacement;
        ++in;
        --inLeft;
        // The call with null pointers puts the descriptor back into its initial state before
        // decoding resumes after the skipped byte.
        iconv(converter.Get(), nullptr, nullptr, nullptr, nullptr);
    }
    return out;
}

namespace {
// The length of the well-formed UTF-8 sequence at the start of `b`, or 0.
std::size_t Utf8SequenceLength(std::string_view b) {
    const auto at = [&b](std::size_t i) { return static_cast<unsigned char>(b[i]); };
    // Reads the first byte unchecked, so `b` must not be empty; CleanUtf8 calls this only while
    // bytes are left.
    const unsigned lead = at(0);
    if (lead < 0x80) return 1;
    std::size_t length = 0;
    unsigned low = 0x80;  // the second byte's range, narrowed against overlong forms and surrogates
    unsigned high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        // For example, ED A0 80 would encode the surrogate U+D800; A0 is above the limit of 9F set
        // for ED, so the result is 0.
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return 0;
    }
    // The size test has to come first, as it guards the reads of the later bytes.
    if (b.size() < length || at(1) < low || at(1) > high) return 0;
    for (std::size_t i = 2; i < length; ++i) {
        if (at(i) < 0x80 || at(i) > 0xBF) return 0;
    }
    return length;
}
}  // namespace

std::string CleanUtf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    while (!bytes.empty()) {
        const std::size_t length = Utf8SequenceLength(bytes);
        if (length == 0) {
            out += kReplacement;
            // Just one byte is skipped, so good text right after a bad byte is kept: E3 41 gives
            // U+FFFD and "A", and ED A0 80 gives three U+FFFD.
            bytes.remove_prefix(1);
        } else {
            out += bytes.substr(0, length);
            bytes.remove_prefix(length);
        }
    }
    return out;
}

bool IsUtf8(std::string_view bytes) {
    std::size_t i = 0;
    while (i < bytes.size()) {
        const auto lead = static_cast<unsigned char>(bytes[i]);
        std::size_t length = 0;
        std::uint32_t code = 0;
        if (lead < 0x80) {
            ++i;
            continue;
        } else if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
            code = lead & 0x1Fu;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            code = lead & 0x0Fu;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            code = lead & 0x07u;
        } else {
            return false;
        }
        if (i + length > bytes.size()) return false;
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(bytes[i + k]);
            if ((next & 0xC0) != 0x80) return false;
            // Each following byte adds six bits: E3 81 82 starts with 3, becomes 193 and then
            // 12354, which is U+3042.
            code = (code << 6) | (next & 0x3Fu);
        }
        // Overlong forms, surrogates and code points past U+10FFFF are not UTF-8.
        const std::uint32_t least = length == 3 ? 0x800 : (length == 4 ? 0x10000 : 0x80);
        if (code < least || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF) return false;
        i += length;
    }
    return true;
}

std::string TextToUtf8(std::string_view bytes) {
    // Empty and pure ASCII input counts as UTF-8 and comes back unchanged. CP932 bytes that happen
    // to form valid UTF-8 are taken as UTF-8 too.
    return IsUtf8(bytes) ? std::string(bytes) : Cp932ToUtf8(bytes);
}
