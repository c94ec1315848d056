#include "Removal/RemovalDay.h"

#include "Support/SaturatingSum.h"

#include <sys/stat.h>

namespace duruzivoza {

double RemovalDay::id() const { return std::chrono::duration<double>(date.time_since_epoch()).count(); }

std::int64_t RemovalDay::allocatedBytes() const {
    std::int64_t total = 0;
    for (const auto& record : records) {
        total = saturatingAdd(total, record.allocatedBytes);
    }
    return total;
}

std::vector<RemovalRecord> RemovalDay::recoverable() const {
    std::vector<RemovalRecord> result;
    for (const auto& record : records) {
        if (!record.trashedURL) {
            continue;
        }
        struct stat facts {};
        if (::stat(record.trashedURL->c_str(), &facts) == 0) {
            result.push_back(record);
        }
    }
    return result;
}

} // namespace duruzivoza
