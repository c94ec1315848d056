#pragma once

#include "Measurement/PersonalFolderAccess.h"
#include "Store/Shell/LoginItem.h"
#include "Store/Threads/Timers.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace deruzev {

class AppUpdater;
class CleanerStore;
class Preferences;
class WatchNotifying;
class WindowState;

// What the settings window's tabs read and act through: the shared objects
// of the application and the seams to the desktop.
struct SettingsEnvironment {
    // The timers the tabs' movements run on.
    std::reference_wrapper<Timers> timers;
    Preferences* preferences = nullptr;
    CleanerStore* store = nullptr;
    WindowState* windowState = nullptr;
    AppUpdater* updater = nullptr;
    // Asked for notification permission.
    std::shared_ptr<WatchNotifying> notifier{};
    // A new login-item service for each General tab.
    std::function<std::unique_ptr<LoginItemRegistering>()> loginItem{};
    // The autostart folder shown by the approval callout's button.
    std::filesystem::path autostartFolder{};
    // Shows a folder in the desktop's file manager (the user is told its
    // path when there is none).
    std::function<void(const std::filesystem::path&)> showFolder{};
    // The personal folders asked for and how each is read (listed once).
    std::filesystem::path homeDirectory{};
    duruzivoza::PersonalFolderAccess::Read readFolder{};
    // Runs a job off the main thread.
    std::function<void(std::function<void()>)> inBackground{};
    // Starts the application anew; calls the handler with the error's
    // description when that failed (the application keeps running).
    std::function<void(const std::function<void(const std::string&)>&)> relaunch{};
    // Which languages have shipped texts ("en", "tr"…).
    std::function<std::vector<std::string>()> availableLanguages{};
};

} // namespace deruzev
