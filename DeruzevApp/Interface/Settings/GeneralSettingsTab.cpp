#include "Interface/Settings/GeneralSettingsTab.h"

#include "Interface/Design/Components.h"
#include "Interface/Design/Symbols.h"
#include "Interface/Design/TokenLabel.h"
#include "Interface/Settings/SettingsCallout.h"
#include "Interface/Settings/SettingsForm.h"
#include "Interface/Settings/SettingsUpdateRows.h"
#include "Interface/Shell/ReportProblemButton.h"
#include "Store/Settings/Preferences.h"
#include "Store/Text/QtText.h"
#include "Store/Watch/WatchNotifying.h"
#include "Support/ByteCountText.h"
#include "Support/Localization.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace deruzev {
namespace {

// A never-touched row: the crossed-out symbol and the sentence, both secondary.
QWidget* neverRow(const QString& sentence, QWidget* parent) {
    class Symbol : public QWidget {
    public:
        explicit Symbol(QWidget* parent) : QWidget(parent) { setFixedSize(14, 14); }

    protected:
        void paintEvent(QPaintEvent*) override {
            QPainter painter(this);
            painter.setRenderHint(QPainter::Antialiasing);
            Symbols::paint(painter, QRectF(rect()), QStringLiteral("xmark.circle"), Brand::secondaryLabel().current());
        }
    };
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    auto* symbol = new Symbol(row);
    layout->addWidget(symbol, 0, Qt::AlignTop);
    auto* label = SettingsForm::detailLine(sentence, row);
    label->setFont(QFont());
    layout->addWidget(label, 1);
    row->setAccessibleName(sentence);
    return row;
}

} // namespace

const std::vector<GeneralSettingsTab::NeverTouched>& GeneralSettingsTab::neverTouched() {
    static const std::vector<NeverTouched> rows{
        {"icloud", "settings.never.icloud"},
        {"containers", "settings.never.containers"},
        {"languages", "settings.never.languages"},
        {"projects", "settings.never.projects"},
        {"ram", "settings.never.ram"},
        {"consent", "settings.never.consent"},
    };
    return rows;
}

GeneralSettingsTab::GeneralSettingsTab(const SettingsEnvironment& environment, QWidget* parent)
    : QWidget(parent), environment_(environment), preferences_(environment.preferences) {
    setObjectName(QStringLiteral("settings.general"));
    loginItem_ = new LoginItemController(environment_.loginItem(), this);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* form = new SettingsForm(this);
    outer->addWidget(form);
    auto* content = form->content();

    // Opening at login and scanning at launch.
    auto* first = form->addSection();
    login_ = new SettingsSwitch(localizedText("settings.login.title"), std::nullopt, content);
    login_->setObjectName(QStringLiteral("settings.login"));
    first->addWidget(login_);
    first->addWidget(SettingsForm::detailLine(localizedText("settings.login.detail"), content));
    auto* openFolder = new CapsuleButton(localizedText("settings.login.open_system_settings"), CapsuleStyle::secondary);
    openFolder->setObjectName(QStringLiteral("settings.login.open_system_settings"));
    openFolder->setAccessibleName(openFolder->text());
    approval_ = new SettingsCallout(duruzivoza::RiskTier::off, localizedText("settings.login.requires_approval"),
                                    openFolder, content);
    first->addWidget(approval_);
    loginFailure_ = new SettingsCallout(duruzivoza::RiskTier::off, QString(), nullptr, content);
    first->addWidget(loginFailure_);
    launchScan_ = new SettingsSwitch(localizedText("settings.launch_scan.title"), std::nullopt, content);
    launchScan_->setObjectName(QStringLiteral("settings.launch_scan"));
    first->addWidget(launchScan_);
    first->addWidget(SettingsForm::detailLine(localizedText("settings.launch_scan.detail"), content));
    connect(login_, &SettingsSwitch::clicked, this, [this](bool on) { loginItem_->setEnabled(on); });
    connect(openFolder, &QAbstractButton::clicked, this, [this] {
        if (environment_.showFolder) {
            environment_.showFolder(environment_.autostartFolder);
        }
    });
    connect(launchScan_, &SettingsSwitch::clicked, this, [this](bool on) { preferences_->setScansOnLaunch(on); });

    // Updates.
    updates_ = form->addSection(localizedText("settings.updates.title"));
    addUpdateRows(*updates_, environment_.updater, content);
    // Until the updater has rows to offer, the section is absent.
    updates_->parentWidget()->parentWidget()->setVisible(updates_->count() > 0);

    // The background watch.
    auto* watch = form->addSection(localizedText("settings.watch.title"));
    notices_ = new SettingsSwitch(localizedText("settings.notices.title"), std::nullopt, content);
    notices_->setObjectName(QStringLiteral("settings.notices"));
    watch->addWidget(notices_);
    watch->addWidget(SettingsForm::detailLine(localizedText("settings.notices.detail"), content));
    interval_ = new SettingsPicker(localizedText("settings.watch.interval"), content);
    for (const auto interval : duruzivoza::allCases(std::type_identity<duruzivoza::WatchInterval>{})) {
        interval_->addChoice(QString::fromStdString(duruzivoza::label(interval)), static_cast<int>(interval));
    }
    watch->addWidget(interval_);
    threshold_ = new SettingsPicker(localizedText("settings.watch.threshold"), content);
    for (const auto threshold : duruzivoza::allCases(std::type_identity<duruzivoza::WatchThreshold>{})) {
        threshold_->addChoice(QString::fromStdString(duruzivoza::ByteCountText::file(duruzivoza::bytes(threshold))),
                              duruzivoza::rawValue(threshold));
    }
    watch->addWidget(threshold_);
    onlyWhileRunning_ = SettingsForm::detailLine(localizedText("settings.watch.only_while_running"), content);
    watch->addWidget(onlyWhileRunning_);
    auto* ask = new CapsuleButton(localizedText("settings.notices.ask"), CapsuleStyle::secondary);
    ask->setObjectName(QStringLiteral("settings.notices.ask"));
    ask->setAccessibleName(ask->text());
    notAsked_ =
        new SettingsCallout(duruzivoza::RiskTier::off, localizedText("settings.notices.not_asked"), ask, content);
    watch->addWidget(notAsked_);
    noPermission_ =
        new SettingsCallout(duruzivoza::RiskTier::off, localizedText("settings.watch.no_permission"), nullptr, content);
    watch->addWidget(noPermission_);
    connect(notices_, &SettingsSwitch::clicked, this, [this](bool on) {
        preferences_->setSendsMachineNotices(on);
        if (on) {
            askPermission();
        }
    });
    connect(interval_, &SettingsPicker::chosen, this, [this](const QVariant& value) {
        const auto interval = static_cast<duruzivoza::WatchInterval>(value.toInt());
        preferences_->setWatchInterval(interval);
        if (interval != duruzivoza::WatchInterval::off) {
            askPermission();
        }
    });
    connect(threshold_, &SettingsPicker::chosen, this, [this](const QVariant& value) {
        for (const auto threshold : duruzivoza::allCases(std::type_identity<duruzivoza::WatchThreshold>{})) {
            if (duruzivoza::rawValue(threshold) == value.toInt()) {
                preferences_->setWatchThreshold(threshold);
            }
        }
    });
    connect(ask, &QAbstractButton::clicked, this, [this] { askPermission(); });

    // Support.
    auto* support = form->addSection(localizedText("settings.support.title"));
    support->addWidget(SettingsForm::detailLine(localizedText("settings.support.detail"), content));
    report_ = new ReportProblemButton(*environment_.store, *environment_.windowState, content);
    support->addWidget(report_, 0, Qt::AlignLeading);

    // What is never touched.
    auto* never = form->addSection(localizedText("settings.never.title"));
    for (const auto& row : neverTouched()) {
        auto* shown = neverRow(localizedText(row.textKey), content);
        shown->setObjectName(QString::fromLatin1(row.id));
        never->addWidget(shown);
    }

    connect(loginItem_, &LoginItemController::statusChanged, this, &GeneralSettingsTab::refresh);
    connect(loginItem_, &LoginItemController::failureChanged, this, &GeneralSettingsTab::refresh);
    for (auto changed : {&Preferences::scansOnLaunchChanged, &Preferences::sendsMachineNoticesChanged,
                         &Preferences::watchIntervalChanged, &Preferences::watchThresholdChanged}) {
        connect(preferences_, changed, this, &GeneralSettingsTab::refresh);
    }
    refresh();
}

bool GeneralSettingsTab::speaks() const {
    return preferences_->sendsMachineNotices() || preferences_->watchInterval() != duruzivoza::WatchInterval::off;
}

void GeneralSettingsTab::refresh() {
    login_->showOn(loginItem_->status() == LoginItemStatus::enabled);
    SettingsForm::setPresent(approval_, loginItem_->status() == LoginItemStatus::requiresApproval);
    if (loginItem_->failure()) {
        loginFailure_->setText(QString::fromStdString(*loginItem_->failure()));
    }
    SettingsForm::setPresent(loginFailure_, loginItem_->failure().has_value());
    launchScan_->showOn(preferences_->scansOnLaunch());
    notices_->showOn(preferences_->sendsMachineNotices());
    interval_->select(static_cast<int>(preferences_->watchInterval()));
    threshold_->select(duruzivoza::rawValue(preferences_->watchThreshold()));
    SettingsForm::setPresent(threshold_, preferences_->watchInterval() != duruzivoza::WatchInterval::off);
    const bool speaking = speaks();
    SettingsForm::setPresent(onlyWhileRunning_, speaking);
    SettingsForm::setPresent(notAsked_, speaking && !isPermitted_.has_value());
    SettingsForm::setPresent(noPermission_, speaking && isPermitted_ == false);
}

void GeneralSettingsTab::askPermission() {
    // Each request stands alone; the last to answer sets the state.
    QPointer<GeneralSettingsTab> self(this);
    environment_.notifier->requestPermission([this, self](bool permitted) {
        if (self) {
            isPermitted_ = permitted;
            refresh();
        }
    });
}

void GeneralSettingsTab::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    const int appearance = ++appearance_;
    // An approval given elsewhere while the window was hidden shows now.
    loginItem_->setStatus(loginItem_->readStatus());
    QPointer<GeneralSettingsTab> self(this);
    environment_.notifier->isPermitted([this, self, appearance](std::optional<bool> permitted) {
        if (self && appearance_ == appearance) {
            isPermitted_ = permitted;
            refresh();
        }
    });
}

void GeneralSettingsTab::hideEvent(QHideEvent* event) {
    ++appearance_; // whatever the last appearance asked is no longer awaited
    QWidget::hideEvent(event);
}

} // namespace deruzev

#include "moc_GeneralSettingsTab.cpp"
