#include "Modules/Cache/CacheChildRows.h"

#include "Modules/Cache/CacheGroup.h"
#include "Modules/Cache/CacheRows.h"
#include "Support/Localization.h"
#include "Support/PathIdentity.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <map>
#include <optional>
#include <string_view>
#include <utility>

namespace duruzivoza {

namespace fs = std::filesystem;

namespace {

constexpr std::array<std::string_view, 1> versionedFamilies{"ms-playwright"};

// The version after a name's last "-": a base-10 integer with an optional
// "+", within the signed 64-bit range, with a name before the dash.
std::optional<std::pair<std::string, std::int64_t>> versioned(const std::string& text) {
    auto dash = text.rfind('-');
    if (dash == std::string::npos || dash == 0) {
        return std::nullopt;
    }
    std::string_view digits(text.data() + dash + 1, text.size() - dash - 1);
    if (digits.starts_with('+')) {
        digits.remove_prefix(1);
    }
    if (digits.empty() || digits.front() == '-') {
        return std::nullopt;
    }
    std::int64_t version = 0;
    auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), version);
    if (error != std::errc() || end != digits.data() + digits.size()) {
        return std::nullopt;
    }
    return std::make_pair(text.substr(0, dash), version);
}

} // namespace

bool CacheChildRows::isVersionedFamily(const std::string& name) {
    return std::any_of(versionedFamilies.begin(), versionedFamilies.end(),
                       [&](std::string_view prefix) { return name.starts_with(prefix); });
}

CleanupLocation CacheChildRows::child(const fs::path& child, std::vector<fs::path> removalPaths,
                                      const Warning& warning) {
    const std::string name = child.filename().native();
    auto location = CacheRows::byPreference();
    location.id = "cache.caches." + PathIdentity::slug(name);
    location.groupID = std::string(CacheGroup::systemCaches);
    location.title = name;
    location.url = child;
    location.evidence = EvidenceLevel::strong;
    location.risk = RiskTier::off;
    location.warning = warning(name);
    location.removalPaths = std::move(removalPaths);
    return location;
}

std::vector<CleanupLocation> CacheChildRows::versionedFamily(const fs::path& family, const Warning& warning) {
    std::map<std::string, std::pair<std::int64_t, fs::path>> current;
    std::vector<fs::path> plain;
    std::vector<fs::path> superseded;
    for (const auto& entry : CacheRows::listing(family, true)) {
        auto parsed = versioned(entry.filename().native());
        if (!parsed) {
            plain.push_back(entry);
            continue;
        }
        auto [name, version] = *parsed;
        auto found = current.find(name);
        if (found == current.end()) {
            current.emplace(name, std::make_pair(version, entry));
        } else if (found->second.first < version) {
            superseded.push_back(found->second.second);
            found->second = {version, entry};
        } else {
            superseded.push_back(entry);
        }
    }
    if (superseded.empty()) {
        return {child(family, {}, warning)};
    }
    for (const auto& [name, stored] : current) {
        plain.push_back(stored.second);
    }
    auto byName = [](const fs::path& a, const fs::path& b) { return a.filename().native() < b.filename().native(); };
    std::stable_sort(plain.begin(), plain.end(), byName);
    std::stable_sort(superseded.begin(), superseded.end(), byName);

    const std::string familyName = family.filename().native();
    auto old = CacheRows::byPreference();
    old.id = "cache.caches." + PathIdentity::slug(familyName) + ".superseded";
    old.groupID = std::string(CacheGroup::systemCaches);
    old.title = L("cache.child.superseded.title", familyName);
    old.evidence = EvidenceLevel::strong;
    old.risk = RiskTier::off;
    old.warning = L("cache.child.superseded.warning");
    old.removalPaths = std::move(superseded);
    return {child(family, std::move(plain), warning), std::move(old)};
}

} // namespace duruzivoza
