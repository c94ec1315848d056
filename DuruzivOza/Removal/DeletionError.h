#pragma once

#include "Removal/PermanentDeletion.h"
#include "Support/EngineError.h"

#include <filesystem>
#include <string>

namespace duruzivoza {

// A permanent deletion that did not remove its path: nothing at all (the
// path itself was refused or left), or only part of what lay below it.
class DeletionError : public EngineError {
public:
    DeletionError(std::filesystem::path path, DeletionReport report)
        : path_(std::move(path)), report_(std::move(report)) {}

    const std::filesystem::path& path() const { return path_; }
    const DeletionReport& report() const { return report_; }

    // Whether nothing at all was deleted: the path itself is the one entry
    // left and nothing below it went.
    bool leftWhole() const;

    std::string description() const override;
    const char* what() const noexcept override { return "DeletionError"; }

    // The localized reason one entry was left.
    static std::string reasonText(const LeftEntry& entry);

private:
    std::filesystem::path path_;
    DeletionReport report_;
};

} // namespace duruzivoza
