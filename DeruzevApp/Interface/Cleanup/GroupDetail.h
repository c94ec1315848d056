#pragma once

#include "Store/Sessions/CleanerStore.h"

#include <QWidget>

namespace deruzev {

class GroupItemsList;
class SideDetailHeader;
class Timers;

// One group in the cleanup tab's side detail: a header with the group's
// symbol, title and summary, then the group's items. The list scrolls by
// itself, so a group of any size lays out only the rows in sight.
class GroupDetail : public QWidget {
    Q_OBJECT

public:
    GroupDetail(CleanerStore& store, const CleanerStore::Module& module, CleanerStore::Group group, Timers& timers,
                QWidget* parent = nullptr);

    // The module's title, the item count and, from 1 byte up, the total,
    // joined by " · ".
    static QString summary(const CleanerStore::Module& module, const CleanerStore::Group& group);

    // The same group again after a rescan or a removal.
    void setGroup(const CleanerStore::Module& module, CleanerStore::Group group);

    GroupItemsList* list() const { return list_; }
    SideDetailHeader* header() const { return header_; }
    QString shownSummary() const;

signals:
    // Escape was pressed inside the detail.
    void closeRequested();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void build(const CleanerStore::Module& module, CleanerStore::Group group);

    CleanerStore& store_;
    Timers& timers_;
    SideDetailHeader* header_ = nullptr;
    QWidget* summary_ = nullptr;
    GroupItemsList* list_ = nullptr;
};

} // namespace deruzev
