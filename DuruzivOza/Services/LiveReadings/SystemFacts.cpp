/*
 * Gathers facts about the machine from small text files below a root folder, with parsers that
 * work on text alone and so can be run without the files. SystemFacts::current() reads each file
 * separately and hands its text to the matching parser; an unreadable file leaves that one fact at
 * its default and the others go on. Names pass through factText(), so a blank one becomes nothing
 * instead of an empty string. The model is not part of current() and is read only when asked for.
 */
#include "Services/LiveReadings/SystemFacts.h"

#include "Platform/KernelFile.h"
#include "Services/HostMemory/HostMemory.h"
#include "Support/ValidUtf8.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdlib>

namespace duruzivoza {

namespace {

std::string_view trimmedFact(std::string_view text) {
    // std::isspace is undefined for negative values other than EOF, so bytes above 127 must be
    // cast first where char is signed.
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) {
        text.remove_prefix(1);
    }
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) {
        text.remove_suffix(1);
    }
    return text;
}

// Text up to the first NUL, as valid UTF-8, trimmed; nothing when blank.
std::optional<std::string> factText(std::string_view text) {
    // Without a NUL, find() gives npos and substr() keeps the whole text.
    text = text.substr(0, text.find('\0'));
    std::string valid = validUtf8(text);
    std::string_view kept = trimmedFact(valid);
    if (kept.empty()) {
        return std::nullopt;
    }
    // The kept view points into the local string, so the result has to be a copy.
    return std::string(kept);
}

std::optional<std::string> readFact(const std::filesystem::path& file) {
    auto reading = KernelFile::readOnce(file, 4096);
    if (reading.error != 0) {
        return std::nullopt;
    }
    return factText(reading.text);
}

} // namespace

std::optional<std::string> SystemFacts::processorName(std::string_view cpuinfo) {
    std::size_t start = 0;
    while (start < cpuinfo.size()) {
        auto end = cpuinfo.find('\n', start);
        if (end == std::string_view::npos) {
            end = cpuinfo.size();
        }
        std::string_view line = cpuinfo.substr(start, end - start);
        // For a last line without a newline this steps past the size, which ends the loop.
        start = end + 1;
        auto colon = line.find(':');
        // The key is trimmed before comparing because cpuinfo pads it with a tab: "model name\t:
        // X" gives "model name".
        if (colon == std::string_view::npos || trimmedFact(line.substr(0, colon)) != "model name") {
            continue;
        }
        // The first matching line decides, even when its value is blank and the result is nothing.
        return factText(line.substr(colon + 1));
    }
    return std::nullopt;
}

std::string SystemFacts::versionOfRelease(std::string_view release) {
    // "6.1.0-18-amd64" gives 6.1; "6.5.7-arch1" gives 6.5.7.
    unsigned long parts[3] = {};
    // Counts the numbers parsed. "6.1.0-18-amd64" fills 6, 1 and 0, and the zero third part is
    // dropped; "6" alone gives "6.0", and text that starts with no number gives an empty string.
    int count = 0;
    const char* position = release.data();
    const char* end = release.data() + release.size();
    while (count < 3) {
        auto [next, error] = std::from_chars(position, end, parts[count]);
        if (error != std::errc()) {
            break;
        }
        ++count;
        position = next;
        if (position == end || *position != '.') {
            break;
        }
        ++position;
    }
    if (count == 0) {
        return "";
    }
    std::string text = std::to_string(parts[0]) + "." + std::to_string(parts[1]);
    if (parts[2] >= 1) {
        text += "." + std::to_string(parts[2]);
    }
    return text;
}

std::optional<std::string> SystemFacts::prettyName(std::string_view osRelease) {
    std::size_t start = 0;
    while (start < osRelease.size()) {
        auto end = osRelease.find('\n', start);
        if (end == std::string_view::npos) {
            end = osRelease.size();
        }
        std::string_view line = trimmedFact(osRelease.substr(start, end - start));
        start = end + 1;
        constexpr std::string_view key = "PRETTY_NAME=";
        if (line.substr(0, key.size()) != key) {
            continue;
        }
        std::string_view value = line.substr(key.size());
        std::string text;
        if (!value.empty() && (value.front() == '"' || value.front() == '\'')) {
            // A shell-style quoted value: backslash escapes inside double quotes.
            char quote = value.front();
            for (std::size_t i = 1; i < value.size() && value[i] != quote; ++i) {
                // A backslash is dropped and the character after it taken as it is, so an escaped
                // quote does not end the value.
                if (quote == '"' && value[i] == '\\' && i + 1 < value.size()) {
                    ++i;
                }
                text += value[i];
            }
        } else {
            text = std::string(value);
        }
        return factText(text);
    }
    return std::nullopt;
}

std::optional<double> SystemFacts::uptimeSeconds(std::string_view text) {
    text = trimmedFact(text);
    auto space = text.find(' ');
    // strtod needs a terminated string, which a view does not promise. From "350.25 1200.50" only
    // "350.25" is copied.
    std::string first(text.substr(0, space));
    if (first.empty()) {
        return std::nullopt;
    }
    char* end = nullptr;
    double value = std::strtod(first.c_str(), &end);
    // The whole field must be consumed; strtod also accepts "inf" and "nan", which the finite
    // check turns away.
    if (end != first.c_str() + first.size() || !std::isfinite(value) || !(value >= 0)) {
        return std::nullopt;
    }
    return value;
}

std::optional<std::string> SystemFacts::model(const std::filesystem::path& root) {
    if (auto product = readFact(root / "sys" / "class" / "dmi" / "id" / "product_name")) {
        return product;
    }
    return readFact(root / "proc" / "device-tree" / "model");
}

SystemFacts SystemFacts::current(const std::filesystem::path& root) {
    SystemFacts facts;
    if (auto cpuinfo = KernelFile::readOnce(root / "proc" / "cpuinfo", 1 << 16); cpuinfo.error == 0) {
        facts.chip = processorName(cpuinfo.text);
    }
    facts.memoryBytes = HostMemory::readTotalBytes(root / "proc" / "meminfo").value_or(0);
    if (auto release = KernelFile::readOnce(root / "proc" / "sys" / "kernel" / "osrelease", 256); release.error == 0) {
        facts.systemVersion = versionOfRelease(trimmedFact(release.text));
    }
    if (auto uptime = KernelFile::readOnce(root / "proc" / "uptime", 256); uptime.error == 0) {
        facts.uptime = uptimeSeconds(uptime.text).value_or(0);
    }
    std::optional<std::string> name;
    for (auto file : {root / "etc" / "os-release", root / "usr" / "lib" / "os-release"}) {
        if (auto osRelease = KernelFile::readOnce(file, 1 << 16); osRelease.error == 0) {
            name = prettyName(osRelease.text);
            // The first file that can be read settles the name, even if it holds none; the second
            // is tried only when the first is unreadable.
            break;
        }
    }
    facts.systemName = name.value_or("Linux");
    return facts;
}

} // namespace duruzivoza
