#pragma once

#include <cstddef>
#include <functional>
#include <string>

namespace deruzev {

// The identity of a selectable row of the application picker: one
// application bundle by its path (as listed, not resolved), or the leftovers
// of applications no longer installed.
struct UninstallerRow {
    enum class Kind { application, leftovers };

    Kind kind = Kind::leftovers;
    // The bundle's path; empty for the leftovers.
    std::string path;

    static UninstallerRow application(std::string path) { return {Kind::application, std::move(path)}; }
    static UninstallerRow leftovers() { return {Kind::leftovers, {}}; }

    bool isLeftovers() const { return kind == Kind::leftovers; }

    friend bool operator==(const UninstallerRow& left, const UninstallerRow& right) {
        return left.kind == right.kind && (left.kind == Kind::leftovers || left.path == right.path);
    }
};

} // namespace deruzev

template <>
struct std::hash<deruzev::UninstallerRow> {
    std::size_t operator()(const deruzev::UninstallerRow& row) const noexcept {
        if (row.isLeftovers()) {
            return 0;
        }
        return std::hash<std::string>{}(row.path) * 31 + 1;
    }
};
