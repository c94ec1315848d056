#pragma once

#include "Support/EngineError.h"

#include <filesystem>
#include <string>

namespace duruzivoza {

// Why the removal log could not take or give a record.
class RemovalLogError : public EngineError {
public:
    enum class Kind {
        createFolder, // the log folder could not be created
        lock,         // the folder's lock file could not be opened or locked
        read,         // a day file exists but could not be read (permissions, I/O, not a file)
        decode,       // a day file is not a valid record list
        setAside,     // an undecodable day file could not be moved aside
        write,        // the new day file could not be written or put in place
    };

    RemovalLogError(Kind kind, std::filesystem::path path, int errnoValue, std::string detail = {});

    Kind kind() const { return kind_; }
    const std::filesystem::path& path() const { return path_; }
    // The system error number; 0 for a decoding error.
    int errnoValue() const { return errnoValue_; }
    // What was wrong with the content (decoding errors), for diagnostics.
    const std::string& detail() const { return detail_; }

    std::string description() const override;
    const char* what() const noexcept override;

    friend bool operator==(const RemovalLogError& first, const RemovalLogError& second) {
        return first.kind_ == second.kind_ && first.path_ == second.path_ && first.errnoValue_ == second.errnoValue_ &&
               first.detail_ == second.detail_;
    }

private:
    Kind kind_;
    std::filesystem::path path_;
    int errnoValue_;
    std::string detail_;
};

} // namespace duruzivoza
