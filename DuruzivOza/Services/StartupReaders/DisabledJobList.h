#pragma once

#include "Model/StartupScope.h"
#include "Support/EngineError.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace duruzivoza {

// What the service manager's override table records for one job label.
enum class StartupSwitchState {
    unrecorded, // no entry (or the table could not be read)
    enabled,    // the entry is false
    disabled,   // the entry is true
};

// A job with no override recorded counts as on.
constexpr bool isOn(StartupSwitchState state) { return state != StartupSwitchState::disabled; }

// Why one domain's override table could not be taken.
class DisabledJobListError : public EngineError {
public:
    enum class Kind {
        // The file exists but could not be read, or is not a property list.
        unreadable,
        // A property list, but not a table of labels to Booleans.
        malformed,
    };

    static DisabledJobListError unreadable(std::string path, std::optional<std::int32_t> errnoValue) {
        return {Kind::unreadable, std::move(path), errnoValue};
    }
    static DisabledJobListError malformed(std::string path) { return {Kind::malformed, std::move(path), {}}; }

    Kind kind() const { return kind_; }
    const std::string& path() const { return path_; }
    std::optional<std::int32_t> errnoValue() const { return errnoValue_; }

    // "startup.disabled_list.unreadable" / ".malformed" with the path.
    std::string description() const override;
    const char* what() const noexcept override;

    friend bool operator==(const DisabledJobListError& a, const DisabledJobListError& b) {
        return a.kind_ == b.kind_ && a.path_ == b.path_ && a.errnoValue_ == b.errnoValue_;
    }

private:
    DisabledJobListError(Kind kind, std::string path, std::optional<std::int32_t> errnoValue)
        : kind_(kind), path_(std::move(path)), errnoValue_(errnoValue) {}

    Kind kind_;
    std::string path_;
    std::optional<std::int32_t> errnoValue_;
};

// The override tables of one user's session domain and of the machine
// domain: which job labels were switched off (true) or on (false) with the
// service manager's own tool. Only read here; this system keeps none.
struct DisabledJobList {
    struct Reading;

    // A domain whose file does not exist has an empty table; a domain whose
    // file could not be taken has none. Either answers `unrecorded`.
    std::map<StartupScope, std::map<std::string, bool>> entries{};

    StartupSwitchState state(const std::string& label, StartupScope domain) const;
    // The domain's labels in plain byte order; empty without a table.
    std::vector<std::string> labels(StartupScope domain) const;
};

struct DisabledJobList::Reading {
    DisabledJobList list;
    std::vector<DisabledJobListError> failures;
};

} // namespace duruzivoza
