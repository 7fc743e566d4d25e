/*
 * Sorts a command line into positional arguments, option values and flags in one pass, stopping at
 * the first error. Values stay text until Number or Seconds converts them on request. Those two
 * report through the same error string as the parse, replacing what it held, so Error() has to be
 * read after construction and again after the conversions.
 */
#include "cli/arguments.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace {
bool Contains(const std::vector<std::string>& list, const std::string& s) {
    return std::find(list.begin(), list.end(), s) != list.end();
}
}  // namespace

Arguments::Arguments(const std::vector<std::string>& args, const std::vector<std::string>& valued,
                     const std::vector<std::string>& flags) {
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // A lone "-" and an empty string are positional; "-5" is taken as an option name.
        if (a.size() < 2 || a[0] != '-') {
            positional_.push_back(a);
            continue;
        }
        // Only names starting with "--" are split at "="; otherwise equals is npos and substr
        // returns the whole argument.
        const auto equals = a.starts_with("--") ? a.find('=') : std::string::npos;
        const std::string name = a.substr(0, equals);
        // Checked before storing, so "--name=1 --name 2" fails in either spelling, and Value finds
        // at most one entry per name.
        if (Given(name)) {
            error_ = name + " is given twice";
            return;
        }
        if (Contains(valued, name)) {
            if (equals != std::string::npos) {
                values_.emplace_back(name, a.substr(equals + 1));
            } else if (i + 1 < args.size()) {
                // Takes the next argument whatever it looks like, so "--name -3" works, and
                // advances i so that it isn't parsed again.
                values_.emplace_back(name, args[++i]);
            } else {
                error_ = name + " needs a value";
                return;
            }
        } else if (Contains(flags, name)) {
            if (equals != std::string::npos) {
                error_ = name + " takes no value";
                return;
            }
            flags_.push_back(name);
        } else {
            error_ = "unknown option " + name;
            return;
        }
    }
}

bool Arguments::Given(const std::string& name) const {
    return Value(name).has_value() || Flag(name);
}

std::optional<std::string> Arguments::Value(const std::string& name) const {
    for (const auto& [option, value] : values_) {
        if (option == name) return value;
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
    // The end check rejects trailing text such as "12x"; empty text and int overflow show up in
    // ec. The fallback itself isn't checked against the range.
    if (ec != std::errc() || end != text->data() + text->size() || value < min || value > max) {
        error_ = name + " wants a whole number from " + std::to_string(min) + " to " + std::to_string(max);
        return fallback;
    }
    return value;
}

std::optional<double> Arguments::Seconds(const std::string& name, double max) {
    const auto text = Value(name);
    if (!text) return std::nullopt;
    // from_chars, not strtod: the user's locale may want a decimal comma.
    double value = 0;
    const auto [end, ec] = std::from_chars(text->data(), text->data() + text->size(), value);
    // from_chars accepts "inf" and "nan", and a NaN would pass both comparisons, hence isfinite.
    if (ec != std::errc() || end != text->data() + text->size() || !std::isfinite(value) || value <= 0 ||
        value > max) {
        error_ =
            name + " wants a number of seconds above 0 and at most " + std::to_string(static_cast<int>(max));
        // The same result as for an absent option; only Error() tells them apart.
        return std::nullopt;
    }
    return value;
}
