#pragma once

#include <functional>
#include <string>

namespace deruzev {

// Whether the application shows in the dock and task switcher. Desktops here
// have no such switch, so the policy is only recorded.
enum class ActivationPolicy { regular, accessory };

// Brings the main window forward from anywhere: the tray, the panel, notices,
// a second launch. The opener is installed by whoever can open the window.
class MainWindowPresenter {
public:
    static constexpr const char* sceneID = "deruzev.main";

    using Activate = std::function<void()>;
    using Opener = std::function<void(const std::string& sceneID)>;

    // The default activation makes the policy regular.
    explicit MainWindowPresenter(Activate activate = {});

    static MainWindowPresenter& shared();

    // Activates, then opens "deruzev.main" through the opener and answers
    // true; without an opener logs an error line and answers false.
    bool show();

    void installOpener(Opener open) { open_ = std::move(open); }
    bool hasOpener() const { return static_cast<bool>(open_); }

    ActivationPolicy activationPolicy() const { return policy_; }
    void setActivationPolicy(ActivationPolicy policy) { policy_ = policy; }

private:
    Activate activate_;
    Opener open_;
    ActivationPolicy policy_ = ActivationPolicy::accessory;
};

} // namespace deruzev
