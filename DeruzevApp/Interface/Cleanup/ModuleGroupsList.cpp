#include "Interface/Cleanup/ModuleGroupsList.h"

#include "Interface/Cleanup/GroupCard.h"
#include "Interface/Cleanup/ModuleFailureBanner.h"
#include "Interface/Cleanup/ModuleStateView.h"
#include "Interface/Design/Components.h"
#include "Interface/Design/FocusOrder.h"
#include "Interface/Design/SymbolGlyph.h"
#include "Interface/Design/Symbols.h"
#include "Interface/Motion/Disclosure.h"
#include "Interface/Rows/ModuleStateLine.h"
#include "Store/Sessions/ScanSession.h"
#include "Store/Sessions/StoreFigures.h"
#include "Store/Sessions/VolumeSession.h"
#include "Store/Text/QtText.h"
#include "Support/Localization.h"

#include <QKeyEvent>
#include <QPainter>
#include <QVBoxLayout>
#include <algorithm>

namespace deruzev {

using duruzivoza::L;

namespace {

constexpr double groupsSymbolSide = 13;
constexpr double groupsChevronSide = 9;

QString notesText(int count) { return qtText(L("module.notes.count", static_cast<long long>(count))); }

} // namespace

// NotesToggle

NotesToggle::NotesToggle(QWidget* parent) : QAbstractButton(parent) {
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setFont(Typography::system(12));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void NotesToggle::setCount(int count) {
    setText(notesText(count));
    setAccessibleName(text());
    setFixedSize(sizeHint());
    update();
}

void NotesToggle::setOpen(bool isOpen) {
    if (isOpen != isOpen_) {
        isOpen_ = isOpen;
        angle_ = isOpen ? 90 : 0;
        update();
    }
}

void NotesToggle::setChevronAngle(double degrees) {
    if (degrees != angle_) {
        angle_ = degrees;
        update();
    }
}

QSize NotesToggle::sizeHint() const {
    const QFontMetricsF metrics(font());
    const double width = 4 + groupsSymbolSide + 8 + metrics.horizontalAdvance(text()) + 8 + groupsChevronSide + 4;
    return {static_cast<int>(std::ceil(width)),
            static_cast<int>(std::ceil(std::max(metrics.height(), groupsSymbolSide))) + 4};
}

void NotesToggle::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor ink = Brand::secondaryLabel().current();
    const bool mirrored = layoutDirection() == Qt::RightToLeft;
    const double middle = height() / 2.0;
    const QFontMetricsF metrics(font());
    const double textWidth = metrics.horizontalAdvance(text());
    auto at = [&](double x, double w) { return mirrored ? width() - x - w : x; };
    Symbols::paint(painter,
                   QRectF(at(4, groupsSymbolSide), middle - groupsSymbolSide / 2, groupsSymbolSide, groupsSymbolSide),
                   QStringLiteral("info.circle"), ink);
    painter.setPen(ink);
    painter.setFont(font());
    painter.drawText(QRectF(at(4 + groupsSymbolSide + 8, textWidth), 0, textWidth, height()), Qt::AlignVCenter, text());
    const QRectF chevron(at(4 + groupsSymbolSide + 8 + textWidth + 8, groupsChevronSide),
                         middle - groupsChevronSide / 2, groupsChevronSide, groupsChevronSide);
    painter.save();
    painter.translate(chevron.center());
    painter.rotate(mirrored ? 180 - angle_ : angle_);
    painter.translate(-chevron.center());
    Symbols::paint(painter, chevron, QStringLiteral("chevron.forward"), ink);
    painter.restore();
}

void NotesToggle::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        click();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

// NoteGroups

NoteGroups::NoteGroups(Timers& timers, QWidget* parent)
    : QWidget(parent), toggle_(new NotesToggle), disclosure_(new Disclosure(timers)), content_(new QWidget),
      contentLayout_(new QVBoxLayout(content_)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    column->addWidget(toggle_, 0, Qt::AlignLeading);
    disclosure_->setBody(content_);
    column->addWidget(disclosure_);
    connect(disclosure_, &Disclosure::moved, this, [this] { toggle_->setChevronAngle(disclosure_->chevronAngle()); });
    contentLayout_->setContentsMargins(0, 0, 0, 0);
    contentLayout_->setSpacing(10);
    connect(toggle_, &QAbstractButton::clicked, this, [this] {
        isExpandedByHand_ = !isOpen();
        apply();
    });
    apply();
}

void NoteGroups::setCount(int count) { toggle_->setCount(count); }

void NoteGroups::setStartsOpen(bool startsOpen) {
    startsOpen_ = startsOpen;
    apply();
}

void NoteGroups::apply() {
    toggle_->setOpen(isOpen());
    disclosure_->setOpen(isOpen(), isVisible());
    toggle_->setChevronAngle(disclosure_->chevronAngle());
}

// ModuleGroupsList

ModuleGroupsList::ModuleGroupsList(CleanerStore& store, std::string moduleID, Groups groups, bool compact,
                                   std::optional<std::string> focusedGroupID, std::function<void()> onOpenAccess,
                                   GroupCardFactory makeCard, Timers& timers, QWidget* parent)
    : QWidget(parent), store_(store), timers_(timers), moduleID_(std::move(moduleID)), groups_(std::move(groups)),
      compact_(compact), focusedGroupID_(std::move(focusedGroupID)), onOpenAccess_(std::move(onOpenAccess)),
      makeCard_(std::move(makeCard)), column_(new QVBoxLayout(this)), cardsLayout_(new QVBoxLayout),
      notes_(new NoteGroups(timers)) {
    column_->setContentsMargins(0, 0, 0, 0);
    column_->setSpacing(10);
    cardsLayout_->setContentsMargins(0, 0, 0, 0);
    cardsLayout_->setSpacing(10);
    column_->addLayout(cardsLayout_);
    column_->addWidget(notes_);
    // The cards and their lists follow selection and unlocking themselves.
    connect(&store_.scan(), &ScanSession::modulesChanged, this, &ModuleGroupsList::refresh);
    connect(&store_.volume(), &VolumeSession::displayedVolumeURLChanged, this, &ModuleGroupsList::refresh);
    refresh();
}

GroupCardsMaker ModuleGroupsList::forModuleBlocks(CleanerStore& store, std::function<void()> onOpenAccess,
                                                  Timers& timers) {
    return [&store, &timers, onOpenAccess = std::move(onOpenAccess)](const CleanerStore::Module& module,
                                                                     std::optional<std::string> focusedGroupID) {
        auto* list =
            new ModuleGroupsList(store, module.id, {}, true, std::move(focusedGroupID), onOpenAccess, {}, timers);
        return ModuleGroupCards{
            list, [list](std::optional<std::string> groupID) { list->setFocusedGroupID(std::move(groupID)); }};
    };
}

bool ModuleGroupsList::isNoteGroup(const CleanerStore::Module& module, const CleanerStore::Group& group) {
    return module.dimension == duruzivoza::ResourceDimension::disk &&
           std::all_of(group.items.begin(), group.items.end(),
                       [](const duruzivoza::CleanupItem& item) { return item.risk == duruzivoza::RiskTier::info; });
}

void ModuleGroupsList::setFocusedGroupID(std::optional<std::string> groupID) {
    if (groupID == focusedGroupID_) {
        return;
    }
    focusedGroupID_ = std::move(groupID);
    refresh();
}

std::vector<std::string> ModuleGroupsList::actionableIDs() const { return actionableIDs_; }
std::vector<std::string> ModuleGroupsList::noteIDs() const { return noteIDs_; }

QWidget* ModuleGroupsList::card(const std::string& groupID) const {
    const auto found = cards_.find(groupID);
    return found == cards_.end() ? nullptr : found->second;
}

QWidget* ModuleGroupsList::cardFor(const CleanerStore::Module& module, const CleanerStore::Group& group) {
    const bool startsOpen = focusedGroupID_ == group.id;
    if (auto* existing = card(group.id)) {
        if (auto* groupCard = qobject_cast<GroupCard*>(existing)) {
            groupCard->setGroup(module, group);
            groupCard->setStartsOpen(startsOpen);
        }
        return existing;
    }
    QWidget* made =
        makeCard_ ? makeCard_(module, group, startsOpen) : new GroupCard(store_, module, group, startsOpen, timers_);
    cards_[group.id] = made;
    emit cardMade(group.id, made);
    return made;
}

void ModuleGroupsList::refresh() {
    const CleanerStore::Module* module = nullptr;
    for (const auto& row : store_.scan().modules()) {
        if (row.id == moduleID_) {
            module = &row;
            break;
        }
    }
    if (module == nullptr) {
        return;
    }
    // The banner.
    if (!module->failures.empty()) {
        if (banner_ == nullptr) {
            banner_ = new ModuleFailureBanner(module->failures);
            column_->insertWidget(0, banner_);
        } else {
            banner_->setFailures(module->failures);
        }
    } else if (banner_ != nullptr) {
        delete banner_;
        banner_ = nullptr;
    }

    const auto groups = groups_ ? groups_(*module) : store_.figures().groups(*module);
    std::vector<const CleanerStore::Group*> actionable;
    std::vector<const CleanerStore::Group*> notes;
    for (const auto& group : groups) {
        (isNoteGroup(*module, group) ? notes : actionable).push_back(&group);
    }

    // The state, in place of groups.
    const bool empty = groups.empty();
    const int stateIndex = banner_ != nullptr ? 1 : 0;
    if (empty && compact_) {
        if (stateLine_ == nullptr) {
            stateLine_ = new ModuleStateLine(store_, *module, onOpenAccess_);
            column_->insertWidget(stateIndex, stateLine_);
        } else {
            stateLine_->setModule(*module);
        }
    } else if (stateLine_ != nullptr) {
        delete stateLine_;
        stateLine_ = nullptr;
    }
    if (empty && !compact_) {
        if (stateView_ == nullptr) {
            stateView_ = new ModuleStateView(store_, *module, onOpenAccess_);
            stateView_->setMinimumHeight(260);
            column_->insertWidget(stateIndex, stateView_);
        } else {
            stateView_->setModule(*module);
        }
    } else if (stateView_ != nullptr) {
        delete stateView_;
        stateView_ = nullptr;
    }

    // The cards, kept by group id; those of groups that went are dropped.
    std::map<std::string, QWidget*> kept;
    actionableIDs_.clear();
    noteIDs_.clear();
    for (const auto* group : actionable) {
        auto* made = cardFor(*module, *group);
        kept[group->id] = made;
        actionableIDs_.push_back(group->id);
    }
    for (const auto* group : notes) {
        auto* made = cardFor(*module, *group);
        kept[group->id] = made;
        noteIDs_.push_back(group->id);
    }
    for (auto& [id, made] : cards_) {
        if (!kept.contains(id)) {
            delete made;
        }
    }
    cards_ = std::move(kept);
    for (std::size_t i = 0; i < actionableIDs_.size(); ++i) {
        auto* made = cards_.at(actionableIDs_[i]);
        if (cardsLayout_->indexOf(made) != static_cast<int>(i)) {
            cardsLayout_->removeWidget(made);
            notes_->contentLayout()->removeWidget(made);
            cardsLayout_->insertWidget(static_cast<int>(i), made);
        }
    }
    for (std::size_t i = 0; i < noteIDs_.size(); ++i) {
        auto* made = cards_.at(noteIDs_[i]);
        if (notes_->contentLayout()->indexOf(made) != static_cast<int>(i)) {
            cardsLayout_->removeWidget(made);
            notes_->contentLayout()->removeWidget(made);
            notes_->contentLayout()->insertWidget(static_cast<int>(i), made);
        }
    }
    // The line counts the notes themselves, as each card under it does, not
    // the cards: "Notes: 2" opens onto notes that add up to 2.
    std::size_t noteCount = 0;
    for (const auto* group : notes) {
        noteCount += group->items.size();
    }
    notes_->setCount(static_cast<int>(noteCount));
    notes_->setStartsOpen(focusedGroupID_ &&
                          std::find(noteIDs_.begin(), noteIDs_.end(), *focusedGroupID_) != noteIDs_.end());
    notes_->setHidden(notes.empty());

    // Tab goes as the list reads: the banner, the state, each card, then the
    // notes line and the cards behind it (cards made by a later scan would
    // otherwise come last).
    std::vector<QWidget*> parts{banner_, stateLine_, stateView_};
    for (const auto& id : actionableIDs_) {
        parts.push_back(cards_.at(id));
    }
    parts.push_back(notes_->toggle());
    for (const auto& id : noteIDs_) {
        parts.push_back(cards_.at(id));
    }
    FocusOrder::follow(this, parts);
}

} // namespace deruzev

#include "moc_ModuleGroupsList.cpp"
