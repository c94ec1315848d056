#pragma once

#include "Model/ScanResult.h"

#include <string>

namespace deruzev::test {

// The row of a scan with that id, or null.
inline const duruzivoza::CleanupItem* rowWithID(const duruzivoza::ScanResult& result, const std::string& id) {
    for (const auto& item : result.items) {
        if (item.id == id) {
            return &item;
        }
    }
    return nullptr;
}

} // namespace deruzev::test
