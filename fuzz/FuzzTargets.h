#pragma once

#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

// The fuzz targets' entry functions. Each takes any bytes and feeds them to
// one parser of outside input; a parser may refuse the bytes with its own
// documented error, and anything else (a crash, a sanitizer report, another
// exception, a broken property) is a finding. The libFuzzer programs and the
// replay test call the very same functions.
namespace deruzev::fuzz {

struct Target {
    const char* name;
    void (*run)(std::string_view input);
};

// For a fuzz program, once before the first input: the engine's log goes to
// a scratch folder (never the user's) and stays off standard error.
void prepare();

// Every target, by name ("day_file", "http_response", ...).
std::span<const Target> targets();
const Target* target(std::string_view name);

// A property that does not hold for an input.
class PropertyViolation : public std::logic_error {
public:
    using std::logic_error::logic_error;
};

// Inputs that stand for several files are cut at this line.
inline constexpr std::string_view partSeparator = "\n====\n";
std::vector<std::string_view> parts(std::string_view input, std::size_t count);

} // namespace deruzev::fuzz
