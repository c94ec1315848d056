#pragma once

#include "Support/EngineError.h"

#include <string>

namespace duruzivoza {

// Why Finder did not move an item to the Trash.
class FinderTrashError : public EngineError {
public:
    enum class Kind {
        failed,     // any other failure; carries the tool's message
        notAllowed, // error -1743: sending Apple events to Finder is not permitted
        cancelled,  // error -128: the user cancelled
    };

    static FinderTrashError failed(std::string detail) { return FinderTrashError(Kind::failed, std::move(detail)); }
    static FinderTrashError notAllowed() { return FinderTrashError(Kind::notAllowed, {}); }
    static FinderTrashError cancelled() { return FinderTrashError(Kind::cancelled, {}); }

    Kind kind() const { return kind_; }
    // The message of a `failed` error (possibly empty); empty for the others.
    const std::string& detail() const { return detail_; }

    std::string description() const override;
    const char* what() const noexcept override;

    friend bool operator==(const FinderTrashError& a, const FinderTrashError& b) {
        return a.kind_ == b.kind_ && a.detail_ == b.detail_;
    }

private:
    FinderTrashError(Kind kind, std::string detail) : kind_(kind), detail_(std::move(detail)) {}

    Kind kind_;
    std::string detail_;
};

} // namespace duruzivoza
