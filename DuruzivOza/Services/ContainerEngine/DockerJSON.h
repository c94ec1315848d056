#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Strict reading of the engine's JSON answers: members are matched exactly,
// unknown ones ignored; an absent member and null read as nothing; a present
// value of the wrong kind throws DockerDecodingError, failing the whole
// document.
namespace duruzivoza::DockerJSON {

// The document of an answer body; throws DockerDecodingError when it is not JSON.
nlohmann::json parse(std::string_view body);

// Throws unless the value is an object; `where` names it in the error.
void requireObject(const nlohmann::json& value, std::string_view where);
void requireArray(const nlohmann::json& value, std::string_view where);

// A whole number that fits in 64 bits (an integer, or a number written with a
// fraction or exponent whose value is whole).
std::int64_t integer(const nlohmann::json& value, std::string_view where);
std::string text(const nlohmann::json& value, std::string_view where);

// The members of one object, read by the rules above.
class Members {
public:
    Members(const nlohmann::json& object, std::string where);

    // The member, or nullptr when it is absent or null.
    const nlohmann::json* find(std::string_view key) const;
    // The path of a member for error texts ("Images[2].Size").
    std::string where(std::string_view key) const;

    std::optional<std::string> text(std::string_view key) const;
    std::optional<std::int64_t> integer(std::string_view key) const;
    std::optional<bool> boolean(std::string_view key) const;
    std::optional<std::vector<std::string>> texts(std::string_view key) const;
    // An object whose values are all strings.
    std::optional<std::map<std::string, std::string>> textMap(std::string_view key) const;
    // A nested object or array (nullptr when absent or null).
    const nlohmann::json* object(std::string_view key) const;
    const nlohmann::json* array(std::string_view key) const;

private:
    const nlohmann::json& object_;
    std::string where_;
};

} // namespace duruzivoza::DockerJSON
