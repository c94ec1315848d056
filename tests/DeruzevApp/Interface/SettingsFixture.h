#pragma once

#include "DeruzevApp/Interface/FrameFixture.h"
#include "Interface/Settings/SettingsEnvironment.h"
#include "Store/Settings/Preferences.h"
#include "Store/Shell/AppUpdater.h"
#include "Store/Watch/WatchNotifying.h"

#include <QUrl>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace deruzev::test {

// Permission questions held until the test answers them.
class HeldNotifier final : public WatchNotifying {
public:
    std::vector<std::function<void(bool)>> requests;
    std::vector<std::function<void(std::optional<bool>)>> checks;

    void say(std::int64_t, Completion done) override { done(); }
    void post(const MachineNotice&, Completion done) override { done(); }
    void requestPermission(std::function<void(bool)> done) override { requests.push_back(std::move(done)); }
    void isPermitted(std::function<void(std::optional<bool>)> done) override { checks.push_back(std::move(done)); }
};

// A login item whose status and failures the test sets.
struct ScriptedLoginItem final : LoginItemRegistering {
    struct Script {
        LoginItemStatus status = LoginItemStatus::notRegistered;
        // What the status becomes after a successful change.
        std::optional<LoginItemStatus> afterRegister, afterUnregister;
        std::optional<std::string> registerError;
        int registers = 0, unregisters = 0;
    };
    std::shared_ptr<Script> script;

    explicit ScriptedLoginItem(std::shared_ptr<Script> shared) : script(std::move(shared)) {}
    std::optional<std::string> registerItem() override {
        ++script->registers;
        if (script->registerError) {
            return script->registerError;
        }
        script->status = script->afterRegister.value_or(LoginItemStatus::enabled);
        return std::nullopt;
    }
    std::optional<std::string> unregisterItem() override {
        ++script->unregisters;
        script->status = script->afterUnregister.value_or(LoginItemStatus::notRegistered);
        return std::nullopt;
    }
    LoginItemStatus status() override { return script->status; }
};

// The settings tabs over a quiet store, settings in a temporary folder and
// fakes for everything that reaches the desktop.
struct SettingsFixture : FrameFixture {
    Preferences preferences{defaults};
    AppUpdater updater;
    std::shared_ptr<HeldNotifier> notifier = std::make_shared<HeldNotifier>();
    std::shared_ptr<ScriptedLoginItem::Script> login = std::make_shared<ScriptedLoginItem::Script>();
    // The folders shown in the file manager.
    std::vector<std::filesystem::path> shown;
    std::mutex readsMutex;
    std::vector<std::pair<std::filesystem::path, std::thread::id>> reads;
    std::vector<std::thread> workers;
    std::function<void(const std::function<void(const std::string&)>&)> relaunch;

    ~SettingsFixture() { joinWorkers(); }

    void joinWorkers() {
        for (auto& worker : workers) {
            worker.join();
        }
        workers.clear();
    }

    // The tabs' movements run on `motionTimers`.
    SettingsEnvironment environment(Timers& motionTimers = Timers::live()) {
        SettingsEnvironment made{.timers = motionTimers};
        made.preferences = &preferences;
        made.store = &store;
        made.windowState = &windowState;
        made.updater = &updater;
        made.notifier = notifier;
        made.loginItem = [script = login] { return std::make_unique<ScriptedLoginItem>(script); };
        made.autostartFolder = folder / "config" / "autostart";
        made.showFolder = [this](const std::filesystem::path& opened) { shown.push_back(opened); };
        made.homeDirectory = folder / "home";
        made.readFolder = [this](const std::filesystem::path& path) {
            std::lock_guard lock(readsMutex);
            reads.emplace_back(path, std::this_thread::get_id());
        };
        made.inBackground = [this](std::function<void()> job) { workers.emplace_back(std::move(job)); };
        made.relaunch = [this](const std::function<void(const std::string&)>& onFailure) {
            if (relaunch) {
                relaunch(onFailure);
            }
        };
        made.availableLanguages = [] { return std::vector<std::string>{"en", "tr"}; };
        return made;
    }
};

} // namespace deruzev::test
