#include "Modules/Maintenance/BrokenPreferences.h"

#include "Measurement/PathContainment.h"

#include <plist/plist.h>

#include <algorithm>
#include <cstdint>
#include <limits>

namespace duruzivoza {
namespace {

constexpr std::string_view binaryHeader = "bplist00";
constexpr std::string_view utf8ByteOrderMark = "\xEF\xBB\xBF";

bool isXMLSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

bool parsesWith(void (*parse)(const char*, std::uint32_t, plist_t*), std::string_view bytes) {
    if (bytes.size() > std::numeric_limits<std::uint32_t>::max()) {
        return true;
    }
    plist_t root = nullptr;
    parse(bytes.data(), static_cast<std::uint32_t>(bytes.size()), &root);
    if (root == nullptr) {
        return false;
    }
    plist_free(root);
    return true;
}

} // namespace

BrokenPreferences::BrokenPreferences(const std::filesystem::path& homeDirectory, Clock now,
                                     std::shared_ptr<const PreferenceFiles> files,
                                     std::optional<PreferenceFolder> folder)
    : home_(homeDirectory), mounts_(folder ? folder->mounts : nullptr),
      directory_(folder ? homeDirectory / folder->relative : std::filesystem::path()),
      systemPrefix_(folder ? std::string(folder->systemPrefix) : std::string()), now_(std::move(now)),
      files_(files ? std::move(files) : PreferenceFiles::shared()) {}

BrokenPreferences::Reading BrokenPreferences::reading(std::string_view bytes) {
    if (bytes.empty()) {
        return Reading::readable;
    }
    // The binary format: "bplist" and the version "00", or the header cut short.
    if (bytes.starts_with(binaryHeader.substr(0, 6))) {
        if (bytes.size() < binaryHeader.size()) {
            return binaryHeader.starts_with(bytes) ? Reading::damaged : Reading::unknown;
        }
        if (!bytes.starts_with(binaryHeader)) {
            return Reading::unknown; // a version the reader does not know
        }
        return parsesWith(plist_from_bin, bytes) ? Reading::readable : Reading::damaged;
    }
    // XML: UTF-8, after an optional byte-order mark and white space. (Other
    // encodings are not read here, so they count as unknown.)
    std::string_view text = bytes;
    if (text.starts_with(utf8ByteOrderMark)) {
        text.remove_prefix(utf8ByteOrderMark.size());
    }
    auto start = std::find_if_not(text.begin(), text.end(), isXMLSpace);
    if (start == text.end() || *start != '<') {
        return Reading::unknown;
    }
    text.remove_prefix(static_cast<std::size_t>(start - text.begin()));
    return parsesWith(plist_from_xml, text) ? Reading::readable : Reading::damaged;
}

bool BrokenPreferences::parses(const std::filesystem::path& file) const {
    auto identity = files_->identify(file);
    if (!identity) {
        return true;
    }
    auto bytes = files_->contents(file, *identity);
    if (!bytes) {
        return true;
    }
    return reading(*bytes) != Reading::damaged;
}

std::vector<std::filesystem::path> BrokenPreferences::find() const {
    std::vector<std::filesystem::path> files;
    for (auto& identity : findIdentified()) {
        files.push_back(std::move(identity.path));
    }
    return files;
}

std::vector<ScanIdentity> BrokenPreferences::findIdentified() const {
    const TimePoint cutOff = now_() - settledFor;
    std::vector<ScanIdentity> broken;
    // The folder must lie inside the home: a folder on its way being a link
    // (or leading out through one) yields nothing; no folder, nothing.
    if (directory_.empty() || !PathContainment(home_, mounts_).contains(directory_)) {
        return broken;
    }
    // Only entries that lie in the folder's own real place: one reached
    // through a folder swapped for a link meanwhile is passed over.
    std::error_code error;
    const std::filesystem::path realFolder = std::filesystem::canonical(directory_, error);
    if (error) {
        return broken;
    }
    for (const auto& name : files_->names(directory_)) {
        if (name.empty() || name.front() == '.') {
            continue;
        }
        std::filesystem::path file = directory_ / name;
        if (file.extension() != ".plist" || (!systemPrefix_.empty() && name.starts_with(systemPrefix_))) {
            continue;
        }
        auto facts = files_->facts(file);
        if (!facts || !facts->isRegularFile) {
            continue;
        }
        const TimePoint modified = facts->modified.value_or(TimePoint::min());
        if (modified >= cutOff) {
            continue;
        }
        auto identity = files_->identify(file);
        if (!identity || identity->kind != ScanIdentity::Kind::file || identity->canonicalParent != realFolder) {
            continue;
        }
        auto bytes = files_->contents(file, *identity);
        if (bytes && reading(*bytes) == Reading::damaged) {
            broken.push_back(std::move(*identity));
        }
    }
    std::stable_sort(broken.begin(), broken.end(), [](const auto& a, const auto& b) {
        return a.path.filename().native() < b.path.filename().native();
    });
    return broken;
}

} // namespace duruzivoza
