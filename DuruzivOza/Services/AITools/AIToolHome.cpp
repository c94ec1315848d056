#include "Services/AITools/AIToolHome.h"

namespace duruzivoza {

std::filesystem::path AIToolHome::url(const std::filesystem::path& base) const {
    if (isAbsolute) {
        return std::filesystem::path(path);
    }
    return base / path;
}

} // namespace duruzivoza
