#include "Interface/Access/AccessSectionView.h"

#include "Access/SystemSettingsPane.h"
#include "Interface/Access/AccessObstacleList.h"
#include "Interface/Access/PermissionList.h"
#include "Interface/Design/Components.h"
#include "Interface/Design/DesignTokens.h"
#include "Interface/Design/Symbols.h"
#include "Interface/Design/TokenLabel.h"
#include "Interface/Frame/FileReveal.h"
#include "Interface/Frame/FocusScrollView.h"
#include "Interface/Frame/GlanceSection.h"
#include "Interface/Frame/QuitPromptHint.h"
#include "Store/Sessions/CleanerStore.h"
#include "Store/Sessions/ScanSession.h"
#include "Store/Text/QtText.h"
#include "Store/Text/RelativeAge.h"
#include "Support/Localization.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>
#include <chrono>

namespace deruzev {
namespace {

using duruzivoza::AccessObstacle;
using duruzivoza::AccessReport;
using duruzivoza::L;

QFont accessCaption() { return Typography::system(10); }
QFont body() { return Typography::system(12); }

TokenLabel* accessLabel(const QString& text, const AppearanceColor& colour, const QFont& font, const char* name,
                        bool wraps = true) {
    auto* line = new TokenLabel(text, colour);
    line->setObjectName(QString::fromLatin1(name));
    line->setTextFormat(Qt::PlainText);
    line->setFont(font);
    line->setWordWrap(wraps);
    return line;
}

// A hairline across its width.
class AccessDivider : public QWidget {
public:
    explicit AccessDivider(double leadingIndent = 0) : indent_(leadingIndent) { setFixedHeight(1); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        QColor colour = Brand::secondaryLabel().current();
        colour.setAlphaF(0.25);
        QRectF line(indent_, 0, width() - indent_, 1);
        if (layoutDirection() == Qt::RightToLeft) {
            line.moveLeft(0);
        }
        painter.fillRect(line, colour);
    }

private:
    double indent_;
};

// The card surface behind its content.
class KindCard : public QWidget {
public:
    KindCard() { setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        paintCardSurface(painter, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
    }
};

// A symbol beside a text.
QWidget* accessSymbolLabel(const QString& symbol, const QString& text, const char* name) {
    auto* row = new QWidget;
    row->setObjectName(QString::fromLatin1(name));
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(6);
    auto* icon = new QLabel;
    icon->setPixmap(
        QPixmap::fromImage(Symbols::image(symbol, 14, Brand::secondaryLabel().current(), row->devicePixelRatioF())));
    line->addWidget(icon);
    line->addWidget(accessLabel(text, Brand::secondaryLabel(), body(), "access.empty.title"), 1);
    return row;
}

// Nothing is probed: this system has no Full Disk Access list to be put on.
void defaultOpenFullDiskAccessSettings() {
    (void)duruzivoza::SystemSettings::open(duruzivoza::SystemSettingsPane::fullDiskAccess);
}

} // namespace

AccessSectionView::AccessSectionView(CleanerStore& store, WindowState& windowState, QWidget* permissionList,
                                     Parts parts, QWidget* parent)
    : QWidget(parent), store_(&store), parts_(std::move(parts)), permissionList_(permissionList) {
    if (!parts_.openFullDiskAccessSettings) {
        parts_.openFullDiskAccessSettings = defaultOpenFullDiskAccessSettings;
    }
    setWindowTitle(QStringLiteral("Deruzev"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(new PageHeader(localizedText("ui.access"), localizedText("access.purpose"), nullptr));

    auto* scroll = new FocusScrollView(windowState);
    auto* page = new QWidget;
    auto* stack = new QVBoxLayout(page);
    stack->setContentsMargins(24, 24, 24, 24);
    stack->setSpacing(26);
    if (permissionList_) {
        stack->addWidget(permissionList_);
    }
    auto* section = new QWidget;
    sectionColumn_ = new QVBoxLayout(section);
    sectionColumn_->setContentsMargins(0, 0, 0, 0);
    stack->addWidget(new GlanceSection(localizedText("access.title"), std::nullopt, section));
    stack->addStretch(1);
    scroll->setContent(page);
    column->addWidget(scroll, 1);

    connect(&store_->scan(), &ScanSession::hasScannedChanged, this, &AccessSectionView::rebuild);
    connect(&store_->scan(), &ScanSession::accessReportChanged, this, &AccessSectionView::rebuild);
    connect(&store_->scan(), &ScanSession::keptUnreadablePlacesChanged, this, &AccessSectionView::rebuild);
    rebuild();
}

AccessSectionView* AccessSectionView::make(CleanerStore& store, WindowState& windowState, Preferences& preferences,
                                           OnboardingReaders readers, duruzivoza::AccessFileSystem fileSystem,
                                           std::shared_ptr<FileReveal> reveal) {
    const auto home = store.homeDirectory();
    auto rescans = PermissionRescanTarget::of(store);
    PermissionListModel::Parts listParts;
    listParts.home = home;
    listParts.readers = std::move(readers);
    listParts.fileSystem = std::move(fileSystem);
    auto* model = new PermissionListModel(preferences, *rescans, std::move(listParts));
    auto* list =
        new PermissionList(std::move(rescans), model, QuitPromptHint::textFor(duruzivoza::QuitPromptButtons::system()));
    Parts parts{home, std::move(reveal)};
    parts.quitPromptHint = [] { return new QuitPromptHint; };
    return new AccessSectionView(store, windowState, list, std::move(parts));
}

std::string AccessSectionView::titleKey(AccessObstacle::Kind kind) {
    switch (kind) {
    case AccessObstacle::Kind::privacyControl:
        return "access.kind.privacy.title";
    case AccessObstacle::Kind::ownership:
        return "access.kind.ownership.title";
    case AccessObstacle::Kind::systemProtected:
        return "access.kind.system.title";
    case AccessObstacle::Kind::unknown:
        break;
    }
    return "access.kind.unknown.title";
}

std::string AccessSectionView::explanationKey(AccessObstacle::Kind kind, const AccessReport& report) {
    switch (kind) {
    case AccessObstacle::Kind::privacyControl:
        if (report.fullDiskAccessWouldHelp()) {
            return "access.kind.privacy.body";
        }
        return report.fullDiskAccess == duruzivoza::FullDiskAccessStatus::granted ? "access.kind.privacy.granted"
                                                                                  : "access.kind.privacy.undetermined";
    case AccessObstacle::Kind::ownership:
        return "access.kind.ownership.body";
    case AccessObstacle::Kind::systemProtected:
        return "access.kind.system.body";
    case AccessObstacle::Kind::unknown:
        break;
    }
    return "access.kind.unknown.body";
}

std::vector<AccessObstacle::Kind> AccessSectionView::cardKinds() const {
    std::vector<AccessObstacle::Kind> kinds;
    if (!blocked_) {
        return kinds;
    }
    for (auto kind : cardOrder) {
        const auto name = QStringLiteral("access.card.") + QString::fromLatin1(duruzivoza::rawValue(kind).data());
        if (blocked_->findChild<QWidget*>(name)) {
            kinds.push_back(kind);
        }
    }
    return kinds;
}

void AccessSectionView::rebuild() {
    if (blocked_) {
        sectionColumn_->removeWidget(blocked_);
        blocked_->hide();
        blocked_->deleteLater();
    }
    blocked_ = makeBlocked();
    sectionColumn_->addWidget(blocked_);
}

QWidget* AccessSectionView::makeBlocked() {
    const AccessReport& report = store_->scan().accessReport();
    // Places an earlier disk-map walk found closed, and still closed, are
    // shown before the first scan has ended too.
    if (!store_->scan().hasScanned() && report.isEmpty()) {
        return accessLabel(localizedText("ui.no_scan_yet.detail"), Brand::secondaryLabel(), body(), "access.no_scan");
    }
    auto* blocked = new QWidget;
    auto* column = new QVBoxLayout(blocked);
    column->setContentsMargins(0, 0, 0, 0);
    if (report.isEmpty()) {
        blocked->setObjectName(QStringLiteral("access.empty"));
        column->setSpacing(4);
        column->addWidget(accessSymbolLabel(QStringLiteral("checkmark.circle"), localizedText("access.empty.title"),
                                            "access.empty.label"));
        column->addWidget(accessLabel(localizedText("access.empty.body"), Brand::secondaryLabel(), accessCaption(),
                                      "access.empty.body"));
        return blocked;
    }
    blocked->setObjectName(QStringLiteral("access.obstacles"));
    column->setSpacing(18);
    column->addWidget(makeSummary(report));
    for (auto kind : cardOrder) {
        auto obstacles = report.obstaclesOf(kind);
        if (!obstacles.empty()) {
            column->addWidget(makeCard(kind, std::move(obstacles), report));
        }
    }
    return blocked;
}

QWidget* AccessSectionView::makeSummary(const AccessReport& report) {
    auto* summary = new QWidget;
    auto* column = new QVBoxLayout(summary);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    column->addWidget(accessLabel(qtText(L("access.count", static_cast<std::int64_t>(report.unreadableFileCount))),
                                  Brand::label(), Typography::system(15, QFont::DemiBold), "access.count"));
    column->addWidget(accessLabel(localizedText("access.cost"), Brand::secondaryLabel(), body(), "access.cost"));
    if (report.isTruncated) {
        column->addWidget(accessLabel(localizedText("access.truncated"), Brand::secondaryLabel(), accessCaption(),
                                      "access.truncated"));
    }
    return summary;
}

QWidget* AccessSectionView::makeCard(AccessObstacle::Kind kind, std::vector<AccessObstacle> obstacles,
                                     const AccessReport& report) {
    auto* card = new KindCard;
    card->setObjectName(QStringLiteral("access.card.") + QString::fromLatin1(duruzivoza::rawValue(kind).data()));
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(0, 0, 0, 6);
    column->setSpacing(10);

    auto* header = new QVBoxLayout;
    header->setContentsMargins(12, 12, 12, 0);
    header->setSpacing(4);
    header->addWidget(accessLabel(localizedText(titleKey(kind)), Brand::label(),
                                  Typography::system(13, QFont::DemiBold), "access.card.title"));
    header->addWidget(accessLabel(localizedText(explanationKey(kind, report)), Brand::secondaryLabel(), body(),
                                  "access.card.explanation"));
    column->addLayout(header);

    if (kind == AccessObstacle::Kind::privacyControl && report.fullDiskAccessWouldHelp()) {
        auto* remedy = new QVBoxLayout;
        remedy->setContentsMargins(12, 0, 12, 0);
        remedy->addWidget(makeRemedy(report));
        column->addLayout(remedy);
    }
    column->addWidget(new AccessDivider);
    const auto now = std::chrono::system_clock::now();
    column->addWidget(new AccessObstacleList(
        std::move(obstacles), parts_.home, parts_.reveal, nullptr,
        [kept = store_->scan().keptUnreadablePlaces(), now](const AccessObstacle& obstacle) -> std::optional<QString> {
            if (const auto found = kept.foundAt(obstacle.url)) {
                return qtText(L("access.found", RelativeAge::text(*found, now)));
            }
            return std::nullopt;
        }));
    return card;
}

QWidget* AccessSectionView::makeRemedy(const AccessReport& report) {
    auto* remedy = new QWidget;
    remedy->setObjectName(QStringLiteral("access.remedy"));
    auto* column = new QVBoxLayout(remedy);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    auto* open = new CapsuleButton(localizedText("access.settings.open"), CapsuleStyle::primary);
    open->setObjectName(QStringLiteral("access.settings.open"));
    auto opener = parts_.openFullDiskAccessSettings;
    connect(open, &QAbstractButton::clicked, this, [opener] { opener(); });
    column->addWidget(open, 0, Qt::AlignLeading);
    auto* manual = accessLabel(qtText(L("access.settings.manual", duruzivoza::SystemSettings::displayedPath(
                                                                      duruzivoza::SystemSettingsPane::fullDiskAccess))),
                               Brand::secondaryLabel(), accessCaption(), "access.settings.manual");
    manual->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addWidget(manual);
    if (parts_.quitPromptHint) {
        if (QWidget* hint = parts_.quitPromptHint()) {
            hint->setFont(accessCaption());
            column->addWidget(hint);
        }
    }
    if (report.codeSignature == duruzivoza::CodeSignatureStatus::unsigned_) {
        column->addWidget(accessLabel(localizedText("access.unsigned_build"), Brand::secondaryLabel(), accessCaption(),
                                      "access.unsigned_build"));
    }
    return remedy;
}

void AccessSectionView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Brand::windowBackground(*this));
}

} // namespace deruzev

#include "moc_AccessSectionView.cpp"
