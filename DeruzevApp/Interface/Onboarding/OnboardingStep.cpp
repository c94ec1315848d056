#include "Interface/Onboarding/OnboardingStep.h"

#include "Access/PermissionInventory.h"
#include "Access/SystemSettingsPane.h"
#include "Interface/Design/CardSwitchRow.h"
#include "Interface/Design/Components.h"
#include "Interface/Design/SymbolGlyph.h"
#include "Interface/Design/TokenLabel.h"
#include "Interface/Onboarding/OnboardingPageLayout.h"
#include "Interface/Onboarding/OnboardingProgress.h"
#include "Interface/Onboarding/PermissionBadge.h"
#include "Interface/Onboarding/SymbolChip.h"
#include "Store/Onboarding/OnboardingFlow.h"
#include "Store/Shell/LoginItem.h"
#include "Store/Text/QtText.h"
#include "Store/Watch/WatchNotifier.h"
#include "Support/Localization.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

namespace deruzev {

using duruzivoza::L;
using duruzivoza::PermissionStatus;
using duruzivoza::SystemSettingsPane;
using duruzivoza::WatchInterval;

namespace {

constexpr const char* continueKey = "onboarding.continue";
constexpr const char* notNowKey = "onboarding.not_now";
constexpr const char* openSettingsKey = "access.settings.open";

int position(OnboardingPermission permission) { return static_cast<int>(permission) + 1; }

constexpr double symbolLabelSize = 14;

// A label with a symbol before it, wrapping.
QWidget* stepSymbolLabel(const QString& symbol, const AppearanceColor& symbolTint, QLabel* label, QWidget* parent) {
    auto* box = new QWidget(parent);
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    // The symbol as tall as the text's letters.
    row->addWidget(new SymbolGlyph(symbol, symbolLabelSize, symbolTint, box), 0, Qt::AlignTop);
    label->setParent(box);
    label->setWordWrap(true);
    label->setFont(Typography::system(12));
    row->addWidget(label, 1);
    return box;
}

} // namespace

std::vector<OnboardingStep::Action> OnboardingStep::actionsFor(OnboardingPermission permission, PermissionStatus status,
                                                               bool lacking,
                                                               const std::set<SystemSettingsPane>& panes) {
    if (permission == OnboardingPermission::personalFolders) {
        return {{"onboarding.folders.decline", false, false}, {"onboarding.folders.allow", true, true}};
    }
    if (lacking || status == PermissionStatus::granted) {
        return {{continueKey, true, true}};
    }
    std::vector<Action> actions{{notNowKey, false, false}};
    switch (permission) {
    case OnboardingPermission::fullDiskAccess:
        if (panes.contains(SystemSettingsPane::fullDiskAccess)) {
            actions.push_back({openSettingsKey, true, true});
        }
        break;
    case OnboardingPermission::finder:
        if (status != PermissionStatus::denied) {
            actions.push_back({"onboarding.finder.ask", true, true});
        } else if (panes.contains(SystemSettingsPane::automation)) {
            actions.push_back({openSettingsKey, true, false});
        }
        break;
    case OnboardingPermission::notifications:
        if (status != PermissionStatus::denied) {
            actions.push_back({"onboarding.watch.enable", true, true});
        } else if (panes.contains(SystemSettingsPane::notifications)) {
            actions.push_back({openSettingsKey, true, false});
        }
        break;
    case OnboardingPermission::personalFolders:
        break;
    }
    return actions;
}

OnboardingStep::OnboardingStep(OnboardingFlow& flow, OnboardingPermission permission, Parts parts, QWidget* parent)
    : QWidget(parent), flow_(&flow), permission_(permission), parts_(std::move(parts)) {
    setObjectName(QStringLiteral("onboarding.step.") + QString::fromLatin1(rawValue(permission).data()));
    if (permission == OnboardingPermission::notifications) {
        loginItem_ = parts_.loginItem();
        notifier_ = parts_.notifier();
    }
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    layout_ = new OnboardingPageLayout(Qt::AlignLeading, this);
    outer->addWidget(layout_);

    auto* content = new QWidget;
    auto* stack = new QVBoxLayout(content);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(14);

    auto* header = new QHBoxLayout;
    header->addWidget(new MonoLabel(counterText(), std::nullopt, Brand::accent(), 1.4, content));
    header->addStretch(1);
    progress_ = new OnboardingProgress(flow.page(), flow.settled(), parts_.timers, content, flow.shownPermissions());
    header->addWidget(progress_, 0, Qt::AlignVCenter);
    stack->addLayout(header);

    auto* titleRow = new QHBoxLayout;
    titleRow->setSpacing(14);
    titleRow->addWidget(new SymbolChip(QString::fromLatin1(OnboardingPermissionText::symbolName(permission).data()), 44,
                                       Brand::accent(), Brand::accentWash(), content),
                        0, Qt::AlignVCenter);
    std::string title;
    std::string explanation;
    switch (permission) {
    case OnboardingPermission::fullDiskAccess:
        title = OnboardingPermissionText::title(permission);
        explanation = L("onboarding.fda.body", onboardingProductName);
        break;
    case OnboardingPermission::personalFolders:
        title = L("onboarding.folders.title");
        explanation = L("onboarding.folders.body");
        break;
    case OnboardingPermission::finder:
        title = OnboardingPermissionText::title(permission);
        explanation = L("onboarding.finder.body", onboardingProductName);
        break;
    case OnboardingPermission::notifications:
        title = L("onboarding.watch.title");
        explanation = L("onboarding.watch.body", onboardingProductName);
        break;
    }
    auto* titleLabel = new TokenLabel(qtText(title), Brand::label(), content);
    titleLabel->setObjectName("onboarding.step.title");
    titleLabel->setFont(Typography::system(26, QFont::Bold));
    titleLabel->setWordWrap(true);
    titleRow->addWidget(titleLabel, 1);
    titleRow->addSpacing(8);
    badge_ = new PermissionBadge(permission, flow.status(permission), flow.lacks(permission), parts_.timers, content);
    titleRow->addWidget(badge_, 0, Qt::AlignVCenter);
    stack->addLayout(titleRow);

    auto* explanationLabel = new TokenLabel(qtText(explanation), Brand::secondaryLabel(), content);
    explanationLabel->setObjectName("onboarding.step.explanation");
    explanationLabel->setFont(Typography::system(15));
    explanationLabel->setWordWrap(true);
    stack->addWidget(explanationLabel);
    layout_->addContent(content);

    if (flow.lacks(permission)) {
        const char* key = permission == OnboardingPermission::fullDiskAccess ? "onboarding.fda.unavailable"
                          : permission == OnboardingPermission::finder       ? "onboarding.finder.unavailable"
                                                                             : nullptr;
        if (key != nullptr) {
            auto* unavailable = new TokenLabel(localizedText(key), Brand::secondaryLabel());
            unavailable->setObjectName("onboarding.step.unavailable");
            layout_->addContent(
                stepSymbolLabel(QStringLiteral("info.circle"), Brand::secondaryLabel(), unavailable, nullptr));
        }
    } else {
        buildDetail();
    }

    back_ = new CapsuleButton(localizedText("onboarding.back"), CapsuleStyle::secondary, this);
    back_->setObjectName("onboarding.back");
    connect(back_, &QAbstractButton::clicked, this, [this] { flow_->goBack(); });
    layout_->footer().addWidget(back_);
    layout_->footer().addStretch(1);

    connect(&flow, &OnboardingFlow::statusesChanged, this, &OnboardingStep::refreshFromFlow);
    connect(&flow, &OnboardingFlow::pageChanged, this, &OnboardingStep::refreshFromFlow);
    connect(&flow, &OnboardingFlow::isAskingChanged, this, &OnboardingStep::refreshFromFlow);
    refreshFromFlow();
}

OnboardingStep::~OnboardingStep() = default;

void OnboardingStep::keyPressEvent(QKeyEvent* event) {
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && defaultButton_ &&
        defaultButton_->isEnabled() && isEnabled()) {
        defaultButton_->click();
        return;
    }
    QWidget::keyPressEvent(event);
}

QString OnboardingStep::counterText() const {
    // Counted among the steps this machine shows: without Full Disk Access and
    // Finder here, personal folders is step 1 of 2.
    const auto shown = flow_->shownPermissions();
    const auto found = std::find(shown.begin(), shown.end(), permission_);
    const auto place = found == shown.end() ? position(permission_) : static_cast<int>(found - shown.begin()) + 1;
    return qtText(L("onboarding.step.counter", static_cast<long long>(place), static_cast<long long>(shown.size())));
}

void OnboardingStep::buildDetail() {
    switch (permission_) {
    case OnboardingPermission::fullDiskAccess:
        // This system has no such switch: the step shows no detail.
        return;
    case OnboardingPermission::personalFolders: {
        detail_ = new QWidget;
        auto* stack = new QVBoxLayout(detail_);
        stack->setContentsMargins(0, 0, 0, 0);
        stack->setSpacing(12);
        auto* grid = new QGridLayout;
        grid->setSpacing(8);
        int index = 0;
        for (const auto& folder : flow_->personalFolders()) {
            auto* cellContent = new QWidget;
            auto* name = new TokenLabel(qtText(duruzivoza::PermissionInventory::localizedName(folder)), Brand::label());
            folderCells_.push_back(name);
            auto* labelled = stepSymbolLabel(QStringLiteral("folder"), Brand::label(), name, cellContent);
            name->setWordWrap(false);
            auto* cellLayout = new QHBoxLayout(cellContent);
            cellLayout->setContentsMargins(0, 0, 0, 0);
            cellLayout->addWidget(labelled);
            auto* cell = new OnboardingCard(0, cellContent, detail_);
            cell->setContentsMargins(12, 9, 12, 9);
            grid->addWidget(cell, index / 3, index % 3);
            ++index;
        }
        for (int column = 0; column < 3; ++column) {
            grid->setColumnStretch(column, 1);
            grid->setColumnMinimumWidth(column, 10);
        }
        stack->addLayout(grid);
        folderNote_ = new TokenLabel(QString(), Brand::secondaryLabel());
        folderNote_->setObjectName("onboarding.folders.note");
        stack->addWidget(stepSymbolLabel(QStringLiteral("info.circle"), Brand::secondaryLabel(), folderNote_, detail_));
        break;
    }
    case OnboardingPermission::finder: {
        hint_ = new TokenLabel(qtText(L("onboarding.finder.denied",
                                        duruzivoza::SystemSettings::displayedPath(SystemSettingsPane::automation))),
                               Brand::label());
        hint_->setObjectName("onboarding.step.hint");
        detail_ = stepSymbolLabel(QStringLiteral("exclamationmark.circle.fill"), Brand::attention(), hint_, nullptr);
        break;
    }
    case OnboardingPermission::notifications: {
        detail_ = new QWidget;
        auto* stack = new QVBoxLayout(detail_);
        stack->setContentsMargins(0, 0, 0, 0);
        stack->setSpacing(14);
        auto* cardContent = new QWidget;
        auto* card = new QVBoxLayout(cardContent);
        card->setContentsMargins(0, 0, 0, 0);
        card->setSpacing(14);
        auto* intervalRow = new QHBoxLayout;
        intervalRow->addWidget(new TokenLabel(localizedText("settings.watch.interval"), Brand::label(), cardContent));
        intervalRow->addStretch(1);
        intervalRow->addSpacing(12);
        static constexpr WatchInterval intervals[] = {WatchInterval::daily, WatchInterval::weekly};
        QStringList titles;
        for (const auto interval : intervals) {
            titles << qtText(duruzivoza::label(interval));
        }
        interval_ = new SegmentedControl(titles, cardContent);
        interval_->setAccessibleName(localizedText("settings.watch.interval"));
        interval_->setSelectedIndex(watchInterval_ == WatchInterval::daily ? 0 : 1);
        intervalRow->addWidget(interval_);
        connect(interval_, &SegmentedControl::chosen, this, [this](int index) { watchInterval_ = intervals[index]; });
        card->addLayout(intervalRow);
        card->addWidget(new OnboardingDivider(cardContent));
        loginRow_ = new CardSwitchRow(
            qtText(L("onboarding.watch.login", onboardingProductName)),
            qtText(L("onboarding.watch.login.detail", onboardingProductName)), opensAtLogin_,
            [this](bool on) { opensAtLogin_ = on; }, cardContent);
        card->addWidget(loginRow_);
        watchCard_ = new OnboardingCard(16, cardContent, detail_);
        watchCard_->setObjectName("onboarding.watch.card");
        stack->addWidget(watchCard_);
        hint_ = new TokenLabel(QString(), Brand::label());
        hint_->setObjectName("onboarding.step.hint");
        stack->addWidget(
            stepSymbolLabel(QStringLiteral("exclamationmark.circle.fill"), Brand::attention(), hint_, detail_));
        break;
    }
    }
    layout_->addContent(detail_);
}

std::vector<OnboardingStep::Action> OnboardingStep::actions() const { return shownActions_; }

void OnboardingStep::rebuildActions() {
    auto wanted = actionsFor(permission_, flow_->status(permission_), flow_->lacks(permission_), parts_.settingsPanes);
    if (wanted == shownActions_) {
        return;
    }
    for (auto* button : actionButtons_) {
        delete button;
    }
    actionButtons_.clear();
    defaultButton_ = nullptr;
    shownActions_ = std::move(wanted);
    for (const auto& action : shownActions_) {
        auto* button = new CapsuleButton(localizedText(action.key),
                                         action.primary ? CapsuleStyle::primary : CapsuleStyle::secondary, this);
        button->setObjectName(QString::fromStdString(action.key));
        connect(button, &QAbstractButton::clicked, this, [this, key = action.key] { perform(key); });
        layout_->footer().addWidget(button);
        actionButtons_.push_back(button);
        if (action.isDefault) {
            defaultButton_ = button;
        }
    }
}

void OnboardingStep::perform(const std::string& key) {
    if (key == continueKey || key == notNowKey) {
        flow_->advance();
    } else if (key == "onboarding.folders.decline") {
        flow_->answerPersonalFolders(false);
    } else if (key == "onboarding.folders.allow") {
        flow_->answerPersonalFolders(true);
    } else if (key == "onboarding.finder.ask") {
        flow_->askFinder();
    } else if (key == "onboarding.watch.enable") {
        flow_->startWatching(watchInterval_, opensAtLogin_, *loginItem_, *notifier_);
    } else if (key == openSettingsKey) {
        switch (permission_) {
        case OnboardingPermission::fullDiskAccess:
            flow_->openFullDiskAccessSettings();
            break;
        case OnboardingPermission::finder:
        case OnboardingPermission::notifications:
            if (parts_.openPane) {
                parts_.openPane(permission_ == OnboardingPermission::finder ? SystemSettingsPane::automation
                                                                            : SystemSettingsPane::notifications);
            }
            break;
        case OnboardingPermission::personalFolders:
            break;
        }
    }
}

void OnboardingStep::refreshFromFlow() {
    const auto status = flow_->status(permission_);
    const bool lacking = flow_->lacks(permission_);
    // Undetermined as read (not merely unread): no notification service here,
    // which the badge says as it says a permission this system lacks.
    const auto recorded = flow_->statuses().find(permission_);
    const bool noService = permission_ == OnboardingPermission::notifications && recorded != flow_->statuses().end() &&
                           recorded->second == PermissionStatus::undetermined;
    badge_->setStatus(status, lacking || noService);
    progress_->setState(flow_->page(), flow_->settled());
    setEnabled(!flow_->isAsking());
    rebuildActions();
    if (folderNote_) {
        const bool covered = flow_->status(OnboardingPermission::fullDiskAccess) == PermissionStatus::granted;
        folderNote_->setText(localizedText(covered ? "onboarding.folders.covered" : "onboarding.folders.asks"));
    }
    if (permission_ == OnboardingPermission::finder && hint_) {
        const bool refused = status == PermissionStatus::denied;
        hint_->parentWidget()->setVisible(refused && parts_.settingsPanes.contains(SystemSettingsPane::automation));
    }
    if (permission_ == OnboardingPermission::notifications && hint_) {
        watchCard_->setEnabled(status != PermissionStatus::granted);
        const bool refused =
            status == PermissionStatus::denied && parts_.settingsPanes.contains(SystemSettingsPane::notifications);
        if (noService) {
            hint_->setText(localizedText("onboarding.watch.no_service"));
        } else if (refused) {
            hint_->setText(qtText(L("onboarding.watch.denied",
                                    duruzivoza::SystemSettings::displayedPath(SystemSettingsPane::notifications))));
        }
        hint_->parentWidget()->setVisible(noService || refused);
    }
}

} // namespace deruzev

#include "moc_OnboardingStep.cpp"
