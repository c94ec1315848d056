#pragma once

#include "Model/RemovalMethod.h"
#include "Removal/RemovalGuard.h"
#include "Support/EngineError.h"

#include <filesystem>
#include <optional>
#include <string>

namespace duruzivoza {

// Why the remover did not do what it was asked; nothing was removed.
class RemovalError : public EngineError {
public:
    enum class Kind {
        // The method is no path method (trash, permanent, Finder trash).
        unsupportedMethod,
        // The path is one that is never removed; nothing was touched.
        refused,
        // The path no longer leads to the entry that was examined and
        // measured (it, or a folder above it, was replaced meanwhile);
        // nothing was touched.
        changed,
        // The file no longer holds the same bytes as the copy kept in its
        // place (either changed since the scan, or the kept copy is gone);
        // nothing was touched.
        contentChanged,
    };

    static RemovalError unsupportedMethod(RemovalMethod method) {
        RemovalError error(Kind::unsupportedMethod, {});
        error.method_ = std::move(method);
        return error;
    }
    static RemovalError refused(RemovalRefusal refusal) {
        RemovalError error(Kind::refused, std::move(refusal.path));
        error.refusalReason_ = refusal.reason;
        return error;
    }
    static RemovalError changed(std::filesystem::path path) { return RemovalError(Kind::changed, std::move(path)); }
    static RemovalError contentChanged(std::filesystem::path path) {
        return RemovalError(Kind::contentChanged, std::move(path));
    }

    Kind kind() const { return kind_; }
    // The path concerned; empty for `unsupportedMethod`.
    const std::filesystem::path& path() const { return path_; }
    // unsupportedMethod: the method asked for.
    const std::optional<RemovalMethod>& method() const { return method_; }
    // refused: the refusal (the path and why it is never removed).
    std::optional<RemovalRefusal> refusal() const;

    // "error.removal.unsupported"; the refusal's own reason;
    // "error.removal.changed" or "error.removal.content_changed" with the
    // path.
    std::string description() const override;
    const char* what() const noexcept override;

private:
    RemovalError(Kind kind, std::filesystem::path path) : kind_(kind), path_(std::move(path)) {}

    Kind kind_;
    std::filesystem::path path_;
    std::optional<RemovalMethod> method_;
    std::optional<RemovalRefusal::Reason> refusalReason_;
};

} // namespace duruzivoza
