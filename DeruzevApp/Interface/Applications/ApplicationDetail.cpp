#include "Interface/Applications/ApplicationDetail.h"

#include "Interface/Applications/NotesList.h"
#include "Interface/Applications/QuitBanner.h"
#include "Interface/Applications/UninstallDropTarget.h"
#include "Interface/Cleanup/GroupCard.h"
#include "Interface/Design/AppIcon.h"
#include "Interface/Design/Components.h"
#include "Interface/Design/DisplayPath.h"
#include "Interface/Design/FocusOrder.h"
#include "Interface/Design/SymbolGlyph.h"
#include "Interface/Design/TokenLabel.h"
#include "Interface/Frame/CleanupBar.h"
#include "Interface/Frame/FileReveal.h"
#include "Interface/Frame/PageColumn.h"
#include "Interface/Frame/RunningCount.h"
#include "Modules/Cache/CacheGroup.h"
#include "Modules/Uninstaller/UninstallerCleaner.h"
#include "Store/Applications/ApplicationQuitRun.h"
#include "Store/Applications/InstalledApplicationIndex.h"
#include "Store/Sessions/CleanupSession.h"
#include "Store/Sessions/ProcessControls.h"
#include "Store/Sessions/ScanSession.h"
#include "Store/Sessions/SelectionSession.h"
#include "Store/Sessions/StoreFigures.h"
#include "Store/Sessions/VolumeSession.h"
#include "Store/Settings/Preferences.h"
#include "Store/Shell/WindowState.h"
#include "Store/Text/MiddleCut.h"
#include "Store/Text/QtText.h"
#include "Support/Localization.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>

namespace deruzev {

using duruzivoza::CleanupItem;
using duruzivoza::L;

namespace {

constexpr std::string_view applicationCachesNote = "uninstall.note.caches";

// A row laid out on the card surface, stretched to the width it is given
// (its wrapped texts take the height they need).
class SurfacePanel : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        paintCardSurface(painter, QRectF(rect()));
    }
};

CapsuleButton* button(const std::string& key, QWidget* parent = nullptr) {
    auto* made = new CapsuleButton(localizedText(key), CapsuleStyle::secondary, parent);
    made->setAccessibleName(made->text());
    return made;
}

} // namespace

ApplicationDetail::ApplicationDetail(CleanerStore& store, WindowState& windowState, std::filesystem::path url,
                                     ModuleSource module, std::function<void()> onOpenLeftovers,
                                     std::shared_ptr<FileReveal> reveal, Timers& timers, QWidget* parent)
    : QWidget(parent), store_(store), windowState_(windowState), timers_(timers), url_(std::move(url)),
      name_(ApplicationQuitter::displayName(url_)), module_(std::move(module)),
      onOpenLeftovers_(std::move(onOpenLeftovers)), reveal_(std::move(reveal)) {
    factParts_ = factParts(url_);
    factsText_ = factParts_.join(QStringLiteral(" \u00B7 "));
    build();
    wasHeldOpen_ = isHeldOpen(items(column()));
    connect(&store_.scan(), &ScanSession::modulesChanged, this, &ApplicationDetail::refresh);
    connect(&store_.selection(), &SelectionSession::selectedItemIDsChanged, this, &ApplicationDetail::refresh);
    connect(&store_.cleanup(), &CleanupSession::cleanupPhaseChanged, this, &ApplicationDetail::refresh);
    connect(&store_.volume(), &VolumeSession::displayedVolumeURLChanged, this, &ApplicationDetail::refresh);
    // A quit of this application still under way (started by an earlier view).
    if (auto* running = ApplicationQuitRun::running(store_, url_)) {
        quitState_ = QuitState::quitting();
        if (running->hasQuit()) {
            const auto found = running->failures().find(url_.string());
            quitState_ = found == running->failures().end() ? QuitState::idle() : QuitState::failed(found->second);
        }
        follow(running);
    }
    refresh();
}

std::vector<CleanupItem> ApplicationDetail::items(const ApplicationColumn& column) {
    std::vector<CleanupItem> out;
    if (const auto* rows = column.rows()) {
        for (const auto& group : rows->groups) {
            out.insert(out.end(), group.items.begin(), group.items.end());
        }
        std::ranges::copy_if(rows->notes, std::back_inserter(out),
                             [](const CleanupItem& note) { return note.id != applicationCachesNote; });
    }
    return out;
}

bool ApplicationDetail::isHeldOpen(const std::vector<CleanupItem>& items) {
    return std::ranges::any_of(items, [](const CleanupItem& item) {
        // The application's own row waits only for it to quit (a package
        // manager's call, say, states that at scan time).
        const bool ownRow = duruzivoza::UninstallerCleaner::isBundleRow(item);
        return std::ranges::any_of(item.preconditions, [ownRow](const duruzivoza::Precondition& precondition) {
            return (ownRow || precondition.check.kind() == duruzivoza::PreconditionCheck::Kind::nothingRunningUnder) &&
                   !precondition.isSatisfied;
        });
    });
}

void ApplicationDetail::setApplication(std::optional<duruzivoza::LinuxApplication> application) {
    factParts_ = factParts(url_, application);
    factsText_ = factParts_.join(QStringLiteral(" \u00B7 "));
    facts_->setToolTip(plainToolTip(factsText_));
    facts_->setAccessibleName(factsText_);
    showFacts();
}

QString ApplicationDetail::facts(const std::filesystem::path& url,
                                 const std::optional<duruzivoza::LinuxApplication>& application) {
    return factParts(url, application).join(QStringLiteral(" \u00B7 "));
}

QStringList ApplicationDetail::factParts(const std::filesystem::path& url,
                                         const std::optional<duruzivoza::LinuxApplication>& application) {
    QStringList parts;
    if (application) {
        using Kind = duruzivoza::LinuxApplicationKind;
        parts << qtText(InstalledApplicationIndex::kindLabel(application->kind));
        if (!application->desktopID.empty()) {
            parts << DisplayPath::isolated(application->desktopID);
        }
        // The Flatpak id or the snap name, where it is not the desktop id.
        if ((application->kind == Kind::flatpak || application->kind == Kind::snap) &&
            !application->identifier.empty() && application->identifier != application->desktopID) {
            parts << DisplayPath::isolated(application->identifier);
        }
        if (!application->packageName.empty()) {
            parts << qtText(L("uninstall.package", DisplayPath::isolated(application->packageName).toStdString()));
        }
        if (!application->version.empty()) {
            parts << qtText(L("uninstall.version", DisplayPath::isolated(application->version).toStdString()));
        }
        // Where it lies: its AppImage or folder, else its desktop entry's folder.
        parts << DisplayPath::isolated(application->location.empty() ? url.parent_path().string()
                                                                     : application->location.string());
        return parts;
    }
    parts << DisplayPath::isolated(url.parent_path().string());
    return parts;
}

QString ApplicationDetail::runningSentence(const QuitState& state, const std::string& name, bool asks, bool isEntry) {
    switch (state.kind) {
    case QuitState::Kind::idle:
        return qtText(L(asks ? "uninstall.running" : "uninstall.running.end", name));
    case QuitState::Kind::quitting:
        return qtText(L(asks ? "uninstall.quitting" : "uninstall.ending", name));
    case QuitState::Kind::failed:
        break;
    }
    const auto shown = DisplayPath::visible(state.outcome.name).toStdString();
    if (state.outcome.kind == ApplicationQuitter::Outcome::Kind::notPermitted) {
        return qtText(L("uninstall.quit.not_permitted", shown));
    }
    // Its windows were asked, or it was ended and still runs: ending it is
    // what is left, and it costs unsaved work.
    return qtText(L(isEntry ? "uninstall.quit.asking" : "uninstall.quit.still_running", shown));
}

ApplicationColumn ApplicationDetail::column() const {
    const auto module = module_ ? module_() : std::nullopt;
    if (!module) {
        return ApplicationColumn::make(nullptr, {});
    }
    return ApplicationColumn::make(&*module, store_.figures().groups(*module));
}

QString ApplicationDetail::bannerSymbol() const { return banner_->glyph()->name(); }

QLabel* ApplicationDetail::bannerSentence() const { return banner_->sentence(); }

std::vector<std::string> ApplicationDetail::cardIDs() const {
    std::vector<std::string> shown;
    for (const auto& id : cardOrder_) {
        if (cardsByID_.contains(id)) {
            shown.push_back(id);
        }
    }
    return shown;
}

void ApplicationDetail::build() {
    auto* content = new PageColumn;
    column_ = new QVBoxLayout(content);
    column_->setContentsMargins(24, 24, 24, 24);
    column_->setSpacing(14);
    const QString shownName = DisplayPath::visible(name_);

    // Header: icon, name and facts, and the reveal button. A refusal of the
    // uninstaller's drop target goes below it, never over it.
    header_ = new QWidget;
    UninstallDropTarget::keepClear(*header_);
    auto* headerColumn = new QVBoxLayout(header_);
    headerColumn->setContentsMargins(0, 0, 0, 0);
    headerColumn->setSpacing(3);
    auto* header = new QHBoxLayout;
    header->setSpacing(14);
    header->addWidget(new AppIcon(url_.string(), 52));
    auto* title = new TokenLabel(shownName, Brand::label());
    title->setTextFormat(Qt::PlainText);
    title->setFont(Typography::system(15, QFont::DemiBold));
    header->addWidget(title, 1);
    header->addSpacing(12);
    std::error_code error;
    if (std::filesystem::exists(url_, error)) {
        revealButton_ = button("uninstall.reveal");
        connect(revealButton_, &QAbstractButton::clicked, this, [this] { reveal_->reveal(url_); });
        header->addWidget(revealButton_);
    }
    headerColumn->addLayout(header);
    // Under the name, across the width the reveal button leaves free above:
    // the facts wrap rather than lose a word (the version stays readable);
    // where it lies, often a long path, has a line of its own, cut in the
    // middle where it is too long.
    facts_ = new TokenLabel(factsText_, Brand::secondaryLabel());
    facts_->setTextFormat(Qt::PlainText);
    facts_->setFont(Typography::system(10.5));
    facts_->setToolTip(plainToolTip(factsText_));
    facts_->setAccessibleName(factsText_);
    facts_->setMinimumWidth(40);
    facts_->setWordWrap(true);
    facts_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    place_ = new TokenLabel(QString(), Brand::secondaryLabel());
    place_->setTextFormat(Qt::PlainText);
    place_->setFont(Typography::system(10.5));
    place_->setMinimumWidth(40);
    place_->installEventFilter(this);
    place_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    auto* factsRow = new QHBoxLayout;
    factsRow->setSpacing(0);
    factsRow->addSpacing(52 + 14);
    auto* factsColumn = new QVBoxLayout;
    factsColumn->setSpacing(2);
    factsColumn->addWidget(facts_);
    factsColumn->addWidget(place_);
    factsRow->addLayout(factsColumn, 1);
    headerColumn->addLayout(factsRow);
    column_->addWidget(header_);

    // The measuring line.
    measuring_ = new QWidget;
    auto* measuringRow = new QHBoxLayout(measuring_);
    measuringRow->setContentsMargins(0, 6, 0, 0);
    measuringRow->setSpacing(8);
    auto* measuringText = new TokenLabel(localizedText("uninstall.action.measuring"), Brand::secondaryLabel());
    measuringText->setFont(Typography::system(12));
    measuringRow->addWidget(measuringText);
    runningCount_ = new RunningCount(CleanerStore::Module{}, timers_);
    measuringRow->addWidget(runningCount_);
    measuringRow->addStretch(1);
    column_->addWidget(measuring_);

    // The running banner.
    quitButton_ = button("uninstall.quit");
    forceButton_ = button("uninstall.quit.force");
    connect(quitButton_, &QAbstractButton::clicked, this, [this] { startQuit(false, false); });
    connect(forceButton_, &QAbstractButton::clicked, this, [this] { startQuit(true, uninstallsAfterQuit_); });
    banner_ = new QuitBanner(14, {quitButton_, forceButton_});
    column_->addWidget(banner_);

    // Nothing removable: a card saying so.
    goneCard_ = new SurfacePanel;
    auto* goneRow = new QHBoxLayout(goneCard_);
    goneRow->setContentsMargins(14, 14, 14, 14);
    goneRow->setSpacing(10);
    goneRow->addWidget(new SymbolGlyph(QStringLiteral("checkmark.circle"), 18, Brand::accent()), 0, Qt::AlignVCenter);
    auto* goneTexts = new QVBoxLayout;
    goneTexts->setSpacing(2);
    goneHeadline_ = new TokenLabel(qtText(L("uninstall.gone.headline", shownName.toStdString())), Brand::label());
    goneHeadline_->setTextFormat(Qt::PlainText);
    goneHeadline_->setFont(Typography::system(12, QFont::DemiBold));
    goneHeadline_->setWordWrap(true);
    auto* goneNothing = new TokenLabel(localizedText("uninstall.gone.nothing"), Brand::secondaryLabel());
    goneNothing->setFont(Typography::system(12));
    goneNothing->setWordWrap(true);
    goneTexts->addWidget(goneHeadline_);
    goneTexts->addWidget(goneNothing);
    goneRow->addLayout(goneTexts, 1);
    column_->addWidget(goneCard_);

    // The group cards.
    cards_ = new QWidget;
    cardsLayout_ = new QVBoxLayout(cards_);
    cardsLayout_->setContentsMargins(0, 0, 0, 0);
    cardsLayout_->setSpacing(10);
    column_->addWidget(cards_);

    notes_ = new NotesList({});
    column_->addWidget(notes_);

    // The pointer to the cache module.
    pointer_ = new QWidget;
    auto* pointerRow = new QHBoxLayout(pointer_);
    pointerRow->setContentsMargins(0, 4, 0, 0);
    pointerRow->setSpacing(10);
    pointerRow->addWidget(new SymbolGlyph(QStringLiteral("info.circle"), 13, Brand::tertiaryLabel()), 0,
                          Qt::AlignVCenter);
    auto* pointerText = new TokenLabel(localizedText("uninstall.caches.pointer"), Brand::secondaryLabel());
    pointerText->setFont(Typography::system(10.5));
    pointerText->setWordWrap(true);
    pointerRow->addWidget(pointerText, 1);
    pointerRow->addSpacing(8);
    auto* pointerButton = new QPushButton(localizedText("uninstall.caches.open"));
    pointerButton->setAccessibleName(pointerButton->text());
    pointerButton->setFlat(true);
    pointerButton->setFont(Typography::system(10.5));
    connect(pointerButton, &QAbstractButton::clicked, this, &ApplicationDetail::openCaches);
    pointerRow->addWidget(pointerButton);
    column_->addWidget(pointer_);

    // Nothing removable: the way to the leftovers and to the caches.
    goneButtons_ = new QWidget;
    auto* goneButtonRow = new QHBoxLayout(goneButtons_);
    goneButtonRow->setContentsMargins(0, 0, 0, 0);
    goneButtonRow->setSpacing(10);
    leftoversButton_ = button("uninstall.leftovers.open");
    connect(leftoversButton_, &QAbstractButton::clicked, this, [this] {
        if (onOpenLeftovers_) {
            onOpenLeftovers_();
        }
    });
    goneCachesButton_ = button("uninstall.caches.open");
    connect(goneCachesButton_, &QAbstractButton::clicked, this, &ApplicationDetail::openCaches);
    goneButtonRow->addWidget(leftoversButton_);
    goneButtonRow->addWidget(goneCachesButton_);
    goneButtonRow->addStretch(1);
    column_->addWidget(goneButtons_);
    column_->addStretch(1);

    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(content);
    scroll->setAccessibleName(shownName);

    bar_ = new CleanupBar({}, {}, CleanupBar::Verb::uninstall, false, [this] { pressBar(); });

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addWidget(scroll, 1);
    outer->addWidget(bar_);
}

void ApplicationDetail::refresh() {
    const auto module = module_ ? module_() : std::nullopt;
    const auto current = module ? ApplicationColumn::make(&*module, store_.figures().groups(*module))
                                : ApplicationColumn::make(nullptr, {});
    const auto listed = items(current);
    const bool heldOpen = isHeldOpen(listed);
    if (heldOpen != wasHeldOpen_) {
        wasHeldOpen_ = heldOpen;
        // Its windows may have come or gone meanwhile.
        asks_.reset();
        // The running state moved (quit by other means, read again): an old
        // failure no longer holds.
        if (quitState_.kind != QuitState::Kind::quitting) {
            quitState_ = QuitState::idle();
        }
    }
    const auto* rows = current.rows();
    const auto* gone = current.nothingRemovable();

    measuring_->setVisible(current.isMeasuring());
    if (module) {
        runningCount_->setModule(*module);
    } else {
        runningCount_->setModule(CleanerStore::Module{});
    }

    // The banner.
    const bool showsBanner = rows != nullptr && heldOpen;
    if (heldOpen && !asks_ && !isLooking_) {
        lookWhetherItAsks();
    }
    const bool isEntry = Preferences::isUninstallTarget(url_);
    const bool asks = asks_.value_or(true);
    banner_->setVisible(showsBanner);
    banner_->setContent(quitState_.kind == QuitState::Kind::quitting ? QStringLiteral("hourglass")
                                                                     : QStringLiteral("exclamationmark.circle"),
                        runningSentence(quitState_, DisplayPath::visible(name_).toStdString(), asks, isEntry));
    quitButton_->setText(localizedText(asks ? "uninstall.quit" : "uninstall.end"));
    quitButton_->setAccessibleName(quitButton_->text());
    // After its windows were asked, what is offered is to end it.
    forceButton_->setText(localizedText(isEntry ? "uninstall.end" : "uninstall.quit.force"));
    forceButton_->setAccessibleName(forceButton_->text());
    quitButton_->setVisible(quitState_.kind == QuitState::Kind::idle);
    forceButton_->setVisible(quitState_.kind == QuitState::Kind::failed &&
                             quitState_.outcome.kind == ApplicationQuitter::Outcome::Kind::stillRunning);

    // The group cards, kept by group id so a card keeps its own choices.
    std::vector<std::string> order;
    if (rows != nullptr && module) {
        for (const auto& group : rows->groups) {
            order.push_back(group.id);
            auto found = cardsByID_.find(group.id);
            if (found == cardsByID_.end()) {
                auto* card = new GroupCard(store_, *module, group, false, timers_);
                cardsByID_[group.id] = card;
            } else {
                static_cast<GroupCard*>(found->second)->setGroup(*module, group);
            }
        }
    }
    for (auto it = cardsByID_.begin(); it != cardsByID_.end();) {
        if (std::ranges::find(order, it->first) == order.end()) {
            delete it->second;
            it = cardsByID_.erase(it);
        } else {
            ++it;
        }
    }
    for (std::size_t index = 0; index < order.size(); ++index) {
        auto* card = cardsByID_[order[index]];
        cardsLayout_->removeWidget(card);
        cardsLayout_->insertWidget(static_cast<int>(index), card);
    }
    cardOrder_ = order;
    cards_->setVisible(!order.empty());
    // Cards come with the scan, after the rest of the page was made: Tab
    // still reaches them where they are drawn, before the notes.
    std::vector<QWidget*> cardParts;
    for (const auto& id : order) {
        cardParts.push_back(cardsByID_[id]);
    }
    FocusOrder::follow(cards_, cardParts);

    // Notes: the caches note is left out beside the caches pointer.
    std::vector<CleanupItem> notes;
    if (rows != nullptr) {
        std::ranges::copy_if(rows->notes, std::back_inserter(notes),
                             [](const CleanupItem& note) { return note.id != applicationCachesNote; });
    } else if (gone != nullptr) {
        notes = gone->notes;
    }
    notes_->setNotes(std::move(notes));
    notes_->setVisible(!notes_->notes().empty());
    pointer_->setVisible(rows != nullptr);
    goneCard_->setVisible(gone != nullptr);
    goneButtons_->setVisible(gone != nullptr);
    leftoversButton_->setVisible(gone != nullptr && gone->hasLeftovers);

    // The bar.
    bar_->setVisible(gone == nullptr);
    const bool isEnabled = !current.isMeasuring() && !store_.cleanup().cleanupPhase().isRunning() &&
                           quitState_.kind != QuitState::Kind::quitting;
    bar_->setState(SelectionCount{store_.figures().selectedCount(listed), static_cast<int>(listed.size())},
                   store_.figures().cleanupPromise(listed),
                   heldOpen ? (asks ? CleanupBar::Verb::quitAndUninstall : CleanupBar::Verb::endAndUninstall)
                            : CleanupBar::Verb::uninstall,
                   isEnabled);
    showFacts();
}

void ApplicationDetail::setQuitState(QuitState state) {
    quitState_ = std::move(state);
    refresh();
}

void ApplicationDetail::pressBar() {
    const auto listed = items(column());
    if (!isHeldOpen(listed)) {
        if (!listed.empty()) {
            store_.cleanup().plan(listed);
        }
        return;
    }
    uninstallsAfterQuit_ = true;
    startQuit(false, true);
}

void ApplicationDetail::startQuit(bool force, bool plansAfterwards) {
    if (quitState_.kind == QuitState::Kind::quitting) {
        return;
    }
    ApplicationQuitRun::FreshItems fresh;
    if (plansAfterwards) {
        // The fresh reading, not the module this view was given before the quit.
        fresh = [](const CleanerStore& store, const CleanerStore::Module& module) {
            return items(ApplicationColumn::make(&module, store.figures().groups(module)));
        };
    }
    setQuitState(QuitState::quitting());
    follow(ApplicationQuitRun::start(store_, {url_}, force, std::move(fresh),
                                     ApplicationQuitRun::Remeasure::afterSuccess));
}

void ApplicationDetail::follow(ApplicationQuitRun* run) {
    run_ = run;
    connect(run, &ApplicationQuitRun::quitEnded, this, [this](const ApplicationQuitRun::Failures& failures) {
        const auto found = failures.find(url_.string());
        setQuitState(found == failures.end() ? QuitState::idle() : QuitState::failed(found->second));
    });
    connect(run, &ApplicationQuitRun::finished, this, [this, plans = run->plansAfterwards()](bool) {
        if (plans && quitState_.kind == QuitState::Kind::idle) {
            uninstallsAfterQuit_ = false;
        }
    });
}

void ApplicationDetail::lookWhetherItAsks() {
    isLooking_ = true;
    QPointer<ApplicationDetail> self(this);
    store_.processes().canAskToClose(url_, [self](bool asks) {
        auto* detail = self.data();
        if (detail == nullptr) {
            return;
        }
        detail->isLooking_ = false;
        detail->asks_ = asks;
        detail->refresh();
    });
}

void ApplicationDetail::openCaches() {
    windowState_.open(cachesModuleID, std::string(duruzivoza::CacheGroup::systemCaches));
}

void ApplicationDetail::showFacts() {
    if (facts_ == nullptr || place_ == nullptr) {
        return;
    }
    // The last part is where it lies; the others are the facts line.
    const QStringList first = factParts_.mid(0, std::max<qsizetype>(0, factParts_.size() - 1));
    const QString place = factParts_.isEmpty() ? QString() : factParts_.last();
    facts_->setText(first.join(QStringLiteral(" \u00B7 ")));
    facts_->setVisible(!first.isEmpty());
    const QFontMetricsF metrics(place_->font());
    const double room = std::max(1, place_->width());
    place_->setText(
        cutInTheMiddle(place, [&](const QString& candidate) { return metrics.horizontalAdvance(candidate) <= room; }));
    place_->setToolTip(plainToolTip(place));
}

bool ApplicationDetail::eventFilter(QObject* watched, QEvent* event) {
    if (watched == place_ && event->type() == QEvent::Resize) {
        showFacts();
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace deruzev

#include "moc_ApplicationDetail.cpp"
