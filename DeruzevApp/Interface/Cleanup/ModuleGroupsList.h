#pragma once

#include "Interface/Rows/ModuleBlock.h"
#include "Store/Sessions/CleanerStore.h"

#include <QAbstractButton>
#include <QWidget>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

class QVBoxLayout;

namespace deruzev {

class Disclosure;
class Timers;

class ModuleFailureBanner;
class ModuleStateLine;
class ModuleStateView;
class SymbolGlyph;

// Builds the card of one group in place of the group card (which the list
// makes when it is given no factory); `startsOpen` is true for the group the
// window is focused on. A card made this way follows the store by itself.
using GroupCardFactory =
    std::function<QWidget*(const CleanerStore::Module& module, const CleanerStore::Group& group, bool startsOpen)>;

// The button that folds and unfolds a module's note groups: "info.circle",
// the count of notes and a chevron turned a quarter while open.
class NotesToggle : public QAbstractButton {
    Q_OBJECT

public:
    explicit NotesToggle(QWidget* parent = nullptr);

    void setCount(int count);
    void setOpen(bool isOpen);
    bool isOpen() const { return isOpen_; }
    // The chevron's turn now, in degrees (0 closed, 90 open).
    void setChevronAngle(double degrees);
    double chevronAngle() const { return angle_; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    bool isOpen_ = false;
    double angle_ = 0;
};

// The collapsible container of a module's note groups (disk groups made only
// of notes). Until the user presses its toggle it follows `startsOpen` (open
// while the focused group is one of its notes); after a press only the
// user's choice counts.
class NoteGroups : public QWidget {
    Q_OBJECT

public:
    explicit NoteGroups(Timers& timers, QWidget* parent = nullptr);

    void setCount(int count);
    void setStartsOpen(bool startsOpen);
    bool isOpen() const { return isExpandedByHand_.value_or(startsOpen_); }
    NotesToggle* toggle() const { return toggle_; }
    QWidget* content() const { return content_; }
    QVBoxLayout* contentLayout() const { return contentLayout_; }
    // The folding of the content.
    Disclosure* disclosure() const { return disclosure_; }

private:
    void apply();

    NotesToggle* toggle_;
    Disclosure* disclosure_;
    QWidget* content_;
    QVBoxLayout* contentLayout_;
    bool startsOpen_ = false;
    std::optional<bool> isExpandedByHand_;
};

// A module's failure banner, then its groups as cards: actionable groups
// first, then the disk groups made only of notes folded behind one toggle.
// With no groups it shows the module's state: one line when compact, else
// the full state view. It follows the store; cards are kept by group id, so a
// rescan that keeps a group keeps its card (and the card's own choices).
class ModuleGroupsList : public QWidget {
    Q_OBJECT

public:
    // The groups to show instead of the store's groups of the module.
    using Groups = std::function<std::vector<CleanerStore::Group>(const CleanerStore::Module&)>;

    ModuleGroupsList(CleanerStore& store, std::string moduleID, Groups groups, bool compact,
                     std::optional<std::string> focusedGroupID, std::function<void()> onOpenAccess,
                     GroupCardFactory makeCard, Timers& timers, QWidget* parent = nullptr);

    // The group cards of a module block: a module's compact list, as the
    // cleanup and memory tabs show it under each block's header.
    static GroupCardsMaker forModuleBlocks(CleanerStore& store, std::function<void()> onOpenAccess, Timers& timers);

    // Where a group's note or actionable class is decided: a disk module's
    // group whose every item is a note.
    static bool isNoteGroup(const CleanerStore::Module& module, const CleanerStore::Group& group);

    void setFocusedGroupID(std::optional<std::string> groupID);
    const std::optional<std::string>& focusedGroupID() const { return focusedGroupID_; }

    ModuleFailureBanner* failureBanner() const { return banner_; }
    ModuleStateLine* stateLine() const { return stateLine_; }
    ModuleStateView* stateView() const { return stateView_; }
    NoteGroups* noteGroups() const { return notes_; }
    // The ids of the actionable cards and of the note cards, in order.
    std::vector<std::string> actionableIDs() const;
    std::vector<std::string> noteIDs() const;
    // The card of a group, if shown.
    QWidget* card(const std::string& groupID) const;

    void refresh();

signals:
    // A card was made (the focus scroll view marks it as the group's place).
    void cardMade(const std::string& groupID, QWidget* card);

private:
    QWidget* cardFor(const CleanerStore::Module& module, const CleanerStore::Group& group);

    CleanerStore& store_;
    Timers& timers_;
    std::string moduleID_;
    Groups groups_;
    bool compact_;
    std::optional<std::string> focusedGroupID_;
    std::function<void()> onOpenAccess_;
    GroupCardFactory makeCard_;
    QVBoxLayout* column_;
    QVBoxLayout* cardsLayout_;
    ModuleFailureBanner* banner_ = nullptr;
    ModuleStateLine* stateLine_ = nullptr;
    ModuleStateView* stateView_ = nullptr;
    NoteGroups* notes_;
    std::map<std::string, QWidget*> cards_;
    std::vector<std::string> actionableIDs_;
    std::vector<std::string> noteIDs_;
};

} // namespace deruzev
