#include "Store/Overview/PanelHolders.h"

#include <algorithm>

namespace deruzev {
namespace {

// Everything a row shows: identity, name, icon, members and footprint.
bool sameRows(const std::vector<duruzivoza::MemoryHolder>& a, const std::vector<duruzivoza::MemoryHolder>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const auto& x, const auto& y) {
        return x == y && x.name == y.name && x.bundlePath == y.bundlePath && x.footprintBytes() == y.footprintBytes() &&
               x.canEnd() == y.canEnd();
    });
}

} // namespace

void PanelHolders::setHolders(std::vector<duruzivoza::MemoryHolder> holders) {
    if (sameRows(holders, holders_)) {
        return;
    }
    holders_ = std::move(holders);
    emit holdersChanged();
}

} // namespace deruzev

#include "moc_PanelHolders.cpp"
