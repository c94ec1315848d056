#include "Interface/Applications/UninstallBatchDetail.h"

#include "Interface/Applications/ApplicationDetail.h"
#include "Interface/Applications/NotesList.h"
#include "Interface/Applications/QuitBanner.h"
#include "Interface/Cleanup/GroupCard.h"
#include "Interface/Design/AppIcon.h"
#include "Interface/Design/Components.h"
#include "Interface/Design/DisplayPath.h"
#include "Interface/Design/ItemRow.h"
#include "Interface/Design/Symbols.h"
#include "Interface/Design/TokenLabel.h"
#include "Interface/Frame/PageColumn.h"
#include "Interface/Motion/Disclosure.h"
#include "Store/Applications/ApplicationQuitRun.h"
#include "Store/Sessions/CleanupPromise.h"
#include "Store/Sessions/CleanupSession.h"
#include "Store/Sessions/ScanSession.h"
#include "Store/Sessions/SelectionSession.h"
#include "Store/Sessions/StoreFigures.h"
#include "Store/Sessions/VolumeSession.h"
#include "Store/Settings/Preferences.h"
#include "Store/Text/QtText.h"
#include "Store/Text/StoreTexts.h"
#include "Support/Localization.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>

namespace deruzev {

using duruzivoza::CleanupItem;
using duruzivoza::L;

namespace {

constexpr std::string_view batchCachesNote = "uninstall.note.caches";
constexpr double headerIcon = 32;

// What a promise would free, with both parts of a split summed.
std::optional<duruzivoza::EstimateTotal> promised(const CleanupPromise& promise) {
    if (const auto* here = std::get_if<CleanupPromise::Here>(&promise.value)) {
        return here->total;
    }
    if (const auto* elsewhere = std::get_if<CleanupPromise::Elsewhere>(&promise.value)) {
        return elsewhere->total;
    }
    if (const auto* split = std::get_if<CleanupPromise::Split>(&promise.value)) {
        auto total = split->here;
        total.add(split->elsewhere.bytes, split->elsewhere.isLowerBound);
        return total;
    }
    return std::nullopt;
}

QFont batchNameFont() { return Typography::system(RowText::callout, QFont::DemiBold); }
QFont batchBadgeFont() { return Typography::system(RowText::caption2, QFont::DemiBold); }
QFont batchCaptionFont() { return Typography::system(RowText::caption); }

} // namespace

// MARK: - The card's header

BatchCardHeader::BatchCardHeader(std::string bundlePath, QString name, QWidget* parent)
    : QAbstractButton(parent), bundlePath_(std::move(bundlePath)), name_(std::move(name)) {
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void BatchCardHeader::setContent(QString caption, bool isRunning, bool isExpanded) {
    caption_ = std::move(caption);
    isRunning_ = isRunning;
    if (isExpanded != isExpanded_) {
        angle_ = isExpanded ? 90 : 0;
    }
    isExpanded_ = isExpanded;
    QString name = name_;
    if (isRunning_) {
        name += QStringLiteral(", ") + localizedText("uninstall.batch.open");
    }
    setAccessibleName(name);
    setAccessibleDescription(caption_);
    update();
}

void BatchCardHeader::setChevronAngle(double degrees) {
    if (degrees != angle_) {
        angle_ = degrees;
        update();
    }
}

QSize BatchCardHeader::sizeHint() const {
    const double texts =
        QFontMetricsF(batchNameFont()).lineSpacing() + 2 + QFontMetricsF(batchCaptionFont()).lineSpacing();
    return {320, static_cast<int>(std::ceil(std::max(headerIcon, texts)))};
}

void BatchCardHeader::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool rightToLeft = layoutDirection() == Qt::RightToLeft;
    const auto flip = [&](QRectF box) {
        if (rightToLeft) {
            box.moveLeft(width() - box.right());
        }
        return box;
    };
    const int align = rightToLeft ? Qt::AlignRight : Qt::AlignLeft;
    const double middle = height() / 2.0;
    AppIcon::paint(painter, flip(QRectF(0, middle - headerIcon / 2, headerIcon, headerIcon)), bundlePath_);

    const double chevron = 10;
    const QRectF chevronBox = flip(QRectF(width() - chevron, middle - chevron / 2, chevron, chevron));
    painter.save();
    painter.translate(chevronBox.center());
    // Closed it points to the trailing side; open, down.
    painter.rotate(rightToLeft ? 180 - angle_ : angle_);
    Symbols::paint(painter, QRectF(-chevron / 2, -chevron / 2, chevron, chevron), QStringLiteral("chevron.forward"),
                   Brand::tertiaryLabel().current());
    painter.restore();

    const double left = headerIcon + 12;
    const double room = std::max(1.0, width() - left - chevron - 12);
    const QFontMetricsF nameMetrics(batchNameFont());
    const QFontMetricsF badgeMetrics(batchBadgeFont());
    const QString badge = isRunning_ ? localizedText("uninstall.batch.open") : QString();
    const double badgeWidth = isRunning_ ? badgeMetrics.horizontalAdvance(badge) + 6 : 0;
    const double textsHeight = nameMetrics.lineSpacing() + 2 + QFontMetricsF(batchCaptionFont()).lineSpacing();
    double y = middle - textsHeight / 2;
    const QString name = nameMetrics.elidedText(name_, Qt::ElideMiddle, std::max(1.0, room - badgeWidth));
    painter.setFont(batchNameFont());
    painter.setPen(Brand::label().current());
    const double nameWidth = nameMetrics.horizontalAdvance(name);
    painter.drawText(flip(QRectF(left, y, nameWidth + 1, nameMetrics.lineSpacing())),
                     align | Qt::AlignVCenter | Qt::TextSingleLine, name);
    if (isRunning_) {
        painter.setFont(batchBadgeFont());
        painter.setPen(Brand::attention().current());
        painter.drawText(flip(QRectF(left + nameWidth + 6, y, badgeWidth, nameMetrics.lineSpacing())),
                         align | Qt::AlignVCenter | Qt::TextSingleLine, badge);
    }
    y += nameMetrics.lineSpacing() + 2;
    painter.setFont(batchCaptionFont());
    painter.setPen(Brand::secondaryLabel().current());
    painter.drawText(flip(QRectF(left, y, room, QFontMetricsF(batchCaptionFont()).lineSpacing())),
                     align | Qt::AlignVCenter | Qt::TextSingleLine,
                     QFontMetricsF(batchCaptionFont()).elidedText(caption_, Qt::ElideRight, room));
}

// MARK: - One application's card

BatchApplicationSection::BatchApplicationSection(CleanerStore& store, std::filesystem::path url,
                                                 std::function<void()> onForceQuit, Timers& timers, QWidget* parent)
    : QWidget(parent), store_(store), timers_(timers), url_(std::move(url)), onForceQuit_(std::move(onForceQuit)),
      column_(ApplicationColumn::make(nullptr, {})),
      header_(new BatchCardHeader(url_.string(), DisplayPath::visible(ApplicationQuitter::displayName(url_)))),
      disclosure_(new Disclosure(timers)), content_(new QWidget), notes_(new NotesList({})) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(14, 14, 14, 14);
    column->setSpacing(10);
    column->addWidget(header_);
    connect(header_, &QAbstractButton::clicked, this, &BatchApplicationSection::toggle);

    // An application of this system was asked through its windows: what is
    // left is ending it.
    const bool isEntry = Preferences::isUninstallTarget(url_);
    forceButton_ =
        new CapsuleButton(localizedText(isEntry ? "uninstall.end" : "uninstall.quit.force"), CapsuleStyle::secondary);
    forceButton_->setAccessibleName(forceButton_->text());
    connect(forceButton_, &QAbstractButton::clicked, this, [this] {
        if (onForceQuit_) {
            onForceQuit_();
        }
    });
    auto* banner = new QuitBanner(12, {forceButton_});
    banner_ = banner;
    bannerText_ = banner->sentence();
    banner_->hide();
    column->addWidget(banner_);

    auto* contentColumn = new QVBoxLayout(content_);
    contentColumn->setContentsMargins(0, 0, 0, 0);
    contentColumn->setSpacing(10);
    auto* cards = new QWidget;
    cardsLayout_ = new QVBoxLayout(cards);
    cardsLayout_->setContentsMargins(0, 0, 0, 0);
    cardsLayout_->setSpacing(10);
    contentColumn->addWidget(cards);
    contentColumn->addWidget(notes_);
    disclosure_->setBody(content_);
    column->addWidget(disclosure_);
    connect(disclosure_, &Disclosure::moved, this, [this] { header_->setChevronAngle(disclosure_->chevronAngle()); });
    // Closed: the cards go.
    connect(disclosure_, &Disclosure::settled, this, [this] { fillContent(module_, column_); });
}

QString BatchApplicationSection::caption(const CleanerStore& store, const ApplicationColumn& column) {
    if (column.nothingRemovable()) {
        return localizedText("uninstall.gone");
    }
    if (column.isMeasuring()) {
        return localizedText("uninstall.action.measuring");
    }
    const auto listed = UninstallBatchDetail::items(column);
    QString caption = qtText(L("ui.selected_count", static_cast<long long>(store.figures().selectedCount(listed)),
                               static_cast<long long>(listed.size())));
    if (const auto total = promised(store.figures().cleanupPromise(listed))) {
        caption += QStringLiteral(" \u00B7 ") + qtText(formatted(*total));
    }
    return caption;
}

void BatchApplicationSection::setState(const std::optional<CleanerStore::Module>& module,
                                       const ApplicationColumn& column,
                                       const std::optional<ApplicationQuitter::Outcome>& failure, bool isQuitting) {
    module_ = module;
    column_ = column;
    const auto listed = UninstallBatchDetail::items(column);
    header_->setContent(caption(store_, column), ApplicationDetail::isHeldOpen(listed), isExpanded_);
    if (failure) {
        const auto name = DisplayPath::visible(failure->name).toStdString();
        const bool stillRunning = failure->kind == ApplicationQuitter::Outcome::Kind::stillRunning;
        static_cast<QuitBanner*>(banner_)->setContent(
            QStringLiteral("exclamationmark.circle"),
            qtText(stillRunning ? L(Preferences::isUninstallTarget(url_) ? "uninstall.quit.asking"
                                                                         : "uninstall.quit.still_running",
                                    name)
                                : L("uninstall.quit.not_permitted", name)));
        forceButton_->setVisible(stillRunning);
        // No second quit run while one is under way.
        forceButton_->setEnabled(!isQuitting);
    }
    banner_->setVisible(failure.has_value());
    fillContent(module, column);
}

void BatchApplicationSection::fillContent(const std::optional<CleanerStore::Module>& module,
                                          const ApplicationColumn& column) {
    disclosure_->setOpen(isExpanded_ && module.has_value(), isVisible());
    // While it closes the cards stay.
    const bool shows = (isExpanded_ || disclosure_->isMoving()) && module.has_value();
    std::vector<std::string> order;
    std::vector<CleanupItem> notes;
    if (shows) {
        if (const auto* rows = column.rows()) {
            for (const auto& group : rows->groups) {
                order.push_back(group.id);
                auto found = cards_.find(group.id);
                if (found == cards_.end()) {
                    cards_[group.id] = new GroupCard(store_, *module, group, false, timers_);
                } else {
                    static_cast<GroupCard*>(found->second)->setGroup(*module, group);
                }
            }
            std::ranges::copy_if(rows->notes, std::back_inserter(notes),
                                 [](const CleanupItem& note) { return note.id != batchCachesNote; });
        } else if (const auto* gone = column.nothingRemovable()) {
            notes = gone->notes;
        }
    }
    for (auto it = cards_.begin(); it != cards_.end();) {
        if (std::ranges::find(order, it->first) == order.end()) {
            delete it->second;
            it = cards_.erase(it);
        } else {
            ++it;
        }
    }
    for (std::size_t index = 0; index < order.size(); ++index) {
        auto* card = cards_[order[index]];
        cardsLayout_->removeWidget(card);
        cardsLayout_->insertWidget(static_cast<int>(index), card);
    }
    cardOrder_ = order;
    notes_->setNotes(std::move(notes));
    notes_->setVisible(!notes_->notes().empty());
}

void BatchApplicationSection::toggle() {
    isExpanded_ = !isExpanded_;
    header_->setContent(header_->caption(), header_->showsRunningBadge(), isExpanded_);
    fillContent(module_, column_);
}

void BatchApplicationSection::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paintCardSurface(painter, QRectF(rect()));
}

// MARK: - The detail

UninstallBatchDetail::UninstallBatchDetail(CleanerStore& store, std::vector<std::filesystem::path> urls,
                                           ModuleSource module, std::function<void()> onClear, Timers& timers,
                                           QWidget* parent)
    : QWidget(parent), store_(store), timers_(timers), module_(std::move(module)), onClear_(std::move(onClear)) {
    auto* content = new PageColumn;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(12);
    title_ = new TokenLabel({}, Brand::label());
    title_->setFont(Typography::system(15, QFont::DemiBold));
    column->addWidget(title_);
    measuring_ = new TokenLabel(localizedText("uninstall.action.measuring"), Brand::secondaryLabel());
    measuring_->setFont(Typography::system(12));
    column->addWidget(measuring_);
    sectionsLayout_ = new QVBoxLayout;
    sectionsLayout_->setSpacing(12);
    column->addLayout(sectionsLayout_);
    column->addStretch(1);

    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(content);

    auto* bar = new QWidget;
    bar->setAutoFillBackground(true);
    auto* barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(24, 12, 24, 12);
    barRow->setSpacing(12);
    icons_ = new QWidget;
    auto* iconRow = new QHBoxLayout(icons_);
    iconRow->setContentsMargins(0, 0, 0, 0);
    iconRow->setSpacing(2);
    barRow->addWidget(icons_, 0, Qt::AlignVCenter);
    summary_ = new TokenLabel({}, Brand::secondaryLabel());
    summary_->setFont(Typography::system(13));
    barRow->addWidget(summary_, 0, Qt::AlignVCenter);
    clear_ = new QPushButton(localizedText("uninstall.batch.clear"));
    clear_->setFlat(true);
    clear_->setAccessibleName(clear_->text());
    connect(clear_, &QAbstractButton::clicked, this, [this] {
        if (onClear_) {
            onClear_();
        }
    });
    barRow->addWidget(clear_, 0, Qt::AlignVCenter);
    barRow->addStretch(1);
    primary_ = new CapsuleButton({}, CapsuleStyle::primary);
    connect(primary_, &QAbstractButton::clicked, this, &UninstallBatchDetail::pressPrimary);
    barRow->addWidget(primary_, 0, Qt::AlignVCenter);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addWidget(scroll, 1);
    outer->addWidget(bar);

    connect(&store_.scan(), &ScanSession::modulesChanged, this, &UninstallBatchDetail::refresh);
    connect(&store_.selection(), &SelectionSession::selectedItemIDsChanged, this, &UninstallBatchDetail::refresh);
    connect(&store_.cleanup(), &CleanupSession::cleanupPhaseChanged, this, &UninstallBatchDetail::refresh);
    connect(&store_.volume(), &VolumeSession::displayedVolumeURLChanged, this, &UninstallBatchDetail::refresh);
    setURLs(std::move(urls));
}

void UninstallBatchDetail::setURLs(std::vector<std::filesystem::path> urls) {
    urls_ = std::move(urls);
    std::map<std::string, BatchApplicationSection*> kept;
    for (const auto& url : urls_) {
        auto found = sections_.find(url.string());
        BatchApplicationSection* section = nullptr;
        if (found != sections_.end()) {
            section = found->second;
            sections_.erase(found);
        } else {
            section = new BatchApplicationSection(
                store_, url, [this] { quitAll(true); }, timers_);
        }
        kept[url.string()] = section;
    }
    for (auto& [path, section] : sections_) {
        delete section;
    }
    sections_ = std::move(kept);
    for (std::size_t index = 0; index < urls_.size(); ++index) {
        auto* section = sections_[urls_[index].string()];
        sectionsLayout_->removeWidget(section);
        sectionsLayout_->insertWidget(static_cast<int>(index), section);
    }
    // A quit run of one of them still under way (started by an earlier view).
    if (!run_) {
        for (const auto& url : urls_) {
            if (auto* running = ApplicationQuitRun::running(store_, url)) {
                isQuitting_ = true;
                if (running->hasQuit()) {
                    quitFailures_ = running->failures();
                }
                follow(running);
                break;
            }
        }
    }
    title_->setText(qtText(L("uninstall.batch.title", static_cast<long long>(urls_.size()))));
    title_->setAccessibleName(title_->text());
    rebuildIcons();
    refresh();
}

std::vector<CleanupItem> UninstallBatchDetail::items(const ApplicationColumn& column) {
    std::vector<CleanupItem> out;
    if (const auto* rows = column.rows()) {
        for (const auto& group : rows->groups) {
            out.insert(out.end(), group.items.begin(), group.items.end());
        }
    }
    return out;
}

ApplicationColumn UninstallBatchDetail::columnOf(const CleanerStore& store,
                                                 const std::optional<CleanerStore::Module>& module,
                                                 const std::filesystem::path& url) {
    if (!module) {
        return ApplicationColumn::make(nullptr, {});
    }
    return ApplicationColumn::make(&*module, store.figures().groups(*module, url));
}

std::optional<CleanerStore::Module> UninstallBatchDetail::module() const { return module_ ? module_() : std::nullopt; }

std::vector<CleanupItem> UninstallBatchDetail::items() const {
    const auto current = module();
    std::vector<CleanupItem> out;
    if (!current) {
        return out;
    }
    for (const auto& url : urls_) {
        const auto more = items(columnOf(store_, current, url));
        out.insert(out.end(), more.begin(), more.end());
    }
    return out;
}

std::vector<std::filesystem::path> UninstallBatchDetail::heldOpen() const {
    const auto current = module();
    std::vector<std::filesystem::path> out;
    if (!current) {
        return out;
    }
    for (const auto& url : urls_) {
        if (ApplicationDetail::isHeldOpen(items(columnOf(store_, current, url)))) {
            out.push_back(url);
        }
    }
    return out;
}

QString UninstallBatchDetail::summary() const {
    const auto count = static_cast<long long>(urls_.size());
    if (const auto total = promised(store_.figures().cleanupPromise(items()))) {
        return qtText(L("uninstall.batch.summary", count, formatted(*total)));
    }
    return qtText(L("uninstall.batch.count", count));
}

std::vector<BatchApplicationSection*> UninstallBatchDetail::sections() const {
    std::vector<BatchApplicationSection*> out;
    for (const auto& url : urls_) {
        out.push_back(sections_.at(url.string()));
    }
    return out;
}

std::vector<std::string> UninstallBatchDetail::barIconPaths() const {
    std::vector<std::string> paths;
    for (auto* icon : icons_->findChildren<AppIcon*>(Qt::FindDirectChildrenOnly)) {
        paths.push_back(icon->bundlePath());
    }
    return paths;
}

void UninstallBatchDetail::rebuildIcons() {
    for (auto* icon : icons_->findChildren<AppIcon*>(Qt::FindDirectChildrenOnly)) {
        delete icon;
    }
    auto* row = static_cast<QHBoxLayout*>(icons_->layout());
    for (std::size_t index = 0; index < urls_.size() && index < static_cast<std::size_t>(barIcons); ++index) {
        row->addWidget(new AppIcon(urls_[index].string(), 24));
    }
}

void UninstallBatchDetail::refresh() {
    const auto current = module();
    const bool isReady = current && current->state.kind() == ModuleState::Kind::ready;
    measuring_->setVisible(!isReady);
    for (const auto& url : urls_) {
        const auto found = quitFailures_.find(url.string());
        sections_.at(url.string())
            ->setState(current, columnOf(store_, current, url),
                       found == quitFailures_.end() ? std::nullopt : std::optional<Outcome>(found->second),
                       isQuitting_);
    }
    summary_->setText(summary());
    const auto held = heldOpen();
    const auto count = static_cast<long long>(urls_.size());
    primary_->setText(
        qtText(held.empty() ? L("uninstall.batch.action", count) : L("uninstall.batch.quit_first", count)));
    primary_->setAccessibleName(primary_->text());
    const QSize natural = primary_->sizeHint();
    primary_->setFixedSize(std::max(natural.width(), 140), natural.height());
    const bool promises = promised(store_.figures().cleanupPromise(items())).has_value();
    primary_->setEnabled(isReady && !isQuitting_ && !store_.cleanup().cleanupPhase().isRunning() &&
                         (!held.empty() || promises));
}

void UninstallBatchDetail::pressPrimary() {
    if (!heldOpen().empty()) {
        quitAll(false);
        return;
    }
    auto listed = items();
    if (!listed.empty()) {
        store_.cleanup().plan(std::move(listed));
    }
}

void UninstallBatchDetail::quitAll(bool force) {
    if (isQuitting_) {
        return;
    }
    const auto held = heldOpen();
    isQuitting_ = true;
    // The plan comes from the module as the store holds it after the re-measurement.
    ApplicationQuitRun::FreshItems fresh = [urls = urls_](const CleanerStore& store,
                                                          const CleanerStore::Module& module) {
        std::vector<CleanupItem> gathered;
        for (const auto& url : urls) {
            const auto more = items(columnOf(store, module, url));
            gathered.insert(gathered.end(), more.begin(), more.end());
        }
        return gathered;
    };
    follow(ApplicationQuitRun::start(store_, held, force, std::move(fresh), ApplicationQuitRun::Remeasure::always));
    refresh();
}

void UninstallBatchDetail::follow(ApplicationQuitRun* run) {
    run_ = run;
    connect(run, &ApplicationQuitRun::quitEnded, this, [this](const ApplicationQuitRun::Failures& failures) {
        quitFailures_ = failures;
        refresh();
    });
    connect(run, &ApplicationQuitRun::finished, this, [this](bool) {
        isQuitting_ = false;
        refresh();
    });
}

} // namespace deruzev

#include "moc_UninstallBatchDetail.cpp"
