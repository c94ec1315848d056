#include "Services/LinuxApplications/DebianPackageDatabase.h"

#include "Platform/RegularFile.h"
#include "Support/AsciiText.h"
#include "Support/TextTrimming.h"

#include <algorithm>
#include <charconv>
#include <system_error>

namespace duruzivoza {
namespace {

constexpr std::size_t statusLimit = 256 * 1024 * 1024;
constexpr std::size_t listLimit = 128 * 1024 * 1024;

// An Installed-Size value: digits only, within a 64-bit count. Anything else
// (a sign, a fraction, a figure beyond the count) counts as unknown; a figure
// whose bytes do not fit saturates in `installedBytes`.
std::int64_t kilobytesOf(std::string_view value) {
    std::int64_t kilobytes = 0;
    if (value.empty() || !isAsciiDigit(value.front())) {
        return 0;
    }
    auto [last, failure] = std::from_chars(value.data(), value.data() + value.size(), kilobytes);
    if (failure != std::errc() || last != value.data() + value.size()) {
        return 0;
    }
    return kilobytes;
}

// Each line of a text, in order, without its line feed; the last line ends
// with the text, whether or not a line feed closes it.
template <typename Take>
void forEachLine(std::string_view text, Take take) {
    std::size_t position = 0;
    while (position < text.size()) {
        std::size_t end = text.find('\n', position);
        if (end == std::string_view::npos) {
            end = text.size();
        }
        take(text.substr(position, end - position));
        position = end + 1;
    }
}

// Each absolute path of a file list's text, in order.
template <typename Take>
void forEachListedPath(std::string_view text, Take take) {
    forEachLine(text, [&](std::string_view line) {
        if (line.size() > 2 && line.front() == '/') {
            take(line);
        }
    });
}

} // namespace

std::vector<DebianPackage> DebianPackageDatabase::parseStatus(std::string_view text) {
    std::vector<DebianPackage> installed;
    DebianPackage current;
    bool isInstalled = false;
    auto finish = [&] {
        if (!current.name.empty() && isInstalled) {
            installed.push_back(current);
        }
        current = {};
        isInstalled = false;
    };
    // Stanzas are separated by blank lines; a line beginning with a blank
    // continues the field before it. The last stanza ends with the text,
    // whether or not a line feed closes its last line.
    forEachLine(text, [&](std::string_view line) {
        if (TextTrimming::blanksTrimmed(line).empty()) {
            finish();
            return;
        }
        if (line.front() == ' ' || line.front() == '\t') {
            return; // a continuation line of a long field
        }
        const auto colon = line.find(':');
        if (colon == std::string_view::npos) {
            return;
        }
        const auto field = line.substr(0, colon);
        const auto value = TextTrimming::blanksTrimmed(line.substr(colon + 1));
        if (field == "Package") {
            current.name = std::string(value);
        } else if (field == "Status") {
            // "want flag status": only "installed" counts (not config-files,
            // half-installed…); a want of "hold" keeps the package as it is.
            isInstalled = value.ends_with(" installed");
            current.held = value.substr(0, value.find(' ')) == "hold";
        } else if (field == "Version") {
            current.version = std::string(value);
        } else if (field == "Priority") {
            current.priority = std::string(value);
        } else if (field == "Essential") {
            current.essential = value == "yes";
        } else if (field == "Protected") {
            current.markedProtected = value == "yes";
        } else if (field == "Installed-Size") {
            current.installedKilobytes = kilobytesOf(value);
        }
    });
    finish();
    return installed;
}

std::uint32_t DebianPackageDatabase::ownerIndex(std::string_view name) {
    auto found = std::find(ownerNames_.begin(), ownerNames_.end(), name);
    if (found != ownerNames_.end()) {
        return static_cast<std::uint32_t>(found - ownerNames_.begin());
    }
    ownerNames_.emplace_back(name);
    return static_cast<std::uint32_t>(ownerNames_.size() - 1);
}

void DebianPackageDatabase::addList(std::uint32_t owner, std::string_view text) {
    forEachListedPath(text, [&](std::string_view path) { owners_.try_emplace(std::string(path), owner); });
}

void DebianPackageDatabase::add(const DebianPackage& package, const std::vector<std::string>& files) {
    available_ = true;
    packages_.insert_or_assign(package.name, package);
    const auto owner = ownerIndex(package.name);
    for (const auto& file : files) {
        owners_.try_emplace(file, owner);
    }
}

DebianPackageDatabase DebianPackageDatabase::readStatus(const std::filesystem::path& systemRoot) {
    DebianPackageDatabase database;
    auto status = RegularFile::read(systemRoot / "var/lib/dpkg/status", {.maxBytes = statusLimit});
    if (!status) {
        return database;
    }
    database.available_ = true;
    for (auto& package : parseStatus(*status)) {
        auto name = package.name;
        database.packages_.insert_or_assign(std::move(name), std::move(package));
    }
    return database;
}

DebianPackageDatabase DebianPackageDatabase::read(const std::filesystem::path& systemRoot, std::stop_token stopToken) {
    DebianPackageDatabase database = readStatus(systemRoot);
    if (!database.available_) {
        return database;
    }
    const auto folder = systemRoot / "var/lib/dpkg";
    std::vector<std::filesystem::path> lists;
    std::error_code error;
    for (std::filesystem::directory_iterator entries(folder / "info", error), end; !error && entries != end;
         entries.increment(error)) {
        if (entries->path().extension() == ".list") {
            lists.push_back(entries->path());
        }
    }
    std::sort(lists.begin(), lists.end());
    database.ownerNames_.reserve(lists.size());
    for (const auto& list : lists) {
        if (stopToken.stop_requested()) {
            break;
        }
        auto stem = list.stem().string();
        stem = stem.substr(0, stem.find(':')); // "name:amd64" of a multi-arch package
        if (!database.packages_.contains(stem)) {
            continue; // the list of a package removed with its configuration kept
        }
        auto text = RegularFile::read(list, {.maxBytes = listLimit});
        if (!text) {
            continue;
        }
        database.ownerNames_.push_back(stem);
        database.addList(static_cast<std::uint32_t>(database.ownerNames_.size() - 1), *text);
    }
    return database;
}

std::map<std::string, std::vector<std::string>>
DebianPackageDatabase::keptLists(const std::filesystem::path& systemRoot, const std::set<std::string>& packages) {
    std::map<std::string, std::vector<std::string>> lists;
    if (packages.empty()) {
        return lists;
    }
    std::error_code error;
    for (std::filesystem::directory_iterator entries(systemRoot / "var/lib/dpkg/info", error), end;
         !error && entries != end; entries.increment(error)) {
        const auto& list = entries->path();
        if (list.extension() != ".list") {
            continue;
        }
        auto stem = list.stem().string();
        stem = stem.substr(0, stem.find(':'));
        if (!packages.contains(stem)) {
            continue;
        }
        auto text = RegularFile::read(list, {.maxBytes = listLimit});
        if (!text) {
            continue;
        }
        auto& files = lists[stem];
        forEachListedPath(*text, [&](std::string_view path) { files.emplace_back(path); });
    }
    return lists;
}

std::optional<std::string> DebianPackageDatabase::owner(std::string_view path) const {
    auto found = owners_.find(path);
    if (found == owners_.end()) {
        return std::nullopt;
    }
    return ownerNames_[found->second];
}

std::optional<DebianPackage> DebianPackageDatabase::package(std::string_view name) const {
    auto found = packages_.find(name);
    if (found == packages_.end()) {
        return std::nullopt;
    }
    return found->second;
}

} // namespace duruzivoza
