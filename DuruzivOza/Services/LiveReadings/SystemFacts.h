#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace duruzivoza {

// The machine's fixed facts for the overview's machine card and the problem
// report. Read below `root` ("/" on the running system); never fails.
struct SystemFacts {
    std::optional<std::string> chip; // the first "model name" of cpuinfo
    std::int64_t memoryBytes = 0;
    std::string systemVersion; // the kernel release as "6.1" or "6.5.7"
    double uptime = 0;         // seconds since boot
    std::string systemName;    // the distribution's PRETTY_NAME, else "Linux"

    static SystemFacts current(const std::filesystem::path& root = "/");

    // The machine model (DMI product_name, else the device-tree model), read
    // afresh; nothing when unreadable or blank.
    static std::optional<std::string> model(const std::filesystem::path& root = "/");

    // The pieces, from their texts.
    static std::optional<std::string> processorName(std::string_view cpuinfo);
    static std::string versionOfRelease(std::string_view kernelRelease);
    static std::optional<std::string> prettyName(std::string_view osRelease);
    static std::optional<double> uptimeSeconds(std::string_view uptimeText);

    friend bool operator==(const SystemFacts&, const SystemFacts&) = default;
};

} // namespace duruzivoza
