#include "Modules/Startup/StartupFixtures.h"
#include "Services/StartupReaders/OtherPlatform/LaunchdDisabledList.h"
#include "Services/StartupReaders/OtherPlatform/LaunchdJob.h"
#include "TestSupport/AsNobody.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>

using namespace duruzivoza;
using namespace duruzivoza::test;

namespace {

StartupJob readJob(const TemporaryFolder& folder, const std::string& pairs) {
    auto file = folder.write("job.plist", plistDict(pairs));
    auto result = LaunchdJob::read(file, StartupScope::user);
    EXPECT_TRUE(std::holds_alternative<StartupJob>(result));
    return std::holds_alternative<StartupJob>(result) ? std::get<StartupJob>(result) : StartupJob{};
}

const std::string labelPair = "<key>Label</key><string>com.example.agent</string>";

} // namespace

TEST(LaunchdJobTests, CommandRule) {
    struct Case {
        const char* name;
        std::string pairs;
        std::vector<std::string> command;
    };
    const Case cases[] = {
        {"program alone", "<key>Program</key><string>/usr/bin/a</string>", {"/usr/bin/a"}},
        {"program replaces the first argument",
         "<key>Program</key><string>/usr/bin/a</string><key>ProgramArguments</key>"
         "<array><string>x</string><string>-v</string><string>y</string></array>",
         {"/usr/bin/a", "-v", "y"}},
        {"program with empty arguments",
         "<key>Program</key><string>/usr/bin/a</string><key>ProgramArguments</key><array/>",
         {"/usr/bin/a"}},
        {"empty program",
         "<key>Program</key><string></string><key>ProgramArguments</key>"
         "<array><string>x</string><string>-v</string></array>",
         {"x", "-v"}},
        {"non-text arguments dropped",
         "<key>ProgramArguments</key><array><string>a</string><integer>5</integer><string>b</string></array>",
         {"a", "b"}},
        {"arguments of the wrong type", "<key>ProgramArguments</key><string>a b</string>", {}},
        {"program of the wrong type", "<key>Program</key><integer>1</integer>", {}},
    };
    TemporaryFolder folder;
    for (const auto& c : cases) {
        EXPECT_EQ(readJob(folder, labelPair + c.pairs).command, c.command) << c.name;
    }
}

TEST(LaunchdJobTests, TriggerRule) {
    using T = StartupTrigger;
    struct Case {
        const char* name;
        std::string pairs;
        std::vector<StartupTrigger> triggers;
    };
    const Case cases[] = {
        {"nothing", "", {T::onDemand()}},
        {"kept alive false", "<key>KeepAlive</key><false/>", {T::onDemand()}},
        {"kept alive dictionary",
         "<key>KeepAlive</key><dict><key>SuccessfulExit</key><false/></dict>",
         {T::keptAlive()}},
        {"kept alive as number", "<key>KeepAlive</key><integer>1</integer>", {T::onDemand()}},
        {"empty calendar", "<key>StartCalendarInterval</key><array/>", {T::calendar()}},
        {"interval", "<key>StartInterval</key><integer>3600</integer>", {T::interval(3600)}},
        {"zero interval", "<key>StartInterval</key><integer>0</integer>", {T::interval(0)}},
        {"negative interval", "<key>StartInterval</key><integer>-300</integer>", {T::interval(-300)}},
        {"interval as text", "<key>StartInterval</key><string>300</string>", {T::onDemand()}},
        {"both watches", "<key>WatchPaths</key><array/><key>QueueDirectories</key><array/>", {T::watchedPaths()}},
        {"both services", "<key>Sockets</key><dict/><key>MachServices</key><dict/>", {T::socketsOrMachServices()}},
        {"order",
         "<key>StartInterval</key><integer>300</integer><key>RunAtLoad</key><true/>",
         {T::atLoad(), T::interval(300)}},
        {"all",
         "<key>MachServices</key><dict/><key>WatchPaths</key><array/><key>StartInterval</key><integer>5</integer>"
         "<key>StartCalendarInterval</key><dict/><key>KeepAlive</key><true/><key>RunAtLoad</key><true/>",
         {T::atLoad(), T::keptAlive(), T::calendar(), T::interval(5), T::watchedPaths(), T::socketsOrMachServices()}},
    };
    TemporaryFolder folder;
    for (const auto& c : cases) {
        EXPECT_EQ(readJob(folder, labelPair + c.pairs).triggers, c.triggers) << c.name;
    }
}

TEST(LaunchdJobTests, FieldsOfAJob) {
    TemporaryFolder folder;
    auto job = readJob(folder, labelPair + "<key>Program</key><string>/usr/bin/a</string><key>Disabled</key><true/>");
    EXPECT_EQ(job.label, "com.example.agent");
    EXPECT_EQ(job.domain, StartupScope::user);
    EXPECT_TRUE(job.isDisabledInPlist);
    EXPECT_FALSE(job.declaresNothing());
    EXPECT_EQ(job.url, folder / "job.plist");

    auto textDisabled = readJob(folder, labelPair + "<key>Disabled</key><string>true</string>");
    EXPECT_FALSE(textDisabled.isDisabledInPlist);
    EXPECT_TRUE(textDisabled.declaresNothing()); // a label but nothing to run

    auto emptyLabel = readJob(folder, "<key>Label</key><string></string><key>Program</key><string>/a</string>");
    EXPECT_FALSE(emptyLabel.label);
    EXPECT_TRUE(emptyLabel.declaresNothing());

    auto system = LaunchdJob::read(folder.write("d.plist", plistDict(labelPair)), StartupScope::system);
    EXPECT_EQ(std::get<StartupJob>(system).domain, StartupScope::system);
}

TEST(LaunchdJobTests, IntervalLabelNamesOneUnit) {
    EXPECT_EQ(StartupTrigger::interval(3600).label(), "Every 1 hour");
    EXPECT_EQ(StartupTrigger::interval(0).label(), "Every 0 seconds");
    EXPECT_EQ(StartupTrigger::interval(-300).label(), "Every -5 minutes");
    EXPECT_EQ(StartupTrigger::atLoad().label(), "When loaded");
}

TEST(LaunchdJobTests, FilesThatGiveNoJob) {
    TemporaryFolder folder;
    using F = StartupJob::ParseFailure;
    EXPECT_EQ(std::get<F>(LaunchdJob::read(folder / "absent.plist", StartupScope::user)), F::unreadable(ENOENT));
    EXPECT_EQ(std::get<F>(LaunchdJob::read(folder.write("a.plist", plist("<array/>")), StartupScope::user)),
              F::malformed());
    EXPECT_EQ(std::get<F>(LaunchdJob::read(folder.write("t.plist", "just text"), StartupScope::user)), F::malformed());
    EXPECT_EQ(std::get<F>(LaunchdJob::read(folder.write("o.plist", "{ Label = x; }"), StartupScope::user)),
              F::malformed());

    auto fifo = folder / "x.plist";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(std::get<F>(LaunchdJob::read(fifo, StartupScope::user)).kind, F::Kind::unreadable);

    auto locked = folder.write("locked.plist", plistDict(labelPair));
    ::chmod(folder.path().c_str(), 0755);
    ::chmod(locked.c_str(), 0600);
    auto code = runAsNobody([&] {
        auto result = LaunchdJob::read(locked, StartupScope::user);
        const auto* failure = std::get_if<F>(&result);
        return failure && failure->errnoValue ? std::to_string(*failure->errnoValue) : std::string("none");
    });
    if (!code) {
        GTEST_SKIP() << "cannot drop to uid 65534";
    }
    EXPECT_EQ(*code, std::to_string(EACCES));
}

namespace {

struct DisabledLists {
    TemporaryFolder root;
    void write(const std::string& name, const std::string& contents) const {
        root.write("var/db/com.apple.xpc.launchd/" + name, contents);
    }
};

} // namespace

TEST(LaunchdDisabledListTests, Paths) {
    EXPECT_EQ(LaunchdDisabledList::url(StartupScope::user, 501, "/"),
              "/var/db/com.apple.xpc.launchd/disabled.501.plist");
    EXPECT_EQ(LaunchdDisabledList::url(StartupScope::system, 501, "/r"),
              "/r/var/db/com.apple.xpc.launchd/disabled.plist");
}

TEST(LaunchdDisabledListTests, NoFilesMeansEverythingUnrecorded) {
    DisabledLists lists;
    auto reading = LaunchdDisabledList::read(501, lists.root.path());
    EXPECT_TRUE(reading.failures.empty());
    EXPECT_EQ(reading.list.state("x", StartupScope::user), StartupSwitchState::unrecorded);
    EXPECT_TRUE(isOn(reading.list.state("x", StartupScope::system)));
    EXPECT_TRUE(reading.list.labels(StartupScope::user).empty());
}

TEST(LaunchdDisabledListTests, ReadsBothDomains) {
    DisabledLists lists;
    lists.write("disabled.plist", plistDict("<key>com.a</key><true/>"));
    lists.write("disabled.501.plist",
                plistDict("<key>com.b</key><false/><key>b.low</key><true/><key>Z.up</key><true/>"));
    auto reading = LaunchdDisabledList::read(501, lists.root.path());
    EXPECT_TRUE(reading.failures.empty());
    EXPECT_EQ(reading.list.state("com.a", StartupScope::system), StartupSwitchState::disabled);
    EXPECT_EQ(reading.list.state("com.a", StartupScope::user), StartupSwitchState::unrecorded);
    EXPECT_EQ(reading.list.state("com.b", StartupScope::user), StartupSwitchState::enabled);
    EXPECT_FALSE(isOn(reading.list.state("b.low", StartupScope::user)));
    EXPECT_EQ(reading.list.labels(StartupScope::user), (std::vector<std::string>{"Z.up", "b.low", "com.b"}));
}

TEST(LaunchdDisabledListTests, ABadDomainIsDroppedAlone) {
    DisabledLists lists;
    lists.write("disabled.501.plist", plistDict("<key>com.b</key><true/><key>com.c</key><string>yes</string>"));
    lists.write("disabled.plist", plistDict("<key>com.a</key><true/>"));
    auto reading = LaunchdDisabledList::read(501, lists.root.path());
    auto guiFile = LaunchdDisabledList::url(StartupScope::user, 501, lists.root.path()).string();
    EXPECT_EQ(reading.failures, std::vector{DisabledJobListError::malformed(guiFile)});
    EXPECT_EQ(reading.list.state("com.b", StartupScope::user), StartupSwitchState::unrecorded);
    EXPECT_EQ(reading.list.state("com.a", StartupScope::system), StartupSwitchState::disabled);
    EXPECT_FALSE(reading.list.entries.contains(StartupScope::user));
}

TEST(LaunchdDisabledListTests, FailuresInDomainOrder) {
    DisabledLists lists;
    lists.write("disabled.501.plist", "not a property list");
    lists.write("disabled.plist", plist("<array/>"));
    auto reading = LaunchdDisabledList::read(501, lists.root.path());
    auto guiFile = LaunchdDisabledList::url(StartupScope::user, 501, lists.root.path()).string();
    auto systemFile = LaunchdDisabledList::url(StartupScope::system, 501, lists.root.path()).string();
    EXPECT_EQ(reading.failures, (std::vector{DisabledJobListError::unreadable(guiFile, std::nullopt),
                                             DisabledJobListError::malformed(systemFile)}));
    EXPECT_NE(reading.failures[0].description().find(guiFile), std::string::npos);
}

TEST(LaunchdDisabledListTests, AListTheUserCannotRead) {
    DisabledLists lists;
    lists.write("disabled.plist", plistDict("<key>com.a</key><true/>"));
    auto systemFile = LaunchdDisabledList::url(StartupScope::system, 501, lists.root.path());
    for (auto folder = systemFile.parent_path(); folder != lists.root.path().parent_path();
         folder = folder.parent_path()) {
        ::chmod(folder.c_str(), 0755);
    }
    ::chmod(systemFile.c_str(), 0600);
    auto answer = runAsNobody([&] {
        auto reading = LaunchdDisabledList::read(501, lists.root.path());
        if (reading.failures.size() != 1 || reading.failures[0].kind() != DisabledJobListError::Kind::unreadable) {
            return std::string("unexpected failures");
        }
        return std::to_string(reading.failures[0].errnoValue().value_or(-1)) + " " +
               std::to_string(static_cast<int>(reading.list.state("com.a", StartupScope::system)));
    });
    if (!answer) {
        GTEST_SKIP() << "cannot drop to uid 65534";
    }
    EXPECT_EQ(*answer, std::to_string(EACCES) + " 0");
}
