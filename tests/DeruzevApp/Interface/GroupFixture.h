#pragma once

#include "DeruzevApp/Support/EventLoop.h"
#include "DeruzevApp/Support/FakeCleaner.h"
#include "DeruzevApp/Support/StoreFixture.h"
#include "Store/Sessions/CleanerStore.h"
#include "Store/Sessions/ScanSession.h"
#include "Store/Sessions/SelectionSession.h"
#include "Store/Sessions/StoreFigures.h"

#include <QApplication>
#include <QMouseEvent>
#include <QWidget>
#include <optional>
#include <string>
#include <vector>

namespace deruzev::test {

// An item of a group, measured at `bytes` (none: not measured).
inline duruzivoza::CleanupItem groupItem(std::string id, duruzivoza::RiskTier risk, std::optional<std::int64_t> bytes,
                                         std::string group = "cache.group.temporary",
                                         duruzivoza::RemovalMethod method = duruzivoza::RemovalMethod::byPreference()) {
    auto made = item(std::move(id), risk, bytes.value_or(0), std::move(method));
    made.reclaimableBytes = bytes;
    made.groupID = std::move(group);
    return made;
}

inline CleanerStore::Module groupModule(std::string id, std::vector<duruzivoza::CleanupItem> items,
                                        duruzivoza::ResourceDimension dimension = duruzivoza::ResourceDimension::disk) {
    CleanerStore::Module row;
    row.title = "Title of " + id;
    row.id = std::move(id);
    row.dimension = dimension;
    row.state = ModuleState::ready();
    row.items = std::move(items);
    return row;
}

// A quiet store holding the given modules.
struct GroupFixture {
    CleanerStore store{quietParts({})};

    explicit GroupFixture(std::vector<CleanerStore::Module> modules) {
        store.scan().setModulesForTesting(std::move(modules));
    }

    const CleanerStore::Module& module(std::size_t index = 0) const { return store.scan().modules().at(index); }
    CleanerStore::Group group(std::size_t moduleIndex = 0, std::size_t groupIndex = 0) const {
        return store.figures().groups(module(moduleIndex)).at(groupIndex);
    }
    std::set<std::string> selected() const {
        return {store.selection().selectedItemIDs().begin(), store.selection().selectedItemIDs().end()};
    }
};

inline void clickAt(QWidget* widget, QPoint position) {
    QMouseEvent press(QEvent::MouseButtonPress, position, widget->mapToGlobal(position), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(widget, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, position, widget->mapToGlobal(position), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &release);
}

} // namespace deruzev::test
