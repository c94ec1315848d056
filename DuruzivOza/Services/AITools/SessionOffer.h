#pragma once

#include <string_view>

namespace duruzivoza {

// A folder that holds sessions: where they lie and when one is settled
// enough to be offered.
struct SessionOffer {
    enum class Naming {
        anyName,           // every entry at the session depth is a session
        sessionIdentifier, // only names shaped 8-4-4-4-12 hexadecimal digits
    };

    // Levels below the folder: 1 = its entries, 2 = their entries; 0 or less
    // = the folder itself.
    int depth = 1;
    // Seconds during which nothing in a session may have changed.
    double settledFor = 0;
    Naming naming = Naming::anyName;

    // Whether an entry name counts as a session under `naming`. Identifier
    // digits may be ASCII or full-width, in either case; an extension or a
    // doubled hyphen disqualifies the name.
    bool names(std::string_view name) const;

    friend bool operator==(const SessionOffer&, const SessionOffer&) = default;
};

} // namespace duruzivoza
