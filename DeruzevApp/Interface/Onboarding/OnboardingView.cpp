#include "Interface/Onboarding/OnboardingView.h"

#include "Interface/Design/BrandMark.h"
#include "Interface/Design/Components.h"
#include "Interface/Design/TokenLabel.h"
#include "Interface/Motion/Arrival.h"
#include "Interface/Onboarding/OnboardingPageLayout.h"
#include "Interface/Onboarding/OnboardingTitle.h"
#include "Interface/Onboarding/PermissionSummaryRow.h"
#include "Interface/Onboarding/SymbolChip.h"
#include "Interface/Settings/AutomaticUpdateChecksSwitch.h"
#include "Store/Onboarding/OnboardingFlow.h"
#include "Store/Text/QtText.h"
#include "Support/Localization.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace deruzev {

using duruzivoza::L;

namespace {

// A card holding rows one under the other, a divider between two.
class RowsCard final : public QWidget {
public:
    explicit RowsCard(QWidget* parent = nullptr) : QWidget(parent) {
        auto* stack = new QVBoxLayout(this);
        stack->setContentsMargins(16, 0, 16, 0);
        stack->setSpacing(0);
    }
    void add(QWidget* row) {
        auto* stack = static_cast<QVBoxLayout*>(layout());
        if (stack->count() > 0) {
            stack->addWidget(new OnboardingDivider(this));
        }
        row->setParent(this);
        stack->addWidget(row);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        paintCardSurface(painter, QRectF(rect()));
    }
};

// The window's background behind every page.
class Backdrop final : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), Brand::windowBackground(*this));
    }
};

} // namespace

OnboardingView::OnboardingView(OnboardingFlow& flow, AppUpdater& updater, const BrandImages& images,
                               OnboardingStep::Parts stepParts, QWidget* parent)
    : QWidget(parent), flow_(&flow), updater_(&updater), images_(&images), stepParts_(std::move(stepParts)) {
    setObjectName("onboarding.view");
    setWindowTitle(QString::fromLatin1(onboardingProductName));
    auto* backdrop = new Backdrop(this);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(backdrop);
    auto* stack = new QVBoxLayout(backdrop);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);
    auto* header = new QWidget(backdrop);
    header->setFixedHeight(30 + 20);
    headerRow_ = new QVBoxLayout(header);
    headerRow_->setContentsMargins(28, 20, 28, 0);
    stack->addWidget(header);
    pageArea_ = new QVBoxLayout;
    pageArea_->setContentsMargins(0, 0, 0, 0);
    stack->addLayout(pageArea_, 1);

    connect(&flow, &OnboardingFlow::pageChanged, this, &OnboardingView::showPage);
    connect(&flow, &OnboardingFlow::statusesChanged, this, &OnboardingView::showStatuses);
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive && isVisible()) {
            applicationBecameActive();
        }
    });
    showPage();
}

QAbstractButton* OnboardingView::defaultButton() const {
    if (auto* step = qobject_cast<OnboardingStep*>(page_)) {
        return step->defaultButton();
    }
    return pageDefault_;
}

void OnboardingView::keyPressEvent(QKeyEvent* event) {
    auto* button = defaultButton();
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && button && button->isEnabled()) {
        button->click();
        return;
    }
    QWidget::keyPressEvent(event);
}

void OnboardingView::applicationBecameActive() {
    ++refreshes_;
    flow_->refresh();
}

void OnboardingView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    applicationBecameActive();
}

void OnboardingView::showPage() {
    const bool welcome = flow_->page().kind() == OnboardingPage::Kind::welcome;
    if (welcome && lockup_) {
        delete lockup_;
        lockup_ = nullptr;
    } else if (!welcome && !lockup_) {
        lockup_ = new BrandLockup(26, std::nullopt, *images_);
        lockup_->setObjectName("onboarding.lockup");
        headerRow_->addWidget(lockup_, 0, Qt::AlignLeading | Qt::AlignVCenter);
    }
    pageDefault_ = nullptr;
    rows_.clear();
    overviewStart_ = nullptr;
    QWidget* next = nullptr;
    switch (flow_->page().kind()) {
    case OnboardingPage::Kind::welcome:
        next = welcomePage();
        break;
    case OnboardingPage::Kind::overview:
        next = overviewPage();
        break;
    case OnboardingPage::Kind::step:
        next = new OnboardingStep(*flow_, *flow_->page().permission(), stepParts_);
        break;
    case OnboardingPage::Kind::done:
        next = donePage();
        break;
    }
    // A new page (not the same one drawn again) moves in from 14 points below
    // as it fades in, while the page before fades out where it was.
    const bool arrives = page_ && page_->objectName() != next->objectName();
    if (arrives) {
        letGo(page_);
    } else if (page_) {
        page_->hide();
        page_->deleteLater();
    }
    page_ = next;
    pageArea_->addWidget(page_);
    page_->show();
    if (arrives) {
        auto* arrival = new Arrival(page_, stepParts_.timers, Brand::slide(), QPointF(0, 14));
        arrival->arrive();
    }
}

void OnboardingView::letGo(QWidget* page) {
    const QRect place = page->geometry();
    pageArea_->removeWidget(page);
    page->setGeometry(place);
    page->setAttribute(Qt::WA_TransparentForMouseEvents);
    for (auto* widget : page->findChildren<QWidget*>()) {
        widget->setFocusPolicy(Qt::NoFocus);
    }
    if (auto* focused = page->focusWidget()) {
        focused->clearFocus();
    }
    page->lower();
    // A page still arriving leaves from where it stands, fading only.
    auto* fade = Arrival::of(page);
    if (!fade) {
        fade = new Arrival(page, stepParts_.timers, Brand::slide());
    }
    fade->setOffset({});
    if (leaving_) {
        // Only one page fades out at a time: an older one goes now.
        leaving_->hide();
        leaving_->deleteLater();
    }
    leaving_ = page;
    fade->leave([page] {
        page->hide();
        page->deleteLater();
    });
}

void OnboardingView::showStatuses() {
    switch (flow_->page().kind()) {
    case OnboardingPage::Kind::step:
        return; // the step follows the flow itself
    case OnboardingPage::Kind::overview:
    case OnboardingPage::Kind::done:
        if (!rows_.empty()) {
            for (auto* row : rows_) {
                row->setStatus(flow_->status(row->permission()), flow_->lacks(row->permission()));
            }
            if (overviewStart_) {
                const bool allSettled = flow_->settled().size() == allOnboardingPermissions.size();
                const QString start = localizedText(allSettled ? "onboarding.continue" : "onboarding.overview.start");
                overviewStart_->setText(start);
            }
            return;
        }
        break;
    case OnboardingPage::Kind::welcome:
        break;
    }
    showPage();
}

QWidget* OnboardingView::welcomePage() {
    auto* page = new OnboardingPageLayout(Qt::AlignHCenter);
    page->setObjectName("onboarding.welcome");
    page->addContent(new BrandMark(88, *images_));
    page->addContent(new OnboardingTitle(qtText(L("onboarding.welcome.title", onboardingProductName)),
                                         localizedText("onboarding.welcome.subtitle"), Qt::AlignHCenter));
    struct Promise {
        const char* symbol;
        const char* title;
        const char* body;
    };
    const Promise promises[] = {
        {"hand.raised", "onboarding.promise.consent.title", "onboarding.promise.consent.body"},
        {"lock.laptopcomputer", "onboarding.promise.local.title", "onboarding.promise.local.body"},
        {"ruler", "onboarding.promise.honest.title", "onboarding.promise.honest.body"},
    };
    auto* card = new RowsCard;
    card->setMinimumWidth(OnboardingPageLayout::columnWidth);
    for (const auto& promise : promises) {
        auto* row = new QWidget;
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 12, 0, 12);
        line->setSpacing(14);
        line->addWidget(new SymbolChip(QString::fromLatin1(promise.symbol), 34, Brand::accent(), Brand::accentWash()),
                        0, Qt::AlignTop);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        auto* title = new TokenLabel(localizedText(promise.title), Brand::label());
        title->setFont(Typography::system(12, QFont::DemiBold));
        auto* body = new TokenLabel(localizedText(promise.body), Brand::secondaryLabel());
        body->setFont(Typography::system(12));
        body->setWordWrap(true);
        texts->addWidget(title);
        texts->addWidget(body);
        line->addLayout(texts, 1);
        card->add(row);
    }
    auto* cardBox = new QWidget;
    auto* cardLayout = new QVBoxLayout(cardBox);
    cardLayout->setContentsMargins(0, 6, 0, 0);
    cardLayout->addWidget(card);
    page->addContent(cardBox);
    auto* start = new CapsuleButton(localizedText("onboarding.welcome.start"), CapsuleStyle::primary);
    start->setObjectName("onboarding.welcome.start");
    connect(start, &QAbstractButton::clicked, this, [this] { flow_->showOverview(); });
    page->footer().addStretch(1);
    page->footer().addWidget(start);
    page->footer().addStretch(1);
    pageDefault_ = start;
    return page;
}

QWidget* OnboardingView::summaryCard(bool opensSteps) {
    auto* card = new RowsCard;
    for (const auto permission : allOnboardingPermissions) {
        // A user of a system without Full Disk Access has never met it: no row.
        if (permission == OnboardingPermission::fullDiskAccess && flow_->lacks(permission)) {
            continue;
        }
        auto* row = new PermissionSummaryRow(permission, flow_->status(permission), opensSteps,
                                             flow_->lacks(permission), stepParts_.timers);
        rows_.push_back(row);
        if (opensSteps) {
            connect(row, &QAbstractButton::clicked, this,
                    [this, permission] { flow_->setPage(OnboardingPage::step(permission)); });
        }
        card->add(row);
    }
    return card;
}

QWidget* OnboardingView::overviewPage() {
    auto* page = new OnboardingPageLayout(Qt::AlignLeading);
    page->setObjectName("onboarding.overview");
    page->addContent(new OnboardingTitle(localizedText("onboarding.overview.title"),
                                         qtText(L("onboarding.overview.subtitle", onboardingProductName)),
                                         Qt::AlignLeading));
    page->addContent(summaryCard(true));
    auto* back = new CapsuleButton(localizedText("onboarding.back"), CapsuleStyle::secondary);
    back->setObjectName("onboarding.back");
    connect(back, &QAbstractButton::clicked, this, [this] { flow_->goBack(); });
    auto* later = new CapsuleButton(localizedText("onboarding.overview.later"), CapsuleStyle::secondary);
    later->setObjectName("onboarding.overview.later");
    connect(later, &QAbstractButton::clicked, this, [this] { flow_->finish(); });
    const bool allSettled = flow_->settled().size() == allOnboardingPermissions.size();
    auto* start = new CapsuleButton(localizedText(allSettled ? "onboarding.continue" : "onboarding.overview.start"),
                                    CapsuleStyle::primary);
    start->setObjectName("onboarding.overview.start");
    connect(start, &QAbstractButton::clicked, this, [this] { flow_->beginSteps(); });
    overviewStart_ = start;
    page->footer().addWidget(back);
    page->footer().addStretch(1);
    page->footer().addWidget(later);
    page->footer().addWidget(start);
    pageDefault_ = start;
    return page;
}

QWidget* OnboardingView::donePage() {
    auto* page = new OnboardingPageLayout(Qt::AlignHCenter);
    page->setObjectName("onboarding.done");
    page->addContent(new SymbolChip(QStringLiteral("checkmark"), 56, Brand::ready(), Brand::readyWash()));
    page->addContent(new OnboardingTitle(localizedText("onboarding.done.title"),
                                         localizedText("onboarding.done.subtitle"), Qt::AlignHCenter));
    auto* summary = summaryCard(false);
    summary->setMinimumWidth(OnboardingPageLayout::columnWidth);
    page->addContent(summary);
    auto* updates = new AutomaticUpdateChecksSwitch(AutomaticUpdateChecksSwitch::Arrangement::card, *updater_);
    auto* updatesCard = new OnboardingCard(16, updates);
    updatesCard->setMinimumWidth(OnboardingPageLayout::columnWidth);
    page->addContent(updatesCard);
    auto* back = new CapsuleButton(localizedText("onboarding.back"), CapsuleStyle::secondary);
    back->setObjectName("onboarding.back");
    connect(back, &QAbstractButton::clicked, this, [this] { flow_->goBack(); });
    auto* start = new CapsuleButton(qtText(L("onboarding.done.start", onboardingProductName)), CapsuleStyle::primary);
    start->setObjectName("onboarding.finish");
    connect(start, &QAbstractButton::clicked, this, [this] { flow_->finish(); });
    page->footer().addWidget(back);
    page->footer().addStretch(1);
    page->footer().addWidget(start);
    pageDefault_ = start;
    return page;
}

} // namespace deruzev

#include "moc_OnboardingView.cpp"
