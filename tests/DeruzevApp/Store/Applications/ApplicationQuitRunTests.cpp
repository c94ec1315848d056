#include "DeruzevApp/Support/StoreFixture.h"
#include "Modules/Uninstaller/UninstallerCatalogue.h"
#include "Store/Applications/ApplicationQuitRun.h"
#include "Store/Sessions/CleanupSession.h"
#include "Store/Sessions/SelectionSession.h"

#include <gtest/gtest.h>

#include <mutex>

using namespace deruzev;
using namespace deruzev::test;
using duruzivoza::CleanupItem;
using duruzivoza::RiskTier;
using duruzivoza::ScanResult;
using QuitOutcome = ApplicationQuitter::Outcome;

namespace {

// Quits that answer from a list, one per call, optionally waiting at a turnstile.
struct ScriptedQuits {
    std::mutex mutex;
    std::vector<std::string> asked;
    std::vector<QuitOutcome> answers;
    std::shared_ptr<Turnstile> turnstile;
    bool stopped = false;

    QuitOutcome quit(const std::filesystem::path& bundle, std::stop_token stop) {
        if (turnstile && !turnstile->pass(stop)) {
            std::lock_guard lock(mutex);
            stopped = true;
            return QuitOutcome::stillRunning("stopped");
        }
        std::lock_guard lock(mutex);
        const auto index = asked.size();
        asked.push_back(bundle.string());
        return index < answers.size() ? answers[index] : QuitOutcome::quit();
    }
};

struct RunFixture {
    std::shared_ptr<ScriptedQuits> quits = std::make_shared<ScriptedQuits>();
    std::shared_ptr<std::atomic<int>> passes = std::make_shared<std::atomic<int>>(0);
    std::shared_ptr<FakeCleaner> uninstaller = [this] {
        auto made = std::make_shared<FakeCleaner>();
        made->moduleID = "uninstaller";
        made->result = [passes = passes](const duruzivoza::ScanProgressHandler&) {
            ++*passes;
            return ScanResult({item("A.support", RiskTier::on, 10), item("B.support", RiskTier::off, 10)}, {});
        };
        return made;
    }();

    CleanerStore::Parts parts() {
        auto made = quietParts([cleaner = uninstaller] { return cleanersOf({cleaner}); });
        made.quitApplication = [quits = quits](const std::filesystem::path& bundle, bool, std::stop_token stop) {
            return quits->quit(bundle, stop);
        };
        return made;
    }
};

ApplicationQuitRun::FreshItems allItems() {
    return [](const CleanerStore&, const CleanerStore::Module& module) { return module.items; };
}

} // namespace

TEST(ApplicationQuitRun, QuitsInOrderAndReadsTheModuleAgainAsAsked) {
    struct Case {
        const char* name;
        std::vector<QuitOutcome> answers;
        ApplicationQuitRun::Remeasure remeasure;
        int passesAfter;
        bool planned;
    };
    const std::vector<Case> cases = {
        {"all quit", {}, ApplicationQuitRun::Remeasure::afterSuccess, 2, true},
        {"one failed, read after success only",
         {QuitOutcome::quit(), QuitOutcome::notPermitted("x")},
         ApplicationQuitRun::Remeasure::afterSuccess,
         1,
         false},
        {"one failed, read always", {QuitOutcome::stillRunning("A")}, ApplicationQuitRun::Remeasure::always, 2, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RunFixture fixture;
        fixture.quits->answers = c.answers;
        CleanerStore store(fixture.parts());
        ASSERT_TRUE(scanToEnd(store));
        ApplicationQuitRun::Failures reported;
        std::optional<bool> planned;
        auto* run = ApplicationQuitRun::start(store, {"/A.app", "/B.app"}, false, allItems(), c.remeasure);
        QObject::connect(run, &ApplicationQuitRun::quitEnded,
                         [&](const ApplicationQuitRun::Failures& failures) { reported = failures; });
        QObject::connect(run, &ApplicationQuitRun::finished, [&](bool value) { planned = value; });
        EXPECT_EQ(ApplicationQuitRun::running(store, "/B.app"), run);
        ASSERT_TRUE(runUntil([&] { return planned.has_value(); }));
        EXPECT_EQ(fixture.quits->asked, (std::vector<std::string>{"/A.app", "/B.app"}));
        EXPECT_EQ(reported.size(), c.answers.empty() ? 0u : 1u);
        EXPECT_EQ(fixture.passes->load(), c.passesAfter);
        EXPECT_EQ(*planned, c.planned);
        EXPECT_EQ(std::holds_alternative<CleanupPhase::Review>(store.cleanup().cleanupPhase().value), c.planned);
        EXPECT_EQ(ApplicationQuitRun::running(store, "/B.app"), nullptr);
    }
}

TEST(ApplicationQuitRun, NoReviewOpensWhenNothingFreshIsSelected) {
    RunFixture fixture;
    CleanerStore store(fixture.parts());
    ASSERT_TRUE(scanToEnd(store));
    store.selection().setSelectedItemIDsForTesting({});
    std::optional<bool> planned;
    auto* run =
        ApplicationQuitRun::start(store, {"/A.app"}, false, allItems(), ApplicationQuitRun::Remeasure::afterSuccess);
    QObject::connect(run, &ApplicationQuitRun::finished, [&](bool value) { planned = value; });
    ASSERT_TRUE(runUntil([&] { return planned.has_value(); }));
    EXPECT_FALSE(*planned);
    EXPECT_TRUE(store.cleanup().cleanupPhase().isIdle());
}

TEST(ApplicationQuitRun, AStoreThatGoesMidQuitEndsTheWaitAndNothingLands) {
    RunFixture fixture;
    fixture.quits->turnstile = std::make_shared<Turnstile>();
    auto store = std::make_unique<CleanerStore>(fixture.parts());
    ASSERT_TRUE(scanToEnd(*store));
    bool finished = false;
    auto* run = ApplicationQuitRun::start(*store, {"/A.app"}, true, allItems(), ApplicationQuitRun::Remeasure::always);
    QObject::connect(run, &ApplicationQuitRun::finished, [&](bool) { finished = true; });
    ASSERT_TRUE(runUntil([&] { return fixture.quits->turnstile->arrived() == 1; }));
    store.reset(); // joins the quit's worker, which its stop released
    std::lock_guard lock(fixture.quits->mutex);
    EXPECT_TRUE(fixture.quits->stopped);
    EXPECT_FALSE(finished);
}
