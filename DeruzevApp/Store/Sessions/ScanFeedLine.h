#pragma once

#include <QUuid>
#include <string>

namespace deruzev {

// One line of the scan feed: what a module being read reported last.
struct ScanFeedLine {
    QUuid id;
    std::string subject;
    friend bool operator==(const ScanFeedLine&, const ScanFeedLine&) = default;
};

} // namespace deruzev
