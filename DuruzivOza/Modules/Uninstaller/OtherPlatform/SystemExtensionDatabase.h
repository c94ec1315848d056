#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace duruzivoza {

// One system extension the platform's database knows.
struct SystemExtensionRecord {
    std::string identifier{};
    std::optional<std::string> teamIdentifier{};
    // The path of the application that carries the extension.
    std::optional<std::string> containerPath{};
    std::optional<std::string> state{};
    // The folder around the staged copy of the extension.
    std::optional<std::filesystem::path> stagedDirectory{};
    std::vector<std::string> categories{};

    // Some category ends with "network_extension".
    bool isNetworkExtension() const;

    friend bool operator==(const SystemExtensionRecord&, const SystemExtensionRecord&) = default;
};

// The system-extension database under the system root. Absent on this
// system; read when it is there.
namespace SystemExtensionDatabase {

std::filesystem::path url(const std::filesystem::path& systemRoot);

// The records in file order; none when the file cannot be read or parsed, or
// when "extensions" is not an array of dictionaries (one bad element rejects
// the whole array). Entries without a text "identifier" are skipped.
std::vector<SystemExtensionRecord> read(const std::filesystem::path& url);

// The same over the file's bytes.
std::vector<SystemExtensionRecord> parse(std::string_view bytes);

} // namespace SystemExtensionDatabase
} // namespace duruzivoza
