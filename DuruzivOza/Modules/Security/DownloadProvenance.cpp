#include "Modules/Security/DownloadProvenance.h"

#include "Platform/ExtendedAttributes.h"
#include "Support/PercentEncoding.h"
#include "Support/PropertyList.h"
#include "Support/TextTrimming.h"
#include "Support/ValidUtf8.h"

#include <algorithm>
#include <cstdint>
#include <system_error>

namespace duruzivoza {

const DownloadProvenance& DownloadProvenance::unrecorded() {
    static const DownloadProvenance value{};
    return value;
}

namespace ProvenanceReader {
namespace {

std::vector<std::string_view> fields(std::string_view text) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (true) {
        std::size_t end = text.find(';', start);
        if (end == std::string_view::npos) {
            parts.push_back(text.substr(start));
            return parts;
        }
        parts.push_back(text.substr(start, end - start));
        start = end + 1;
    }
}

std::string trimmedKeepingLineBreaks(std::string_view text) { return std::string(TextTrimming::trimmed(text, false)); }

} // namespace

std::optional<std::uint32_t> parseHexSeconds(std::string_view field) {
    bool negative = false;
    if (!field.empty() && (field.front() == '+' || field.front() == '-')) {
        negative = field.front() == '-';
        field.remove_prefix(1);
    }
    if (field.empty()) {
        return std::nullopt;
    }
    std::uint64_t value = 0;
    for (char c : field) {
        int digit = hexDigitValue(c);
        if (digit < 0) {
            return std::nullopt;
        }
        value = value * 16 + static_cast<std::uint64_t>(digit);
        if (value > 0xFFFFFFFFu) {
            return std::nullopt;
        }
    }
    // The unsigned parser takes "-0" as zero and refuses any other negative value.
    if (negative && value != 0) {
        return std::nullopt;
    }
    return static_cast<std::uint32_t>(value);
}

QuarantineMark parseQuarantine(std::string_view value) {
    QuarantineMark mark;
    auto parts = fields(value);
    if (parts.size() < 2) {
        return mark;
    }
    if (parts.size() >= 3) {
        auto agent = trimmedKeepingLineBreaks(parts[2]);
        if (!agent.empty()) {
            mark.agent = std::move(agent);
        }
    }
    if (auto seconds = parseHexSeconds(parts[1])) {
        mark.arrivedAt = std::chrono::system_clock::time_point(std::chrono::seconds(*seconds));
    }
    return mark;
}

std::vector<std::string> parseWhereFroms(std::string_view data) {
    std::vector<std::string> addresses;
    auto value = PropertyList::parse(data);
    if (!value) {
        return addresses;
    }
    if (const auto* list = value->array()) {
        for (const auto& entry : *list) {
            if (entry.text() == nullptr) {
                return {};
            }
        }
        for (const auto& entry : *list) {
            auto address = trimmedKeepingLineBreaks(*entry.text());
            if (!address.empty()) {
                addresses.push_back(std::move(address));
            }
        }
        return addresses;
    }
    if (const auto* text = value->text(); text != nullptr && !text->empty()) {
        addresses.push_back(*text);
    }
    return addresses;
}

std::optional<std::string> parseAddressAttribute(std::string_view value) {
    if (!isValidUtf8(value)) {
        return std::nullopt;
    }
    while (!value.empty() &&
           (value.front() == ' ' || value.front() == '\t' || value.front() == '\n' || value.front() == '\r')) {
        value.remove_prefix(1);
    }
    while (!value.empty() &&
           (value.back() == ' ' || value.back() == '\t' || value.back() == '\n' || value.back() == '\r')) {
        value.remove_suffix(1);
    }
    if (value.empty() || std::any_of(value.begin(), value.end(),
                                     [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == '\x7f'; })) {
        return std::nullopt;
    }
    return std::string(value);
}

std::optional<std::string> attribute(std::string_view name, const std::filesystem::path& url) {
    return ExtendedAttributes::read(url, name);
}

DownloadProvenance read(const std::filesystem::path& url) {
    DownloadProvenance provenance;
    addAddresses(url, provenance);
    return provenance;
}

void addAddresses(const std::filesystem::path& url, DownloadProvenance& provenance) {
    for (auto name : {originAttribute, referrerAttribute}) {
        auto value = attribute(name, url);
        auto address = value ? parseAddressAttribute(*value) : std::nullopt;
        if (address && std::find(provenance.addresses.begin(), provenance.addresses.end(), *address) ==
                           provenance.addresses.end()) {
            provenance.addresses.push_back(std::move(*address));
        }
    }
}

} // namespace ProvenanceReader
} // namespace duruzivoza
