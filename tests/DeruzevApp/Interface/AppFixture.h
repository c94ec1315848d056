#pragma once

#include "DeruzevApp.h"
#include "DeruzevApp/Support/StoreFixture.h"
#include "TestSupport/TemporaryFolder.h"

#include <memory>
#include <string>
#include <vector>

namespace deruzev::test {

// A composition root over a temporary settings folder and home, with quiet
// store readers, whose factories write down what they build, in order.
struct AppFixture {
    duruzivoza::test::TemporaryFolder folder;
    std::vector<std::string> built;
    std::shared_ptr<CompositionParts> parts = std::make_shared<CompositionParts>();

    AppFixture() {
        parts->settingsFolder = folder / "config";
        parts->homeDirectory = folder / "home";
        parts->removalLog = std::make_shared<duruzivoza::RemovalLog>(folder / "log", duruzivoza::DayFormatter::shared(),
                                                                     duruzivoza::systemClock());
        parts->storeParts = quietParts({});
        parts->makers = {};
    }

    // Settings written before the application is built.
    UserDefaults settings() { return UserDefaults(parts->settingsFolder); }

    AppFactories factories() {
        auto live = AppFactories::live(parts);
        AppFactories made = live;
        made.delegate = [this, live] { return note("delegate"), live.delegate(); };
        made.defaults = [this, live] { return note("defaults"), live.defaults(); };
        made.preferences = [this, live](UserDefaults& d) { return note("preferences"), live.preferences(d); };
        made.runner = [this, live] { return note("runner"), live.runner(); };
        made.startupSwitch = [this, live] { return note("startupSwitch"), live.startupSwitch(); };
        made.accessProbe = [this, live] { return note("accessProbe"), live.accessProbe(); };
        made.store = [this, live](Preferences& p, UserDefaults& d, auto runner, auto startupSwitch, auto probe) {
            return note("store"), live.store(p, d, std::move(runner), std::move(startupSwitch), std::move(probe));
        };
        made.windowState = [this, live](UserDefaults& d) { return note("windowState"), live.windowState(d); };
        made.noticeResponder = [this, live](CleanerStore& s, WindowState& w) {
            return note("noticeResponder"), live.noticeResponder(s, w);
        };
        made.onboarding = [this, live](Preferences& p, UserDefaults& d) {
            return note("onboarding"), live.onboarding(p, d);
        };
        made.sampler = [this, live] { return note("sampler"), live.sampler(); };
        made.watch = [this, live](CleanerStore& s, Preferences& p, auto sampler) {
            return note("watch"), live.watch(s, p, std::move(sampler));
        };
        made.updater = [this, live] { return note("updater"), live.updater(); };
        made.applicationIndex = [this, live] { return note("applicationIndex"), live.applicationIndex(); };
        made.gauges = [this, live](auto sampler) { return note("gauges"), live.gauges(std::move(sampler)); };
        made.maintenance = [this, live](UserDefaults& d) { return note("maintenance"), live.maintenance(d); };
        made.network = [this, live] { return note("network"), live.network(); };
        made.diskMap = [this, live](CleanerStore& s) { return note("diskMap"), live.diskMap(s); };
        made.signatureScan = [this, live] { return note("signatureScan"), live.signatureScan(); };
        return made;
    }

    std::unique_ptr<DeruzevApp> make() { return std::make_unique<DeruzevApp>(factories()); }

private:
    void note(std::string name) { built.push_back(std::move(name)); }
};

} // namespace deruzev::test
