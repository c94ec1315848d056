#pragma once

#include "Interface/Settings/SettingsEnvironment.h"
#include "Model/RemovalPreference.h"

#include <QWidget>

class QRadioButton;

namespace deruzev {

class Disclosure;
class SettingsCallout;
class SettingsRescanNotice;

// The Removal tab: the default removal method (Trash or permanent), a warning
// while deleting permanently is chosen, and the rescan notice.
class RemovalSettingsTab : public QWidget {
    Q_OBJECT
public:
    RemovalSettingsTab(const SettingsEnvironment& environment, QWidget* parent = nullptr);

    QRadioButton* option(duruzivoza::RemovalPreference method) const;
    SettingsCallout* permanentWarning() const { return warning_; }
    // The room the warning opens and closes in (Brand::settle).
    Disclosure* permanentWarningRoom() const { return warningRoom_; }
    SettingsRescanNotice* rescanNotice() const { return notice_; }

private:
    void refresh();

    Preferences* preferences_;
    QRadioButton* trash_;
    QRadioButton* permanent_;
    SettingsCallout* warning_;
    Disclosure* warningRoom_;
    SettingsRescanNotice* notice_;
};

} // namespace deruzev
