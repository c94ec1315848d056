#pragma once

#include "Interface/Settings/SettingsEnvironment.h"
#include "Store/Settings/LanguagePreference.h"

#include <QWidget>
#include <optional>

class QAbstractButton;

namespace deruzev {

class SettingsCallout;
class SettingsPicker;

// The Language tab: "System" and the languages whose texts ship. The choice
// is stored at once and takes effect at the next start; while it differs
// from the language of this start, the tab offers to relaunch (not while a
// cleanup runs).
class LanguageSettingsTab : public QWidget {
    Q_OBJECT
public:
    LanguageSettingsTab(const SettingsEnvironment& environment, QWidget* parent = nullptr);

    // The choices offered: `system`, then each translation with shipped
    // texts, in order, plus a stored choice without texts (so it still shows).
    static std::vector<LanguagePreference> offered(const std::vector<std::string>& availableLanguages,
                                                   LanguagePreference stored);

    SettingsPicker* picker() const { return picker_; }
    SettingsCallout* restartCallout() const { return restart_; }
    SettingsCallout* failureCallout() const { return failure_; }
    QAbstractButton* relaunchButton() const { return relaunch_; }

private:
    void refresh();

    SettingsEnvironment environment_;
    Preferences* preferences_;
    SettingsPicker* picker_;
    SettingsCallout* restart_;
    QAbstractButton* relaunch_;
    SettingsCallout* failure_;
    std::optional<QString> relaunchFailure_;
};

} // namespace deruzev
