#pragma once

#include "Support/EngineError.h"

#include <string>
#include <variant>

namespace duruzivoza {

// Why a call to the privileged helper gave no status.
class PrivilegedHelperError : public EngineError {
public:
    // The helper could not be reached, failed the server check, refused
    // this program, went away before replying or did not reply in time; the
    // payload is the system's text for the error number.
    struct Connection {
        std::string text;
        int errnoValue = 0;
        friend bool operator==(const Connection&, const Connection&) = default;
    };
    // This program's own installation is not trustworthy: it has no team.
    struct UnsignedApp {
        friend bool operator==(const UnsignedApp&, const UnsignedApp&) = default;
    };
    // The helper answered, but not with a status (an error reply, or bytes
    // that are not a reply).
    struct NoReply {
        friend bool operator==(const NoReply&, const NoReply&) = default;
    };
    using Case = std::variant<Connection, UnsignedApp, NoReply>;

    static PrivilegedHelperError connection(int errnoValue);
    static PrivilegedHelperError unsignedApp() { return PrivilegedHelperError(UnsignedApp{}); }
    static PrivilegedHelperError noReply() { return PrivilegedHelperError(NoReply{}); }

    const Case& value() const { return value_; }

    // "memory.helper.not_running" (no socket, or no one listening on it),
    // "memory.helper.no_answer" (text: timed out, or closed without a reply),
    // "memory.helper.connection" (text) for any other connection error,
    // "memory.helper.unsigned" or "memory.helper.no_reply".
    std::string description() const override;
    const char* what() const noexcept override;

    friend bool operator==(const PrivilegedHelperError& a, const PrivilegedHelperError& b) {
        return a.value_ == b.value_;
    }

private:
    explicit PrivilegedHelperError(Case value) : value_(std::move(value)) {}
    Case value_;
};

} // namespace duruzivoza
