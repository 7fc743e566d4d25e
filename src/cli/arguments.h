#pragma once

#include <optional>
#include <string>
#include <vector>

// A command's arguments split into positional ones and --options. Options
// named in `valued` take a value, as `--name value` or `--name=value`; the
// rest are flags. An unknown option, a missing value, a value given to a
// flag and an option given twice are errors: a script that says a thing
// twice has a mistake in it, and the last word winning would hide it.
class Arguments {
public:
    Arguments(const std::vector<std::string>& args, const std::vector<std::string>& valued,
              const std::vector<std::string>& flags);

    const std::string& Error() const { return error_; }  // empty when the arguments parsed
    const std::vector<std::string>& Positional() const { return positional_; }
    std::optional<std::string> Value(const std::string& name) const;
    bool Flag(const std::string& name) const;
    // The option as a whole number in [min, max]; the fallback when absent.
    // Sets the error when present but not such a number.
    int Number(const std::string& name, int fallback, int min, int max);
    // The option as a number of seconds, fractions allowed, in (0, max];
    // nullopt when absent. Sets the error when present but not such a number.
    std::optional<double> Seconds(const std::string& name, double max);

private:
    bool Given(const std::string& name) const;

    std::vector<std::string> positional_;
    std::vector<std::pair<std::string, std::string>> values_;
    std::vector<std::string> flags_;
    std::string error_;
};
