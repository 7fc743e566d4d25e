#include "cli/arguments.h"

#include <algorithm>
#include <charconv>

namespace {
bool Contains(const std::vector<std::string>& list, const std::string& s) {
    return std::find(list.begin(), list.end(), s) != list.end();
}
}  // namespace

Arguments::Arguments(const std::vector<std::string>& args, const std::vector<std::string>& valued,
                     const std::vector<std::string>& flags) {
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a.size() < 2 || a[0] != '-') {
            positional_.push_back(a);
        } else if (Contains(valued, a)) {
            if (i + 1 >= args.size()) {
                error_ = a + " needs a value";
                return;
            }
            values_.emplace_back(a, args[++i]);
        } else if (Contains(flags, a)) {
            flags_.push_back(a);
        } else {
            error_ = "unknown option " + a;
            return;
        }
    }
}

std::optional<std::string> Arguments::Value(const std::string& name) const {
    for (auto it = values_.rbegin(); it != values_.rend(); ++it) {
        if (it->first == name) return it->second;
    }
    return std::nullopt;
}

bool Arguments::Flag(const std::string& name) const {
    return Contains(flags_, name);
}

int Arguments::Number(const std::string& name, int fallback, int min, int max) {
    const auto text = Value(name);
    if (!text) return fallback;
    int value = 0;
    const auto [end, ec] = std::from_chars(text->data(), text->data() + text->size(), value);
    if (ec != std::errc() || end != text->data() + text->size() || value < min || value > max) {
        error_ = name + " wants a whole number from " + std::to_string(min) + " to " + std::to_string(max);
        return fallback;
    }
    return value;
}
