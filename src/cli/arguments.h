#pragma once

#include <optional>
#include <string>
#include <vector>

// A command's arguments split into positional ones and --options. Options
// named in `valued` take the next argument as their value; the rest are flags.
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

private:
    std::vector<std::string> positional_;
    std::vector<std::pair<std::string, std::string>> values_;
    std::vector<std::string> flags_;
    std::string error_;
};
