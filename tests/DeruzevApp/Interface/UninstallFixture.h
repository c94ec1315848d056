#pragma once

#include "DeruzevApp/Interface/GroupFixture.h"
#include "Interface/Frame/FileReveal.h"
#include "Modules/Uninstaller/UninstallerCatalogue.h"
#include "Store/Applications/ApplicationQuitter.h"
#include "Store/Sessions/CleanupSession.h"
#include "Store/Sessions/ScanSession.h"
#include "Store/Settings/UserDefaults.h"
#include "Store/Shell/WindowState.h"
#include "TestSupport/TemporaryFolder.h"

#include <QAbstractButton>
#include <QWidget>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace deruzev::test {

// A row of the uninstaller module in `group`, owned by `owner` (a bundle path).
inline duruzivoza::CleanupItem uninstallItem(std::string id, std::string group, std::string owner = {},
                                             duruzivoza::RiskTier risk = duruzivoza::RiskTier::on,
                                             std::int64_t bytes = 100) {
    auto made = groupItem(std::move(id), risk, bytes, std::move(group));
    if (!owner.empty()) {
        made.owner = owner;
    }
    return made;
}

// A note of the uninstaller (never removed), with an optional warning.
inline duruzivoza::CleanupItem uninstallNote(std::string id, std::string owner = {},
                                             std::optional<std::string> warning = std::nullopt) {
    auto made = uninstallItem(std::move(id), std::string(duruzivoza::UninstallGroup::notes), std::move(owner),
                              duruzivoza::RiskTier::info, 0);
    made.method = duruzivoza::RemovalMethod::notRemovable("a note");
    made.warning = std::move(warning);
    return made;
}

inline CleanerStore::Module uninstallerModule(std::vector<duruzivoza::CleanupItem> items,
                                              ModuleState state = ModuleState::ready()) {
    auto made = groupModule("uninstaller", std::move(items));
    made.state = std::move(state);
    return made;
}

// The store's uninstaller module, as the pane hands it to the details.
inline std::optional<CleanerStore::Module> storedUninstaller(const CleanerStore& store) {
    for (const auto& row : store.scan().modules()) {
        if (row.id == "uninstaller") {
            return row;
        }
    }
    return std::nullopt;
}

// The buttons under `root` whose text or accessible name is `name`.
template <typename Button = QAbstractButton>
std::vector<Button*> buttonsNamed(QWidget* root, const QString& name) {
    std::vector<Button*> found;
    for (auto* button : root->findChildren<Button*>()) {
        if (button->text() == name || button->accessibleName() == name) {
            found.push_back(button);
        }
    }
    return found;
}

// Whether the widget would show when its window shows.
inline bool isShown(const QWidget* widget, const QWidget* root) {
    return widget != nullptr && widget->isVisibleTo(const_cast<QWidget*>(root));
}

// The rows the uninstaller finds for one application: its bundle (blocked
// while the application runs) and its support folder.
inline std::vector<duruzivoza::CleanupItem> applicationRows(const std::string& bundle, bool running) {
    const auto name = ApplicationQuitter::displayName(bundle);
    auto own = uninstallItem(name + ".bundle", std::string(duruzivoza::UninstallGroup::application), bundle);
    own.path = bundle;
    own.preconditions.push_back(
        {name + " is not running", !running, duruzivoza::PreconditionCheck::nothingRunningUnder(bundle)});
    auto support = uninstallItem(name + ".support", std::string(duruzivoza::UninstallGroup::system), bundle);
    return {own, support};
}

// The machine as the fake uninstaller and the fake quitter see it: which
// bundles run, which quits are asked, and what each quit reports. Quits wait
// at the turnstile when one is set.
struct FakeMachine {
    std::mutex mutex;
    std::vector<std::string> bundles;
    std::set<std::string> running;
    // Bundle path to the outcomes of its next quits (quit when none is left).
    std::map<std::string, std::deque<ApplicationQuitter::Outcome>> outcomes;
    std::vector<std::pair<std::string, bool>> quits;
    std::shared_ptr<Turnstile> turnstile;

    std::vector<duruzivoza::CleanupItem> rows() {
        std::lock_guard lock(mutex);
        std::vector<duruzivoza::CleanupItem> found;
        for (const auto& bundle : bundles) {
            const auto more = applicationRows(bundle, running.contains(bundle));
            found.insert(found.end(), more.begin(), more.end());
        }
        return found;
    }

    ApplicationQuitter::Outcome quit(const std::filesystem::path& bundle, bool force, std::stop_token stop) {
        if (turnstile && !turnstile->pass(stop)) {
            return ApplicationQuitter::Outcome::stillRunning("stopped");
        }
        std::lock_guard lock(mutex);
        quits.emplace_back(bundle.string(), force);
        auto& queued = outcomes[bundle.string()];
        auto outcome = ApplicationQuitter::Outcome::quit();
        if (!queued.empty()) {
            outcome = queued.front();
            queued.pop_front();
        }
        if (outcome.kind == ApplicationQuitter::Outcome::Kind::quit) {
            running.erase(bundle.string());
        }
        return outcome;
    }

    std::vector<std::pair<std::string, bool>> quitCalls() {
        std::lock_guard lock(mutex);
        return quits;
    }
};

// A file manager that notes what it was asked to show.
struct RecordingReveal final : FileReveal {
    std::vector<std::filesystem::path> shown;
    void reveal(const std::filesystem::path& item) override { shown.push_back(item); }
};

// A store whose uninstaller reads the fake machine and whose quitter is the
// fake one, with a window state over temporary settings.
struct UninstallFixture {
    std::shared_ptr<FakeMachine> machine = std::make_shared<FakeMachine>();
    std::shared_ptr<FakeCleaner> uninstaller = [this] {
        auto made = std::make_shared<FakeCleaner>();
        made->moduleID = "uninstaller";
        made->result = [machine = machine](const duruzivoza::ScanProgressHandler&) {
            return duruzivoza::ScanResult(machine->rows(), {});
        };
        return made;
    }();
    duruzivoza::test::TemporaryFolder folder;
    UserDefaults defaults{folder / "settings"};
    WindowState windowState{defaults};
    CleanerStore store{[this] {
        auto parts = quietParts([cleaner = uninstaller] { return cleanersOf({cleaner}); });
        parts.quitApplication = [machine = machine](const std::filesystem::path& bundle, bool force,
                                                    std::stop_token stop) {
            return machine->quit(bundle, force, stop);
        };
        // A bundle is always asked to quit first.
        parts.canAskToClose = [](const std::filesystem::path&) { return true; };
        return parts;
    }()};

    // Installs the bundles (running or not) and scans them.
    bool scan(std::vector<std::string> bundles, std::set<std::string> running) {
        {
            std::lock_guard lock(machine->mutex);
            machine->bundles = std::move(bundles);
            machine->running = std::move(running);
        }
        return scanToEnd(store);
    }

    std::optional<CleanerStore::Module> module() const { return storedUninstaller(store); }

    std::vector<std::string> plannedIDs() const {
        std::vector<std::string> ids;
        for (const auto& item : store.cleanup().plannedItems()) {
            ids.push_back(item.id);
        }
        return ids;
    }
    bool isReviewing() const {
        return std::holds_alternative<CleanupPhase::Review>(store.cleanup().cleanupPhase().value);
    }
};

} // namespace deruzev::test
