#include "Support/CurrentLocale.h"

#include <cstdlib>

namespace duruzivoza {

// Placeholder until the language choice exists: the POSIX locale environment.
std::string currentLocaleIdentifier() {
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(name);
        if (value != nullptr && value[0] != '\0' && std::string(value) != "C" && std::string(value) != "POSIX") {
            std::string identifier(value);
            auto dot = identifier.find('.');
            return dot == std::string::npos ? identifier : identifier.substr(0, dot);
        }
    }
    return "en";
}

} // namespace duruzivoza
