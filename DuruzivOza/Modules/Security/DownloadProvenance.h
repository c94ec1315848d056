#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace duruzivoza {

// Where an application bundle came from, as far as the file system records it.
struct DownloadProvenance {
    // The program that downloaded it, from the quarantine mark.
    std::optional<std::string> agent{};
    // When the quarantine mark was made.
    std::optional<std::chrono::system_clock::time_point> arrivedAt{};
    // Where it was downloaded from, in the attribute's order.
    std::vector<std::string> addresses{};
    bool isQuarantined = false;
    bool isFromAppStore = false;

    // Nothing recorded.
    static const DownloadProvenance& unrecorded();

    friend bool operator==(const DownloadProvenance&, const DownloadProvenance&) = default;
};

// Reads where a program came from: the address attributes browsers and
// download tools leave on it, and the parsers of the marks a bundle of the
// other platform carries (its own reader sits beside that platform's other
// readers). Only reads; keeps no state.
namespace ProvenanceReader {

// The freedesktop attributes browsers and download tools write: the address
// the file came from and the page that led to it, each a plain text (stored
// as "user.xdg.origin.url" and "user.xdg.referrer.url").
inline constexpr std::string_view originAttribute = "xdg.origin.url";
inline constexpr std::string_view referrerAttribute = "xdg.referrer.url";

// The origin and the referrer address of the entry itself (a link's own),
// each once. Never throws.
DownloadProvenance read(const std::filesystem::path& url);

// Adds the origin and the referrer address to `provenance`, each when it is
// not listed yet.
void addAddresses(const std::filesystem::path& url, DownloadProvenance& provenance);

struct QuarantineMark {
    std::optional<std::string> agent{};
    std::optional<std::chrono::system_clock::time_point> arrivedAt{};
    friend bool operator==(const QuarantineMark&, const QuarantineMark&) = default;
};

// "flags;hex-time;agent;..." : the agent is the trimmed third field, the date
// the second field read as an unsigned 32-bit hexadecimal number of seconds
// since 1970.
QuarantineMark parseQuarantine(std::string_view value);

// A property list holding a list of addresses (trimmed, empty ones dropped)
// or a single non-empty text (kept as it is); anything else gives nothing.
std::vector<std::string> parseWhereFroms(std::string_view data);

// One freedesktop address attribute: its text trimmed, when it is valid
// UTF-8 without control characters and not empty.
std::optional<std::string> parseAddressAttribute(std::string_view value);

// The hexadecimal date field: digits 0-9, a-f, A-F, one optional leading "+"
// or a "-" before a zero value, no blanks, no "0x", at most FFFFFFFF.
std::optional<std::uint32_t> parseHexSeconds(std::string_view field);

// The raw bytes of one extended attribute of the entry itself, or nothing.
std::optional<std::string> attribute(std::string_view name, const std::filesystem::path& url);

} // namespace ProvenanceReader
} // namespace duruzivoza
