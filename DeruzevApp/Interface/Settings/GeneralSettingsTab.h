#pragma once

#include "Interface/Settings/SettingsEnvironment.h"

#include <QWidget>
#include <optional>
#include <vector>

class QLabel;
class QAbstractButton;
class QVBoxLayout;

namespace deruzev {

class SettingsCallout;
class SettingsPicker;
class SettingsSwitch;

// The General tab: opening at login, scanning at launch, updates, the
// background watch and its notices, support, and what is never touched.
class GeneralSettingsTab : public QWidget {
    Q_OBJECT
public:
    struct NeverTouched {
        const char* id;
        const char* textKey;
    };
    static const std::vector<NeverTouched>& neverTouched();

    GeneralSettingsTab(const SettingsEnvironment& environment, QWidget* parent = nullptr);

    LoginItemController& loginItem() { return *loginItem_; }
    const std::optional<bool>& isPermitted() const { return isPermitted_; }
    // Whether the watch may speak: notices on, or an interval chosen.
    bool speaks() const;

    SettingsSwitch* loginSwitch() const { return login_; }
    SettingsCallout* approvalCallout() const { return approval_; }
    SettingsCallout* loginFailureCallout() const { return loginFailure_; }
    SettingsSwitch* launchScanSwitch() const { return launchScan_; }
    QVBoxLayout* updatesSection() const { return updates_; }
    SettingsSwitch* noticesSwitch() const { return notices_; }
    SettingsPicker* intervalPicker() const { return interval_; }
    SettingsPicker* thresholdPicker() const { return threshold_; }
    QLabel* onlyWhileRunningLine() const { return onlyWhileRunning_; }
    SettingsCallout* notAskedCallout() const { return notAsked_; }
    SettingsCallout* noPermissionCallout() const { return noPermission_; }
    QAbstractButton* reportButton() const { return report_; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void refresh();
    void askPermission();

    SettingsEnvironment environment_;
    Preferences* preferences_;
    LoginItemController* loginItem_;
    std::optional<bool> isPermitted_;
    // Counts appearances: an answer to an earlier one is dropped.
    int appearance_ = 0;

    SettingsSwitch* login_;
    SettingsCallout* approval_;
    SettingsCallout* loginFailure_;
    SettingsSwitch* launchScan_;
    QVBoxLayout* updates_;
    SettingsSwitch* notices_;
    SettingsPicker* interval_;
    SettingsPicker* threshold_;
    QLabel* onlyWhileRunning_;
    SettingsCallout* notAsked_;
    SettingsCallout* noPermission_;
    QAbstractButton* report_;
};

} // namespace deruzev
