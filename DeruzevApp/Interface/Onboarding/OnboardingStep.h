#pragma once

#include "Access/PermissionStatus.h"
#include "Model/WatchInterval.h"

#include <QWidget>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

class QAbstractButton;
class QLabel;

namespace duruzivoza {
enum class SystemSettingsPane;
} // namespace duruzivoza

namespace deruzev {

class SegmentedControl;

class CapsuleButton;
class CardSwitchRow;
class LoginItemController;
class OnboardingFlow;
class OnboardingPageLayout;
class OnboardingProgress;
class PermissionBadge;
class Timers;
class WatchNotifying;
enum class OnboardingPermission;

// The page of one permission step: what the permission is for, its state,
// the one action that obtains it and the way past it. Every decision goes to
// the flow; the page redraws from what the flow says. A permission this
// system lacks shows why and offers only to continue. The whole page is
// disabled while the flow is asking.
class OnboardingStep : public QWidget {
    Q_OBJECT
public:
    struct Parts {
        // The login item the notifications page switches on.
        std::function<std::unique_ptr<LoginItemController>()> loginItem{};
        // Where the notifications page asks for notices.
        std::function<std::unique_ptr<WatchNotifying>()> notifier{};
        // The settings panes this system has; no control opens any other.
        std::set<duruzivoza::SystemSettingsPane> settingsPanes{};
        // Opens a pane (the answer is ignored).
        std::function<void(duruzivoza::SystemSettingsPane)> openPane{};
        // The clock of the badge and the progress.
        std::reference_wrapper<Timers> timers;
    };

    // What the footer offers: the button's key, and whether it is primary and the default.
    struct Action {
        std::string key;
        bool primary = false;
        bool isDefault = false;
        bool operator==(const Action&) const = default;
    };

    OnboardingStep(OnboardingFlow& flow, OnboardingPermission permission, Parts parts, QWidget* parent = nullptr);
    ~OnboardingStep() override;

    OnboardingPermission permission() const { return permission_; }
    // The footer's actions right of the back button, left to right.
    std::vector<Action> actions() const;
    // The action buttons in the same order, and the back button.
    const std::vector<CapsuleButton*>& actionButtons() const { return actionButtons_; }
    CapsuleButton& backButton() const { return *back_; }
    // Null when the default action is none.
    QAbstractButton* defaultButton() const { return defaultButton_; }
    QString counterText() const;
    PermissionBadge& badge() const { return *badge_; }
    OnboardingProgress& progress() const { return *progress_; }
    // The detail below the explanation (null for a lacking permission).
    QWidget* detail() const { return detail_; }
    QLabel* hint() const { return hint_; }
    QLabel* folderNote() const { return folderNote_; }
    QWidget* watchCard() const { return watchCard_; }
    CardSwitchRow* loginRow() const { return loginRow_; }
    // Daily or weekly, on the shared segmented control.
    SegmentedControl* intervalControl() const { return interval_; }
    const std::vector<QLabel*>& folderCells() const { return folderCells_; }
    duruzivoza::WatchInterval watchInterval() const { return watchInterval_; }
    bool opensAtLogin() const { return opensAtLogin_; }
    LoginItemController& loginItem() const { return *loginItem_; }

    // The actions for a permission in a state.
    static std::vector<Action> actionsFor(OnboardingPermission permission, duruzivoza::PermissionStatus status,
                                          bool lacking, const std::set<duruzivoza::SystemSettingsPane>& panes);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void buildDetail();
    void rebuildActions();
    void refreshFromFlow();
    void perform(const std::string& key);

    OnboardingFlow* flow_;
    OnboardingPermission permission_;
    Parts parts_;
    duruzivoza::WatchInterval watchInterval_ = duruzivoza::WatchInterval::weekly;
    bool opensAtLogin_ = true;
    std::unique_ptr<LoginItemController> loginItem_;
    std::unique_ptr<WatchNotifying> notifier_;
    OnboardingPageLayout* layout_ = nullptr;
    OnboardingProgress* progress_ = nullptr;
    PermissionBadge* badge_ = nullptr;
    QWidget* detail_ = nullptr;
    QLabel* hint_ = nullptr;
    QLabel* folderNote_ = nullptr;
    QWidget* watchCard_ = nullptr;
    CardSwitchRow* loginRow_ = nullptr;
    SegmentedControl* interval_ = nullptr;
    std::vector<QLabel*> folderCells_;
    CapsuleButton* back_ = nullptr;
    std::vector<CapsuleButton*> actionButtons_;
    QAbstractButton* defaultButton_ = nullptr;
    std::vector<Action> shownActions_;
};

} // namespace deruzev
