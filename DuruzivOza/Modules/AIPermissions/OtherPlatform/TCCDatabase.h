#pragma once

#include "Modules/AIPermissions/TCCGrant.h"
#include "Support/EngineError.h"

#include <filesystem>
#include <vector>

namespace duruzivoza::TCCDatabase {

// The database could not be opened or does not hold the grant table.
class Failure : public EngineError {
public:
    enum class Case { cannotOpen };

    static Failure cannotOpen() { return Failure(); }
    Case kind() const { return Case::cannotOpen; }

    std::string description() const override;
    const char* what() const noexcept override { return "privacy-grant database cannot be opened"; }

    friend bool operator==(const Failure&, const Failure&) { return true; }
};

// The current user's privacy-grant database.
std::filesystem::path userDatabaseURL();
std::filesystem::path userDatabaseURL(const std::filesystem::path& home);

// Every grant row of the database at `file`, in the database's order. The
// file is opened read-only and immutable, so a database another program is
// writing is neither locked nor waited for. Rows with no service or client
// are left out; a read error part-way returns the rows read so far. Throws
// Failure when the file cannot be opened or has no grant table.
std::vector<TCCGrant> grants(const std::filesystem::path& file);

} // namespace duruzivoza::TCCDatabase
