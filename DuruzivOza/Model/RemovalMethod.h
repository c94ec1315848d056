#pragma once

#include "Model/CallTarget.h"
#include "Model/DockerCall.h"
#include "Model/RemovalCommand.h"
#include "Model/StartupScope.h"

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace duruzivoza {

// How a row would be removed. The case order is part of the type: a new case
// goes at the end.
class RemovalMethod {
public:
    // Several calls, each with its own title, estimate and preconditions.
    struct Calls {
        std::vector<CallTarget> targets{};
        friend bool operator==(const Calls&, const Calls&) = default;
    };
    // End a running process, identified by its pid together with the start
    // time the process table reported for it (clock ticks since boot, as
    // RunningProcess::startTime), so a reused pid never stands for another
    // process.
    struct Signal {
        std::int32_t pid = 0;
        std::uint64_t startTime = 0;
        friend bool operator==(const Signal&, const Signal&) = default;
    };
    // Switch a launchd job on or off rather than delete anything.
    struct StartupSwitch {
        std::string label{};
        StartupScope domain = StartupScope::user;
        bool isOn = false;
        // The system's own job: it may be switched on, never off.
        bool isSystemsOwn = false;
        friend bool operator==(const StartupSwitch&, const StartupSwitch&) = default;
    };
    // Shown, never removable; `reason` is a display text.
    struct NotRemovable {
        std::string reason{};
        friend bool operator==(const NotRemovable&, const NotRemovable&) = default;
    };
    struct Trash {
        friend bool operator==(const Trash&, const Trash&) = default;
    };
    struct Permanent {
        friend bool operator==(const Permanent&, const Permanent&) = default;
    };
    struct FinderTrash {
        friend bool operator==(const FinderTrash&, const FinderTrash&) = default;
    };
    // The user's removal preference decides: the Trash or a deletion. Only
    // the planner resolves it (into trash or permanent); modules never read
    // the preference themselves, and nothing is ever removed with this case
    // as it stands.
    struct ByPreference {
        friend bool operator==(const ByPreference&, const ByPreference&) = default;
    };

    using Value = std::variant<RemovalCommand, DockerCall, Calls, Signal, StartupSwitch, NotRemovable, Trash, Permanent,
                               FinderTrash, ByPreference>;

    enum class Kind {
        command,
        docker,
        calls,
        signal,
        startupSwitch,
        notRemovable,
        trash,
        permanent,
        finderTrash,
        byPreference,
    };

    // A method nobody stated removes nothing.
    RemovalMethod() : value_(NotRemovable{}) {}
    // Copied, moved and compared out of line: this record sits in every row,
    // and building the variant's operations inline in each file that copies a
    // row was a large share of the whole build.
    RemovalMethod(const RemovalMethod&);
    RemovalMethod(RemovalMethod&&) noexcept;
    RemovalMethod& operator=(const RemovalMethod&);
    RemovalMethod& operator=(RemovalMethod&&) noexcept;
    ~RemovalMethod();

    RemovalMethod(Value value) : value_(std::move(value)) {}

    static RemovalMethod command(RemovalCommand command) { return Value(std::move(command)); }
    static RemovalMethod docker(DockerCall call) { return Value(std::move(call)); }
    static RemovalMethod calls(std::vector<CallTarget> targets) { return Value(Calls{std::move(targets)}); }
    static RemovalMethod signal(std::int32_t pid, std::uint64_t startTime) { return Value(Signal{pid, startTime}); }
    static RemovalMethod startupSwitch(std::string label, StartupScope domain, bool isOn, bool isSystemsOwn = false) {
        return Value(StartupSwitch{std::move(label), domain, isOn, isSystemsOwn});
    }
    static RemovalMethod notRemovable(std::string reason) { return Value(NotRemovable{std::move(reason)}); }
    // The Trash, whatever the preference.
    static RemovalMethod trash() { return Value(Trash{}); }
    // A row whose removal follows the user's removal preference.
    static RemovalMethod byPreference() { return Value(ByPreference{}); }
    // A deletion for good, whatever the preference.
    static RemovalMethod permanent() { return Value(Permanent{}); }
    static RemovalMethod finderTrash() { return Value(FinderTrash{}); }

    Kind kind() const { return static_cast<Kind>(value_.index()); }
    const Value& value() const { return value_; }

    template <typename Case>
    const Case* get() const {
        return std::get_if<Case>(&value_);
    }

    // The reason of a notRemovable method; absent for every other case.
    std::optional<std::string> notRemovableReason() const {
        if (const auto* notRemovable = std::get_if<NotRemovable>(&value_)) {
            return notRemovable->reason;
        }
        return std::nullopt;
    }

    friend bool operator==(const RemovalMethod&, const RemovalMethod&);

private:
    Value value_;
};

} // namespace duruzivoza
