#include "DeruzevApp/Store/Network/NetworkModelFixture.h"
#include "Support/Localization.h"
#include "TestSupport/TemporaryFolder.h"

#include <gtest/gtest.h>

namespace deruzev {
namespace {

using duruzivoza::L;
using duruzivoza::NetworkOwners;
using duruzivoza::test::TemporaryFolder;
using test::flow;
using test::NetworkModelFixture;
using test::process;

TEST(NetworkModel, CountsWatchersAndClearsAtTheLastStop) {
    NetworkModelFixture fixture;
    auto& model = fixture.model;
    model.stopWatching();
    EXPECT_EQ(model.watchers(), 0);
    EXPECT_TRUE(fixture.sources.empty());

    auto& source = fixture.watch();
    model.startWatching();
    EXPECT_EQ(fixture.sources.size(), 1u) << "a second watcher reuses the running source";
    EXPECT_EQ(source.starts, 1);
    fixture.deliver({process(10, "curl", {flow("192.0.2.1", 443, 1000)})}, 0);
    fixture.deliver({process(10, "curl", {flow("192.0.2.1", 443, 3000)})}, 5);
    ASSERT_TRUE(model.hasSample());

    model.stopWatching();
    EXPECT_EQ(source.stops, 0);
    EXPECT_EQ(model.applications().size(), 1u) << "one watcher left: nothing is cleared";

    source.onFailure("boom");
    test::settle();
    ASSERT_TRUE(model.failure());
    model.stopWatching();
    EXPECT_EQ(source.stops, 1);
    EXPECT_TRUE(model.applications().empty());
    EXPECT_EQ(model.rateIn(), 0);
    EXPECT_TRUE(model.inHistory().empty());
    EXPECT_TRUE(model.outHistory().empty());
    EXPECT_FALSE(model.hasSample());
    EXPECT_EQ(model.failure(), L("network.failed", std::string("boom"))) << "the failure outlives the stop";
    model.stopWatching();
    EXPECT_EQ(model.watchers(), 0);

    // A fresh start clears the failure and makes a new source.
    fixture.watch();
    EXPECT_EQ(fixture.sources.size(), 2u);
    EXPECT_FALSE(model.failure());
}

TEST(NetworkModel, FailureKeepsTheStateAndFurtherWatchersOnlyCount) {
    NetworkModelFixture fixture;
    auto& model = fixture.model;
    auto& source = fixture.watch();
    fixture.deliver({process(10, "curl", {flow("192.0.2.1", 443, 1000)})}, 0);
    fixture.deliver({process(10, "curl", {flow("192.0.2.1", 443, 3000)})}, 5);
    const auto applications = model.applications();
    const auto history = model.inHistory();
    source.onFailure("gone");
    test::settle();
    EXPECT_EQ(model.failure(), L("network.failed", std::string("gone")));
    EXPECT_EQ(model.applications(), applications);
    EXPECT_EQ(model.inHistory(), history);
    EXPECT_TRUE(model.hasSample());
    model.startWatching();
    EXPECT_EQ(fixture.sources.size(), 1u);
    EXPECT_TRUE(model.failure()) << "only a stop to zero clears the failure";
    // A successful sample does not clear it either.
    fixture.deliver({process(10, "curl", {flow("192.0.2.1", 443, 4000)})}, 10);
    EXPECT_TRUE(model.failure());
}

TEST(NetworkModel, StaleOwnerLoadIsDroppedAndItsSourceNeverStarts) {
    NetworkModelFixture fixture(test::exampleOwners());
    auto& model = fixture.model;
    model.startWatching();
    ASSERT_EQ(fixture.jobs.size(), 1u);
    auto firstLoad = std::move(fixture.jobs.front());
    fixture.jobs.clear();
    model.stopWatching();
    model.startWatching();
    ASSERT_EQ(fixture.sources.size(), 2u);

    firstLoad();
    test::settle();
    EXPECT_EQ(fixture.sources[0]->starts, 0);
    EXPECT_EQ(fixture.sources[1]->starts, 0) << "the first load does not start the new source";

    fixture.finishLoads();
    EXPECT_EQ(fixture.sources[0]->starts, 0);
    EXPECT_EQ(fixture.sources[1]->starts, 1);

    // A load finishing after the last stop starts nothing either.
    model.stopWatching();
    model.startWatching();
    auto thirdLoad = std::move(fixture.jobs.front());
    fixture.jobs.clear();
    model.stopWatching();
    thirdLoad();
    test::settle();
    EXPECT_EQ(fixture.sources[2]->starts, 0);
}

TEST(NetworkModel, CallsOfAnEarlierSourceDoNotReachTheNextOne) {
    NetworkModelFixture fixture;
    auto& model = fixture.model;
    auto& first = fixture.watch();
    model.stopWatching();
    fixture.watch();
    first.onSample({process(1, "old", {flow("192.0.2.1", 443, 10)})}, std::chrono::system_clock::now());
    first.onFailure("old failure");
    test::settle();
    EXPECT_TRUE(model.applications().empty());
    EXPECT_FALSE(model.failure());
    fixture.deliver({process(2, "new", {flow("192.0.2.1", 443, 10)})}, 0);
    EXPECT_EQ(model.applications().size(), 1u);
}

TEST(NetworkModel, ALoadLandingAfterTheModelIsGoneDoesNothing) {
    std::function<void()> load;
    std::shared_ptr<test::FakeTrafficSource> made;
    {
        NetworkModel model(
            [&](TrafficSource::SampleHandler onSample, TrafficSource::FailureHandler onFailure) {
                made = std::make_shared<test::FakeTrafficSource>(std::move(onSample), std::move(onFailure));
                return made;
            },
            [](std::int32_t) { return std::string(); }, [] { return std::optional<NetworkOwners>(); },
            [&](std::function<void()> job) { load = std::move(job); });
        model.startWatching();
    }
    load();
    made->onSample({process(1, "x", {flow("192.0.2.1", 1, 1)})}, std::chrono::system_clock::now());
    made->onFailure("late");
    test::settle();
    EXPECT_EQ(made->starts, 0);
}

TEST(NetworkModel, NamesOwnersThroughTheTableAndCachesOnlyWithIt) {
    {
        NetworkModelFixture fixture;
        fixture.watch();
        EXPECT_EQ(fixture.sources.back()->starts, 1) << "a missing table still starts the source";
        fixture.deliver({process(10, "curl", {flow("203.0.113.9", 443, 10), flow("10.0.0.2", 22, 5)})}, 0);
        const auto& destinations = fixture.model.applications().at(0).destinations;
        ASSERT_EQ(destinations.size(), 1u);
        EXPECT_EQ(destinations[0].id, L("network.owner.unknown"));
        EXPECT_EQ(destinations[0].connections, 2);
        EXPECT_EQ(fixture.model.cachedOwnerNames(), 0u);
    }
    NetworkModelFixture fixture(test::exampleOwners());
    fixture.watch();
    fixture.deliver({process(10, "curl",
                             {flow("203.0.113.9", 443, 30), flow("10.0.0.2", 22, 20), flow("198.51.100.1", 80, 10),
                              flow("fe80::1%en0", 5353, 5), flow("not an address", 1, 1)})},
                    0);
    std::vector<std::string> names;
    for (const auto& destination : fixture.model.applications().at(0).destinations) {
        names.push_back(destination.id);
    }
    EXPECT_EQ(names, (std::vector<std::string>{NetworkOwners::displayName(64500, "EXAMPLE Example Networks"),
                                               L("network.owner.local"), L("network.owner.unknown")}));
    EXPECT_EQ(fixture.model.cachedOwnerNames(), 5u);
    // The cache follows the addresses of the latest sample.
    fixture.deliver({process(10, "curl", {flow("203.0.113.9", 443, 30)})}, 5);
    EXPECT_EQ(fixture.model.cachedOwnerNames(), 1u);
}

TEST(NetworkModel, RealDesktopNamesTheApplicationBehindEachProcessThisPlatformReadsNoBundle) {
    TemporaryFolder folder;
    const auto bundle = folder.path() / "Applications" / "Mailer.app";
    folder.write("Applications/Mailer.app/Contents/Info.plist",
                 R"(<?xml version="1.0" encoding="UTF-8"?><plist version="1.0"><dict>)"
                 R"(<key>CFBundleName</key><string>Mailer Pro</string></dict></plist>)");
    const auto extension = folder.path() / "Applications" / "Share.appex";
    NetworkModelFixture fixture;
    fixture.paths = {{1, "/usr/bin/ssh"},
                     {2, "/usr/sbin/NetworkManager"},
                     {3, "/usr/lib/systemd/systemd-resolved"},
                     {4, "/home/me/.local/bin/claude"},
                     {5, ""},
                     {6, (bundle / "Contents" / "MacOS" / "mailer").string()},
                     {7, (bundle / "Contents" / "Helpers" / "Helper.app" / "Contents" / "MacOS" / "helper").string()},
                     {8, (extension / "Contents" / "MacOS" / "share").string()},
                     {9, "/opt/tools/ssh"},
                     {12, "/usr/lib/chromium/chromium"},
                     {13, "/usr/lib/chromium/chromium"},
                     {14, "/usr/libexec/gnome-terminal-server"},
                     {15, "/usr/lib/chromium/chromium"}};
    // An installed application's processes: a browser and its helper, and a
    // daemon of the terminal's package. A program of the same file that is
    // no application's process stays a program.
    const std::string browser = "/usr/share/applications/chromium.desktop";
    const std::string terminal = "/usr/share/applications/org.gnome.Terminal.desktop";
    fixture.applications = {{12, {browser, "Chromium"}}, {13, {browser, "Chromium"}}, {14, {terminal, "Terminal"}}};
    fixture.watch();
    std::vector<duruzivoza::ProcessTraffic> sample;
    for (std::int32_t pid : {1, 2, 3, 4, 5, 6, 7, 8, 9, 12, 13, 14}) {
        sample.push_back(process(pid, pid == 5 ? "mystery" : "p" + std::to_string(pid),
                                 {flow("192.0.2." + std::to_string(pid), 443, 1000 - pid)}));
    }
    sample.push_back(process(11, "codex", {flow("192.0.2.11", 443, 1)}));
    sample.push_back(process(15, "chromium", {flow("192.0.2.15", 443, 1)}));
    fixture.deliver(sample, 0);

    struct Expected {
        std::string id;
        std::string name;
        std::optional<std::string> bundlePath;
        std::optional<std::string> aiTool;
        bool isSystem;
    };
    const std::map<std::string, Expected> expected = {
        {"name:ssh", {"name:ssh", "ssh", {}, {}, false}},
        {"system", {"system", L("network.app.system"), {}, {}, true}},
        {"tool:Claude Code", {"tool:Claude Code", "Claude Code", {}, "Claude Code", false}},
        {"tool:Codex", {"tool:Codex", "Codex", {}, "Codex", false}},
        {"name:mystery", {"name:mystery", "mystery", {}, {}, false}},
        // Folders named like bundles are folders: their Info.plist is never
        // read, the program is named by its file.
        {"name:mailer", {"name:mailer", "mailer", {}, {}, false}},
        {"name:helper", {"name:helper", "helper", {}, {}, false}},
        {"name:share", {"name:share", "share", {}, {}, false}},
        {browser, {browser, "Chromium", browser, {}, false}},
        {terminal, {terminal, "Terminal", terminal, {}, false}},
        {"name:chromium", {"name:chromium", "chromium", {}, {}, false}},
    };
    const auto& applications = fixture.model.applications();
    ASSERT_EQ(applications.size(), expected.size());
    for (const auto& application : applications) {
        SCOPED_TRACE(application.id);
        const auto found = expected.find(application.id);
        ASSERT_NE(found, expected.end());
        EXPECT_EQ(application.name, found->second.name);
        EXPECT_EQ(application.bundlePath, found->second.bundlePath);
        EXPECT_EQ(application.aiTool, found->second.aiTool);
        EXPECT_EQ(application.isSystem, found->second.isSystem);
    }
    // /usr/bin/ssh and /opt/tools/ssh share one application; so do the two system daemons.
    for (const auto& application : applications) {
        if (application.id == "name:ssh") {
            EXPECT_EQ(application.destinations.at(0).connections, 2);
        }
        if (application.id == "system") {
            EXPECT_EQ(application.destinations.at(0).connections, 2);
        }
        if (application.id == browser) {
            EXPECT_EQ(application.destinations.at(0).connections, 2) << "the browser and its helper are one row";
        }
    }
    // The applications were asked for once, for every process of the sample.
    EXPECT_EQ(fixture.askedApplications.size(), 1u);
}

TEST(NetworkModel, RealDesktopAsksForTheApplicationsOfNewProcessesOnlyOncePerSample) {
    NetworkModelFixture fixture;
    fixture.paths = {{12, "/usr/lib/chromium/chromium"}, {20, "/usr/bin/curl"}};
    fixture.applications = {{12, {"/usr/share/applications/chromium.desktop", "Chromium"}}};
    fixture.watch();
    fixture.deliver({process(12, "chromium", {flow("192.0.2.1", 443, 10)}),
                     process(20, "curl", {flow("192.0.2.2", 443, 10)}), process(21, "idle", {}, 0, 0)},
                    0);
    fixture.deliver(
        {process(12, "chromium", {flow("192.0.2.1", 443, 20)}), process(20, "curl", {flow("192.0.2.2", 443, 20)})}, 5);
    fixture.deliver(
        {process(12, "chromium", {flow("192.0.2.1", 443, 30)}), process(22, "wget", {flow("192.0.2.3", 443, 5)})}, 10);
    // A process without traffic is not asked about; a known one not again.
    EXPECT_EQ(fixture.askedApplications, (std::vector<std::vector<std::int32_t>>{{12, 20}, {22}}));
    // A pid given to another program is asked about afresh.
    fixture.deliver({process(12, "other", {flow("192.0.2.1", 443, 40)})}, 15);
    EXPECT_EQ(fixture.askedApplications.back(), (std::vector<std::int32_t>{12}));
}

TEST(NetworkModel, SystemMeansTheSystemOwnFoldersOnly) {
    for (const auto& [path, system] : std::vector<std::pair<std::string, bool>>{{"/usr/sbin/sshd", true},
                                                                                {"/sbin/dhclient", true},
                                                                                {"/usr/libexec/fwupd/fwupd", true},
                                                                                {"/usr/lib/systemd/systemd", true},
                                                                                {"/usr/bin/ssh", false},
                                                                                {"/usr/bin/git", false},
                                                                                {"", false},
                                                                                {"/usr/sbinx/a", false}}) {
        EXPECT_EQ(NetworkModel::isSystemExecutable(path), system) << path;
    }
}

} // namespace
} // namespace deruzev
