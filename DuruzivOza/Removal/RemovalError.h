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

// Why the remover did not do what it was asked; nothing was removed.
class RemovalError : public EngineError {
public:
    // The method is no path method (trash, permanent, Finder trash); nothing
    // was removed.
    struct UnsupportedMethod {
        RemovalMethod method;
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

    enum class Kind { unsupportedMethod, refused, changed };

    static RemovalError unsupportedMethod(RemovalMethod method) {
        return RemovalError(UnsupportedMethod{std::move(method)});
    }
    static RemovalError refused(RemovalRefusal refusal) { return RemovalError(Refused{std::move(refusal)}); }
    static RemovalError changed(std::filesystem::path path) { return RemovalError(Changed{std::move(path)}); }

    Kind kind() const { return static_cast<Kind>(value_.index()); }
    template <typename Case>
    const Case* get() const {
        return std::get_if<Case>(&value_);
    }

    // "error.removal.unsupported"; the refusal's own reason;
    // "error.removal.changed" with the path.
    std::string description() const override;
    const char* what() const noexcept override;

private:
    using Value = std::variant<UnsupportedMethod, Refused, Changed>;
    explicit RemovalError(Value value) : value_(std::move(value)) {}

    Value value_;
};

} // namespace duruzivoza
