#pragma once

#include "Modules/Memory/MemoryHolder.h"

#include <QObject>
#include <vector>

namespace deruzev {

// The heaviest memory holders as the panel last read them (at most three,
// heaviest first): written by the panel's memory section, read by its alerts
// card. Observers hear of a list only when it differs from the one held.
class PanelHolders : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    const std::vector<duruzivoza::MemoryHolder>& holders() const { return holders_; }
    void setHolders(std::vector<duruzivoza::MemoryHolder> holders);

signals:
    void holdersChanged();

private:
    std::vector<duruzivoza::MemoryHolder> holders_;
};

} // namespace deruzev
