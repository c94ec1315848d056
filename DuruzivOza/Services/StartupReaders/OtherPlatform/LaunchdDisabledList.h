#pragma once

#include "Model/LaunchdDomain.h"
#include "Support/EngineError.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace duruzivoza {

// What launchd's override table records for one label.
enum class LaunchdSwitchState {
    unrecorded, // no entry (or the table could not be read)
    enabled,    // the entry is false
    disabled,   // the entry is true
};

// A job launchd holds no override for counts as on.
constexpr bool isOn(LaunchdSwitchState state) { return state != LaunchdSwitchState::disabled; }

// Why one domain's override table could not be taken.
class LaunchdDisabledListError : public EngineError {
public:
    enum class Kind {
        // The file exists but could not be read, or is not a property list.
        unreadable,
        // A property list, but not a table of labels to Booleans.
        malformed,
    };

    static LaunchdDisabledListError unreadable(std::string path, std::optional<std::int32_t> errnoValue) {
        return {Kind::unreadable, std::move(path), errnoValue};
    }
    static LaunchdDisabledListError malformed(std::string path) { return {Kind::malformed, std::move(path), {}}; }

    Kind kind() const { return kind_; }
    const std::string& path() const { return path_; }
    std::optional<std::int32_t> errnoValue() const { return errnoValue_; }

    // "startup.disabled_list.unreadable" / ".malformed" with the path.
    std::string description() const override;
    const char* what() const noexcept override;

    friend bool operator==(const LaunchdDisabledListError& a, const LaunchdDisabledListError& b) {
        return a.kind_ == b.kind_ && a.path_ == b.path_ && a.errnoValue_ == b.errnoValue_;
    }

private:
    LaunchdDisabledListError(Kind kind, std::string path, std::optional<std::int32_t> errnoValue)
        : kind_(kind), path_(std::move(path)), errnoValue_(errnoValue) {}

    Kind kind_;
    std::string path_;
    std::optional<std::int32_t> errnoValue_;
};

// launchd's override tables of one user's session domain and of the machine
// domain: which labels were switched off (true) or on (false) with launchctl.
// Only read here.
struct LaunchdDisabledList {
    struct Reading;

    // A domain whose file does not exist has an empty table; a domain whose
    // file could not be taken has none. Either answers `unrecorded`.
    std::map<LaunchdDomain, std::map<std::string, bool>> entries{};

    LaunchdSwitchState state(const std::string& label, LaunchdDomain domain) const;
    // The domain's labels in plain byte order; empty without a table.
    std::vector<std::string> labels(LaunchdDomain domain) const;

    // Reads both domains' files under `root` ("/" in use), `gui` first. Never
    // throws; failures come back in domain order.
    static Reading read(std::uint32_t userID, const std::filesystem::path& root);

    static std::filesystem::path directory(const std::filesystem::path& root);
    static std::filesystem::path url(LaunchdDomain domain, std::uint32_t userID, const std::filesystem::path& root);
};

struct LaunchdDisabledList::Reading {
    LaunchdDisabledList list;
    std::vector<LaunchdDisabledListError> failures;
};

} // namespace duruzivoza
