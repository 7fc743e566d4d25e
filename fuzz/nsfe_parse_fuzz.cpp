// Reads arbitrary bytes as an NSFe file (and as NSF2 metadata behind an NSF
// header): nothing may crash or hang, a refusal always says why, and what is
// read keeps the reader's promises.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <span>
#include <string>
#include <vector>

#include "base/text_encoding.h"
#include "core/nsf_file.h"

namespace {

void Check(bool promise) {
    if (!promise) std::abort();
}

void CheckText(const std::string& text) {
    Check(CleanUtf8(text) == text);  // texts are well-formed UTF-8
}

void Read(std::span<const std::uint8_t> bytes) {
    const NsfReadResult result = ReadNsfFile(bytes);
    Check(result.file.has_value() == (result.error == NsfReadResult::Error::None));
    Check(result.error != NsfReadResult::Error::Malformed || !result.reason.empty());
    if (!result.file) return;
    const NsfFile& file = *result.file;
    Check(file.data.size() <= kMaxNsfDataBytes);
    for (int track : file.metadata.playOrder) Check(track >= 0 && track < file.header.songCount);
    for (const std::string& title : file.metadata.trackTitles) CheckText(title);
    CheckText(file.metadata.title);
    CheckText(file.metadata.ripper);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span input(data, size);
    Read(input);

    // The same bytes as chunks: after the NSFe magic, and after a version-2
    // header that points past four bytes of program data.
    std::vector<std::uint8_t> nsfe = {'N', 'S', 'F', 'E'};
    nsfe.insert(nsfe.end(), input.begin(), input.end());
    Read(nsfe);
    std::vector<std::uint8_t> nsf2(128 + 4, 0x60);
    const std::uint8_t head[] = {'N', 'E', 'S', 'M', 0x1A, 0x02, 3, 1};
    std::copy(std::begin(head), std::end(head), nsf2.begin());
    nsf2[0x7C] = size > 0 ? data[0] : 0;  // the flags, bit 7 included
    nsf2[0x7D] = 4;
    nsf2[0x7E] = nsf2[0x7F] = 0;
    nsf2.insert(nsf2.end(), input.begin(), input.end());
    Read(nsf2);
    return 0;
}
