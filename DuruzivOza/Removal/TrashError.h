#pragma once

#include "Support/EngineError.h"

#include <filesystem>
#include <string>

namespace duruzivoza {

// Why an item was not moved to the Trash. In every case the item is where it
// was: nothing is ever copied, and a half-made Trash entry is taken back.
class TrashError : public EngineError {
public:
    enum class Kind {
        // The item's volume has no Trash folder that can be used (none can be
        // made, or one that exists is not safe to use), so it stays where it
        // is: it is never copied to another volume's Trash.
        noUsableTrash,
        // The Trash information file could not be written.
        infoNotWritten,
        // The item could not be examined or moved.
        moveFailed,
        // The item is where another file system is mounted.
        mountPoint,
        // Another file system is mounted somewhere below the folder: the move
        // would carry it into the Trash. Deleting permanently leaves it in
        // place.
        mountBelow,
    };

    TrashError(Kind kind, std::filesystem::path path, int errnoValue = 0)
        : kind_(kind), path_(std::move(path)), errnoValue_(errnoValue) {}

    Kind kind() const { return kind_; }
    const std::filesystem::path& path() const { return path_; }
    // The system error number; 0 when there is none.
    int errnoValue() const { return errnoValue_; }

    std::string description() const override;
    const char* what() const noexcept override;

    friend bool operator==(const TrashError& a, const TrashError& b) {
        return a.kind_ == b.kind_ && a.path_ == b.path_ && a.errnoValue_ == b.errnoValue_;
    }

private:
    Kind kind_;
    std::filesystem::path path_;
    int errnoValue_;
};

} // namespace duruzivoza
