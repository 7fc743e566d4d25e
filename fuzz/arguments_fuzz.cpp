// Splits arbitrary bytes at NUL into a command line and parses it as the
// command-line program's commands do: nothing may crash, and a number taken
// is always within its range.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "cli/arguments.h"

namespace {
void Check(bool condition) {
    if (!condition) std::abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::string> args(1);
    for (std::size_t i = 0; i < size; ++i) {
        if (data[i] == 0) {
            args.emplace_back();
        } else {
            args.back() += static_cast<char>(data[i]);
        }
    }
    Arguments parsed(args, {"-o", "--song", "--seconds", "--engine"}, {"--fade"});
    const int song = parsed.Number("--song", 0, 1, 256);
    Check(song == 0 || (song >= 1 && song <= 256));
    const int seconds = parsed.Number("--seconds", 60, 0, 86400);
    Check(seconds >= 0 && seconds <= 86400);
    (void)parsed.Value("-o");
    (void)parsed.Flag("--fade");
    Check(parsed.Positional().size() <= args.size());
    return 0;
}
