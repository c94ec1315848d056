#pragma once

#include "Model/RemovalMethod.h"
#include "Removal/RemovalGuard.h"
#include "Removal/RemovalRecord.h"
#include "Support/EngineError.h"

#include <exception>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>

namespace duruzivoza {

// Why the remover did not do, or did not finish, what it was asked. Only
// `recordNotWritten` means that the path is gone; `partiallyRemoved` means
// that part of it is.
class RemovalError : public EngineError {
public:
    // The method is no path method (trash, permanent, Finder trash); nothing
    // was removed.
    struct UnsupportedMethod {
        RemovalMethod method;
    };
    // The path was removed, but its record could not be added to the log.
    struct RecordNotWritten {
        RemovalRecord record;
        // The localized description of the append error, and the error.
        std::string underlyingDescription;
        std::exception_ptr underlying;
    };
    // The path is one that is never removed; nothing was touched.
    struct Refused {
        RemovalRefusal refusal;
    };
    // The path no longer leads to the entry that was examined and measured
    // (it, or a folder above it, was replaced meanwhile); nothing was touched.
    struct Changed {
        std::filesystem::path path;
    };

    // A permanent deletion removed part of the tree at the path and had to
    // leave the rest (another file system below it, an entry it may not
    // remove). The record describes what was removed; it is in the log
    // unless `logFailureDescription` says why not.
    struct PartiallyRemoved {
        RemovalRecord record;
        // The localized description of what was left and why (the
        // DeletionError's).
        std::string leftDescription;
        // The localized description of the append error, and the error;
        // absent and null when the record was written.
        std::optional<std::string> logFailureDescription;
        std::exception_ptr logFailure;
    };

    enum class Kind { unsupportedMethod, recordNotWritten, refused, changed, partiallyRemoved };

    static RemovalError unsupportedMethod(RemovalMethod method) { return RemovalError(UnsupportedMethod{std::move(method)}); }
    static RemovalError recordNotWritten(RemovalRecord record, std::string underlyingDescription,
                                         std::exception_ptr underlying) {
        return RemovalError(RecordNotWritten{std::move(record), std::move(underlyingDescription), std::move(underlying)});
    }
    static RemovalError refused(RemovalRefusal refusal) { return RemovalError(Refused{std::move(refusal)}); }
    static RemovalError changed(std::filesystem::path path) { return RemovalError(Changed{std::move(path)}); }
    static RemovalError partiallyRemoved(RemovalRecord record, std::string leftDescription,
                                         std::optional<std::string> logFailureDescription = std::nullopt,
                                         std::exception_ptr logFailure = nullptr) {
        return RemovalError(PartiallyRemoved{std::move(record), std::move(leftDescription),
                                             std::move(logFailureDescription), std::move(logFailure)});
    }

    Kind kind() const { return static_cast<Kind>(value_.index()); }
    template <typename Case>
    const Case* get() const {
        return std::get_if<Case>(&value_);
    }

    // "error.removal.unsupported"; "error.removal.log_failed" with the
    // record's path; the refusal's own reason; "error.removal.changed" with
    // the path; for a partial removal, what was left and why.
    std::string description() const override;
    const char* what() const noexcept override;

private:
    using Value = std::variant<UnsupportedMethod, RecordNotWritten, Refused, Changed, PartiallyRemoved>;
    explicit RemovalError(Value value) : value_(std::move(value)) {}

    Value value_;
};

} // namespace duruzivoza
