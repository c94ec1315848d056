#pragma once

#include "Interface/Cleanup/GroupCheckbox.h"
#include "Interface/Design/DesignTokens.h"
#include "Store/Cleanup/GroupReference.h"
#include "Store/Sessions/CleanerStore.h"
#include "Store/Sessions/ModuleGroup.h"
#include "Store/Sessions/ModuleRow.h"

#include <QAbstractButton>
#include <QPointer>
#include <QWidget>
#include <optional>
#include <vector>

namespace deruzev {

class Disclosure;
class GroupDetailRoute;
class GroupItemsList;
class Timers;

// The header of a group card past its checkbox: symbol, title, item count,
// size and chevron, as one button.
class GroupCardHeaderButton : public QAbstractButton {
    Q_OBJECT

public:
    explicit GroupCardHeaderButton(QWidget* parent = nullptr);

    void setContent(QString symbol, QString title, QString count, std::optional<QString> size, bool isTurned);
    // The chevron's turn now, in degrees (0 closed, 90 open), while it moves.
    void setChevronAngle(double degrees);
    double chevronAngle() const { return angle_; }
    const std::optional<QString>& sizeText() const { return size_; }
    const QString& countText() const { return count_; }
    const QString& symbolName() const { return symbol_; }
    bool isChevronTurned() const { return isTurned_; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QString symbol_;
    QString title_;
    QString count_;
    std::optional<QString> size_;
    bool isTurned_ = false;
    double angle_ = 0;
};

// One result group as a rounded card: a header with the group's checkbox,
// symbol, title, item count and size; pressing the header opens the group
// in the tab's side detail where there is one, and otherwise opens the card
// in place over the group's item list. The user's own choice to open or
// close a card in place outlives rescans that keep the group; until there is
// one, a card with selected items is open.
class GroupCard : public QWidget {
    Q_OBJECT

public:
    static constexpr double padding = 14;

    GroupCard(CleanerStore& store, const CleanerStore::Module& module, CleanerStore::Group group, bool startsOpen,
              Timers& timers, QWidget* parent = nullptr);

    // The same card after a rescan: new values, the user's choice kept.
    void setGroup(const CleanerStore::Module& module, CleanerStore::Group group);
    // Turning true opens the card; turning false leaves it as it is.
    void setStartsOpen(bool startsOpen);

    // The group's items that may be selected, in order.
    static std::vector<duruzivoza::CleanupItem> selectableItems(const CleanerStore& store,
                                                                const CleanerStore::Group& group);
    static GroupSelection selection(const CleanerStore& store, const CleanerStore::Group& group);

    GroupReference reference() const { return {module_.id, group_->id}; }
    // Open in place (meaningful without a route).
    bool isOpen() const;
    bool isShownInDetail() const;
    const std::optional<bool>& isExpandedByHand() const { return isExpandedByHand_; }
    // The border's colour now: the tab's tint while the detail shows this group.
    AppearanceColor borderColour() const;

    GroupCheckbox* checkbox() const { return checkbox_; }
    GroupCardHeaderButton* headerButton() const { return header_; }
    // The items listed in place, while open.
    GroupItemsList* list() const { return list_; }

    // The in-place opening.
    Disclosure* disclosure() const { return disclosure_; }

    // The header was pressed (by click, Return or Space).
    void pressHeader();

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void refresh();
    void dropList();
    GroupDetailRoute* route() const;
    void watchRoute();
    bool hasSelectedBytes() const;

    CleanerStore& store_;
    Timers& timers_;
    // The module without its items: only its id and dimension are needed.
    CleanerStore::Module module_;
    std::shared_ptr<const CleanerStore::Group> group_;
    bool startsOpen_;
    std::optional<bool> isExpandedByHand_;
    GroupCheckbox* checkbox_;
    GroupCardHeaderButton* header_;
    Disclosure* disclosure_;
    QWidget* divider_ = nullptr;
    GroupItemsList* list_ = nullptr;
    QPointer<GroupDetailRoute> watchedRoute_;
};

} // namespace deruzev
