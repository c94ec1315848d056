#pragma once

#include "Interface/Settings/SettingsEnvironment.h"
#include "Store/Modules/ScanModule.h"

#include <QWidget>
#include <map>

namespace deruzev {

class Disclosure;
class SettingsCallout;
class SettingsPicker;
class SettingsRescanNotice;
class SettingsSwitch;

// The Scan tab: which of the fourteen modules run, whether the protected
// personal folders are entered, the two ages of the temporary-file findings,
// and the rescan notice.
class ScanSettingsTab : public QWidget {
    Q_OBJECT
public:
    ScanSettingsTab(const SettingsEnvironment& environment, QWidget* parent = nullptr);

    SettingsSwitch* moduleSwitch(ScanModule module) const { return modules_.at(module); }
    SettingsSwitch* protectedSwitch() const { return protected_; }
    SettingsPicker* stalePicker() const { return stale_; }
    SettingsPicker* activePicker() const { return active_; }
    SettingsCallout* noModulesCallout() const { return noModules_; }
    SettingsCallout* protectedCaution() const { return protectedCaution_; }
    SettingsCallout* staleCaution() const { return staleCaution_; }
    // The rooms the two cautions open and close in (Brand::settle).
    Disclosure* protectedCautionRoom() const { return protectedCautionRoom_; }
    Disclosure* staleCautionRoom() const { return staleCautionRoom_; }
    SettingsRescanNotice* rescanNotice() const { return notice_; }

private:
    void refresh();
    // Stores the answer; on, asks for each personal folder off the main thread.
    void answerProtectedFolders(bool scans);

    SettingsEnvironment environment_;
    Preferences* preferences_;
    std::map<ScanModule, SettingsSwitch*> modules_;
    SettingsSwitch* protected_;
    SettingsPicker* stale_;
    SettingsPicker* active_;
    SettingsCallout* noModules_;
    SettingsCallout* protectedCaution_;
    SettingsCallout* staleCaution_;
    Disclosure* protectedCautionRoom_;
    Disclosure* staleCautionRoom_;
    SettingsRescanNotice* notice_;
};

} // namespace deruzev
