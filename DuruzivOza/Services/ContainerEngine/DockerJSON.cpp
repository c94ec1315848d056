#include "Services/ContainerEngine/DockerJSON.h"

#include "Services/ContainerEngine/DockerDecodingError.h"

#include <cmath>

namespace duruzivoza::DockerJSON {
namespace {

std::string kindName(const nlohmann::json& value) {
    switch (value.type()) {
    case nlohmann::json::value_t::null:
        return "null";
    case nlohmann::json::value_t::boolean:
        return "a Boolean";
    case nlohmann::json::value_t::number_float:
        return "a number with a fraction";
    case nlohmann::json::value_t::number_integer:
    case nlohmann::json::value_t::number_unsigned:
        return "a number";
    case nlohmann::json::value_t::string:
        return "a string";
    case nlohmann::json::value_t::array:
        return "an array";
    case nlohmann::json::value_t::object:
        return "an object";
    default:
        return "another kind of value";
    }
}

[[noreturn]] void mismatch(std::string_view where, std::string_view expected, const nlohmann::json& found) {
    throw DockerDecodingError(std::string(where) + ": expected " + std::string(expected) + ", found " +
                              kindName(found));
}

} // namespace

nlohmann::json parse(std::string_view body) {
    try {
        return nlohmann::json::parse(body.begin(), body.end());
    } catch (const nlohmann::json::exception& error) {
        throw DockerDecodingError(std::string("not valid JSON: ") + error.what());
    }
}

void requireObject(const nlohmann::json& value, std::string_view where) {
    if (!value.is_object()) {
        mismatch(where, "an object", value);
    }
}

void requireArray(const nlohmann::json& value, std::string_view where) {
    if (!value.is_array()) {
        mismatch(where, "an array", value);
    }
}

std::int64_t integer(const nlohmann::json& value, std::string_view where) {
    if (value.is_number_integer() && !value.is_number_unsigned()) {
        return value.get<std::int64_t>();
    }
    if (value.is_number_unsigned()) {
        auto number = value.get<std::uint64_t>();
        if (number > static_cast<std::uint64_t>(INT64_MAX)) {
            throw DockerDecodingError(std::string(where) + ": the number does not fit in 64 bits");
        }
        return static_cast<std::int64_t>(number);
    }
    if (value.is_number_float()) {
        double number = value.get<double>();
        // 2^63 is the first whole number past the signed range.
        constexpr double limit = 9223372036854775808.0;
        if (!std::isfinite(number) || std::trunc(number) != number) {
            throw DockerDecodingError(std::string(where) + ": expected a whole number");
        }
        if (number >= limit || number < -limit) {
            throw DockerDecodingError(std::string(where) + ": the number does not fit in 64 bits");
        }
        return static_cast<std::int64_t>(number);
    }
    mismatch(where, "an integer", value);
}

std::string text(const nlohmann::json& value, std::string_view where) {
    if (!value.is_string()) {
        mismatch(where, "a string", value);
    }
    return value.get<std::string>();
}

Members::Members(const nlohmann::json& object, std::string where) : object_(object), where_(std::move(where)) {
    requireObject(object_, where_.empty() ? std::string_view("the document") : std::string_view(where_));
}

const nlohmann::json* Members::find(std::string_view key) const {
    auto found = object_.find(key);
    if (found == object_.end() || found->is_null()) {
        return nullptr;
    }
    return &*found;
}

std::string Members::where(std::string_view key) const {
    return where_.empty() ? std::string(key) : where_ + "." + std::string(key);
}

std::optional<std::string> Members::text(std::string_view key) const {
    const auto* value = find(key);
    if (value == nullptr) {
        return std::nullopt;
    }
    return DockerJSON::text(*value, where(key));
}

std::optional<std::int64_t> Members::integer(std::string_view key) const {
    const auto* value = find(key);
    if (value == nullptr) {
        return std::nullopt;
    }
    return DockerJSON::integer(*value, where(key));
}

std::optional<bool> Members::boolean(std::string_view key) const {
    const auto* value = find(key);
    if (value == nullptr) {
        return std::nullopt;
    }
    if (!value->is_boolean()) {
        mismatch(where(key), "true or false", *value);
    }
    return value->get<bool>();
}

std::optional<std::vector<std::string>> Members::texts(std::string_view key) const {
    const auto* value = array(key);
    if (value == nullptr) {
        return std::nullopt;
    }
    std::vector<std::string> result;
    result.reserve(value->size());
    for (std::size_t index = 0; index < value->size(); ++index) {
        result.push_back(DockerJSON::text((*value)[index], where(key) + "[" + std::to_string(index) + "]"));
    }
    return result;
}

std::optional<std::map<std::string, std::string>> Members::textMap(std::string_view key) const {
    const auto* value = object(key);
    if (value == nullptr) {
        return std::nullopt;
    }
    std::map<std::string, std::string> result;
    for (const auto& [name, member] : value->items()) {
        result.emplace(name, DockerJSON::text(member, where(key) + "." + name));
    }
    return result;
}

const nlohmann::json* Members::object(std::string_view key) const {
    const auto* value = find(key);
    if (value != nullptr) {
        requireObject(*value, where(key));
    }
    return value;
}

const nlohmann::json* Members::array(std::string_view key) const {
    const auto* value = find(key);
    if (value != nullptr) {
        requireArray(*value, where(key));
    }
    return value;
}

} // namespace duruzivoza::DockerJSON
