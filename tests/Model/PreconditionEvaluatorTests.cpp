#include "Model/PreconditionEvaluator.h"
#include "Support/EngineError.h"
#include "Support/LogSink.h"
#include "TestSupport/LogCapture.h"
#include "TestSupport/TemporaryFolder.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <mutex>

using namespace duruzivoza;
using namespace std::chrono_literals;
using Date = PreconditionCheck::Date;

namespace {

const Date now = Date(std::chrono::seconds(1'700'000'000));

Precondition holding(PreconditionCheck check) { return Precondition{"statement", true, std::move(check)}; }

// Readers that answer from fixed values; each test changes what it needs.
PreconditionReaders fixedReaders() {
    PreconditionReaders readers;
    readers.now = [] { return now; };
    readers.modificationDate = [](const std::filesystem::path&) -> std::optional<Date> { return now - 2h; };
    readers.allocatedBytes = [](const std::filesystem::path&) -> std::optional<std::int64_t> { return 4096; };
    readers.runningProgramsUnder = [](const std::filesystem::path&) -> std::optional<std::size_t> { return 0; };
    readers.applicationRunning = [](const std::string&) -> std::optional<bool> { return false; };
    readers.dockerVolumeAttached = [](const std::string&) { return false; };
    readers.packageRunning = [](const std::string&) -> std::optional<bool> { return false; };
    return readers;
}

class EngineUnreachable : public EngineError {
public:
    std::string description() const override { return "engine unreachable"; }
    const char* what() const noexcept override { return "docker.error.unreachable"; }
};

} // namespace

TEST(PreconditionEvaluator, UntouchedForCountsTheBoundaryAsHolding) {
    struct Case {
        const char* name;
        std::optional<Date> modified;
        std::optional<std::filesystem::path> subject;
        bool holds;
    };
    const Case cases[] = {
        {"exactly an hour", now - 3600s, "/tmp/item", true},
        {"one second less", now - 3599s, "/tmp/item", false},
        {"a little more", now - 3600s - 1ns, "/tmp/item", true},
        {"modified in the future", now + 10s, "/tmp/item", false},
        {"vanished path", std::nullopt, "/tmp/item", false},
        // An entry with no path is never tested on "/".
        {"no path", now - 10h, std::nullopt, false},
    };
    for (const auto& testCase : cases) {
        auto readers = fixedReaders();
        std::vector<std::filesystem::path> asked;
        readers.modificationDate = [&](const std::filesystem::path& path) {
            asked.push_back(path);
            return testCase.modified;
        };
        PreconditionEvaluator evaluator(readers);
        EXPECT_EQ(evaluator.holds(holding(PreconditionCheck::untouchedFor(3600)), testCase.subject), testCase.holds)
            << testCase.name;
        if (testCase.subject) {
            EXPECT_EQ(asked, (std::vector<std::filesystem::path>{*testCase.subject})) << testCase.name;
        } else {
            EXPECT_TRUE(asked.empty()) << testCase.name;
        }
    }
}

TEST(PreconditionEvaluator, FileAndContentUnchanged) {
    const Date recorded = now - 5h;
    struct Case {
        const char* name;
        PreconditionCheck check;
        std::optional<Date> dateNow;
        std::optional<std::int64_t> bytesNow;
        bool holds;
    };
    const Case cases[] = {
        {"same date", PreconditionCheck::fileUnchanged("/f", recorded), recorded, 0, true},
        {"changed date", PreconditionCheck::fileUnchanged("/f", recorded), recorded + 1ns, 0, false},
        {"date now unreadable", PreconditionCheck::fileUnchanged("/f", recorded), std::nullopt, 0, false},
        // Nothing can show such a file unchanged: removal fails closed.
        {"both dates absent", PreconditionCheck::fileUnchanged("/f", std::nullopt), std::nullopt, 0, false},
        {"date readable again", PreconditionCheck::fileUnchanged("/f", std::nullopt), recorded, 0, false},
        {"content unchanged", PreconditionCheck::contentUnchanged("/f", recorded, 8192), recorded, 8192, true},
        {"only the allocated size changed", PreconditionCheck::contentUnchanged("/f", recorded, 8192), recorded, 12288,
         false},
        {"allocated size unreadable", PreconditionCheck::contentUnchanged("/f", recorded, 8192), recorded, std::nullopt,
         false},
        {"both sizes absent", PreconditionCheck::contentUnchanged("/f", recorded, std::nullopt), recorded, std::nullopt,
         false},
        {"date changed, size same", PreconditionCheck::contentUnchanged("/f", recorded, 8192), recorded - 1s, 8192,
         false},
    };
    for (const auto& testCase : cases) {
        auto readers = fixedReaders();
        readers.modificationDate = [&](const std::filesystem::path& path) {
            EXPECT_EQ(path, std::filesystem::path("/f"));
            return testCase.dateNow;
        };
        readers.allocatedBytes = [&](const std::filesystem::path&) { return testCase.bytesNow; };
        PreconditionEvaluator evaluator(readers);
        // The payload's own path is tested, not the path being removed.
        EXPECT_EQ(evaluator.holds(holding(testCase.check), "/elsewhere"), testCase.holds) << testCase.name;
    }
}

TEST(PreconditionEvaluator, RunningChecks) {
    auto readers = fixedReaders();
    std::optional<std::size_t> runningCount = 0;
    std::optional<bool> appRunning = false;
    std::optional<bool> packageRunning = false;
    std::string askedBundle;
    std::string askedPackage;
    readers.runningProgramsUnder = [&](const std::filesystem::path&) { return runningCount; };
    readers.applicationRunning = [&](const std::string& bundle) {
        askedBundle = bundle;
        return appRunning;
    };
    readers.packageRunning = [&](const std::string& package) {
        askedPackage = package;
        return packageRunning;
    };
    PreconditionEvaluator evaluator(readers);
    auto nothingRunning = holding(PreconditionCheck::nothingRunningUnder("/Applications/Example.app"));
    auto appClosed = holding(PreconditionCheck::applicationNotRunning("/Applications/Browser.app"));
    auto packageQuiet = holding(PreconditionCheck::packageNotRunning("chromium"));

    EXPECT_TRUE(evaluator.holds(nothingRunning, std::nullopt));
    EXPECT_TRUE(evaluator.holds(appClosed, std::nullopt));
    EXPECT_TRUE(evaluator.holds(packageQuiet, std::nullopt));
    EXPECT_EQ(askedBundle, "/Applications/Browser.app");
    EXPECT_EQ(askedPackage, "chromium");

    runningCount = 2;
    appRunning = true;
    packageRunning = true;
    EXPECT_FALSE(evaluator.holds(nothingRunning, std::nullopt));
    EXPECT_FALSE(evaluator.holds(appClosed, std::nullopt));
    EXPECT_FALSE(evaluator.holds(packageQuiet, std::nullopt));

    // An unreadable process table shows nothing for certain: none holds.
    runningCount = std::nullopt;
    appRunning = std::nullopt;
    packageRunning = std::nullopt;
    EXPECT_FALSE(evaluator.holds(nothingRunning, std::nullopt));
    EXPECT_FALSE(evaluator.holds(appClosed, std::nullopt));
    EXPECT_FALSE(evaluator.holds(packageQuiet, std::nullopt));
}

TEST(PreconditionEvaluator, EveryCheckFailsClosedWhenItsReaderFails) {
    const auto date = now - 5h;
    const std::vector<Precondition> preconditions{
        holding(PreconditionCheck::untouchedFor(60)),
        holding(PreconditionCheck::fileUnchanged("/f", date)),
        holding(PreconditionCheck::contentUnchanged("/f", date, 4096)),
        holding(PreconditionCheck::nothingRunningUnder("/Applications/Example.app")),
        holding(PreconditionCheck::applicationNotRunning("/Applications/Example.app")),
        holding(PreconditionCheck::dockerVolumeUnattached("data")),
        holding(PreconditionCheck::sameContentAs("/kept", std::nullopt)),
        holding(PreconditionCheck::packageNotRunning("chromium")),
    };
    auto working = fixedReaders();
    working.modificationDate = [&](const std::filesystem::path&) -> std::optional<Date> { return date; };
    working.sameContent = [](const std::filesystem::path& file, const std::filesystem::path& kept) {
        return std::optional<bool>(file == "/f" && kept == "/kept");
    };
    for (const auto& precondition : preconditions) {
        EXPECT_TRUE(PreconditionEvaluator(working).holds(precondition, "/f"));
    }

    // Readers that answer nothing.
    PreconditionReaders blank;
    blank.now = [] { return now; };
    blank.modificationDate = [](const std::filesystem::path&) -> std::optional<Date> { return std::nullopt; };
    blank.allocatedBytes = [](const std::filesystem::path&) -> std::optional<std::int64_t> { return std::nullopt; };
    blank.runningProgramsUnder = [](const std::filesystem::path&) -> std::optional<std::size_t> {
        return std::nullopt;
    };
    blank.applicationRunning = [](const std::string&) -> std::optional<bool> { return std::nullopt; };
    blank.dockerVolumeAttached = [](const std::string&) -> bool { throw EngineUnreachable(); };
    blank.sameContent = [](const std::filesystem::path&, const std::filesystem::path&) -> std::optional<bool> {
        return std::nullopt;
    };
    blank.packageRunning = [](const std::string&) -> std::optional<bool> { return std::nullopt; };

    // Readers that throw.
    PreconditionReaders throwing;
    throwing.now = [] { return now; };
    throwing.modificationDate = [](const std::filesystem::path&) -> std::optional<Date> {
        throw std::runtime_error("stat");
    };
    throwing.allocatedBytes = [](const std::filesystem::path&) -> std::optional<std::int64_t> {
        throw std::runtime_error("stat");
    };
    throwing.runningProgramsUnder = [](const std::filesystem::path&) -> std::optional<std::size_t> {
        throw std::runtime_error("proc");
    };
    throwing.applicationRunning = [](const std::string&) -> std::optional<bool> { throw std::runtime_error("proc"); };
    throwing.dockerVolumeAttached = [](const std::string&) -> bool { throw std::runtime_error("socket"); };
    throwing.sameContent = [](const std::filesystem::path&, const std::filesystem::path&) -> std::optional<bool> {
        throw std::runtime_error("read");
    };
    throwing.packageRunning = [](const std::string&) -> std::optional<bool> { throw std::runtime_error("proc"); };

    // Readers never wired.
    PreconditionReaders unwired{nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};

    for (const auto* readers : {&blank, &throwing, &unwired}) {
        PreconditionEvaluator evaluator(*readers);
        for (const auto& precondition : preconditions) {
            EXPECT_FALSE(evaluator.holds(precondition, "/f")) << static_cast<int>(precondition.check.kind());
        }
    }

    // Only the contentUnchanged byte reader fails.
    auto bytesFail = working;
    bytesFail.allocatedBytes = [](const std::filesystem::path&) -> std::optional<std::int64_t> { return std::nullopt; };
    EXPECT_FALSE(PreconditionEvaluator(bytesFail).holds(preconditions[2], "/f"));
    // Other bytes, or no path to compare, do not hold either.
    EXPECT_FALSE(PreconditionEvaluator(working).holds(preconditions[6], "/other"));
    EXPECT_FALSE(PreconditionEvaluator(working).holds(preconditions[6], std::nullopt));
}

TEST(PreconditionEvaluator, DockerVolumeAttachment) {
    auto readers = fixedReaders();
    bool attached = false;
    bool engineDown = false;
    readers.dockerVolumeAttached = [&](const std::string& name) {
        EXPECT_EQ(name, "project_data");
        if (engineDown) {
            throw EngineUnreachable();
        }
        return attached;
    };
    PreconditionEvaluator evaluator(readers);
    auto unattached = holding(PreconditionCheck::dockerVolumeUnattached("project_data"));
    EXPECT_TRUE(evaluator.holds(unattached, std::nullopt));
    attached = true;
    EXPECT_FALSE(evaluator.holds(unattached, std::nullopt));

    test::LogCapture log;
    engineDown = true;
    EXPECT_FALSE(evaluator.holds(unattached, std::nullopt));
    auto entries = log.entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].category, "removal");
    EXPECT_EQ(entries[0].level, LogLevel::error);
    EXPECT_EQ(entries[0].message, "volume attachment check failed for <private>: <private>");
}

TEST(PreconditionEvaluator, StatedAtScanTimeKeepsItsVerdict) {
    PreconditionEvaluator evaluator(PreconditionReaders{nullptr, nullptr, nullptr, nullptr, nullptr, nullptr});
    EXPECT_TRUE(evaluator.holds(Precondition{"s", true, PreconditionCheck::statedAtScanTime()}, std::nullopt));
    EXPECT_FALSE(evaluator.holds(Precondition{"s", false, PreconditionCheck::statedAtScanTime()}, "/f"));
}

TEST(PreconditionEvaluator, FirstUnheldInOrder) {
    auto readers = fixedReaders();
    readers.applicationRunning = [](const std::string&) -> std::optional<bool> { return true; };
    readers.dockerVolumeAttached = [](const std::string&) { return true; };
    PreconditionEvaluator evaluator(readers);
    auto ok = holding(PreconditionCheck::untouchedFor(60));
    auto browserOpen = Precondition{"browser closed", true, PreconditionCheck::applicationNotRunning("/B.app")};
    auto attached = Precondition{"volume unattached", true, PreconditionCheck::dockerVolumeUnattached("v")};
    EXPECT_EQ(evaluator.firstUnheld({ok, browserOpen, attached}, "/f"), browserOpen);
    EXPECT_EQ(evaluator.firstUnheld({ok, ok}, "/f"), std::nullopt);
    EXPECT_EQ(evaluator.firstUnheld({}, "/f"), std::nullopt);
}

TEST(PreconditionEvaluator, ProcessPathRules) {
    struct Case {
        const char* executable;
        const char* folder;
        bool under;
    };
    const Case cases[] = {
        {"/Applications/Example.app/Contents/MacOS/Example", "/Applications/Example.app", true},
        {"/Applications/Example.app", "/Applications/Example.app", true},
        {"/Applications/Example.app/Contents/MacOS/Example", "/Applications/Example.app/", true},
        {"/Applications/Example.app2/Contents/MacOS/Example", "/Applications/Example.app", false},
        {"/Applications/Ex", "/Applications/Example.app", false},
        {"/Applications/Example.app/../Other.app/Contents/MacOS/Other", "/Applications/Example.app", false},
        {"", "/Applications/Example.app", false},
    };
    for (const auto& testCase : cases) {
        EXPECT_EQ(PreconditionEvaluator::liesAtOrUnder(testCase.executable, testCase.folder), testCase.under)
            << testCase.executable << " under " << testCase.folder;
    }
    EXPECT_TRUE(PreconditionEvaluator::runsFromBundle("/Applications/B.app/Contents/MacOS/B", "/Applications/B.app"));
    EXPECT_FALSE(PreconditionEvaluator::runsFromBundle("/Applications/B.app", "/Applications/B.app"));
    EXPECT_FALSE(PreconditionEvaluator::runsFromBundle("/Applications/B.app2/x", "/Applications/B.app"));
}

TEST(PreconditionCheck, LiveReadingsOfOneEntry) {
    test::TemporaryFolder folder;
    auto file = folder.write("data.bin", std::string(10000, 'x'));
    const timespec times[2] = {{1'600'000'000, 0}, {1'650'000'000, 123456789}};
    ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);

    auto modified = PreconditionCheck::modificationDate(file);
    ASSERT_TRUE(modified.has_value());
    EXPECT_EQ(*modified, Date(std::chrono::seconds(1'650'000'000) + std::chrono::nanoseconds(123456789)));

    struct stat status {};
    ASSERT_EQ(::lstat(file.c_str(), &status), 0);
    EXPECT_EQ(PreconditionCheck::allocatedBytes(file), static_cast<std::int64_t>(status.st_blocks) * 512);

    // A symbolic link is read itself, never followed.
    auto link = folder / "link";
    std::filesystem::create_symlink(file, link);
    const timespec linkTimes[2] = {{1'500'000'000, 0}, {1'500'000'000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, link.c_str(), linkTimes, AT_SYMLINK_NOFOLLOW), 0);
    EXPECT_EQ(PreconditionCheck::modificationDate(link), Date(std::chrono::seconds(1'500'000'000)));

    EXPECT_EQ(PreconditionCheck::modificationDate(folder / "missing"), std::nullopt);
    EXPECT_EQ(PreconditionCheck::allocatedBytes(folder / "missing"), std::nullopt);
    EXPECT_EQ(PreconditionCheck::modificationDate(""), std::nullopt);

    // The live evaluator reads the real file: an hour-old file is untouched for an hour.
    PreconditionReaders readers;
    readers.now = [&] { return *modified + 3600s; };
    PreconditionEvaluator evaluator(readers);
    EXPECT_TRUE(evaluator.holds(holding(PreconditionCheck::untouchedFor(3600)), file));
    EXPECT_FALSE(evaluator.holds(holding(PreconditionCheck::untouchedFor(3601)), file));
    EXPECT_FALSE(evaluator.holds(holding(PreconditionCheck::untouchedFor(0)), folder / "missing"));
    EXPECT_TRUE(evaluator.holds(holding(PreconditionCheck::fileUnchanged(file, modified)), std::nullopt));
    EXPECT_TRUE(evaluator.holds(
        holding(PreconditionCheck::contentUnchanged(file, modified, PreconditionCheck::allocatedBytes(file))),
        std::nullopt));
}

TEST(PreconditionEvaluator, ActivityNotAfterHoldsOnlyForAReadingNoLaterThanTheScans) {
    struct Case {
        const char* name;
        bool wired;
        std::optional<Date> reading;
        bool holds;
    };
    const Case cases[] = {
        {"unchanged", true, now - 10h, true},
        {"earlier", true, now - 11h, true},
        {"worked on since", true, now - 10h + 1ns, false},
        {"unreadable", true, std::nullopt, false},
        {"reader not wired", false, now - 10h, false},
    };
    for (const auto& testCase : cases) {
        auto readers = fixedReaders();
        std::filesystem::path asked;
        if (testCase.wired) {
            readers.projectActivity = [&](const std::filesystem::path& folder) {
                asked = folder;
                return testCase.reading;
            };
        }
        PreconditionEvaluator evaluator(readers);
        auto check = holding(PreconditionCheck::activityNotAfter("/work/project", now - 10h));
        EXPECT_EQ(evaluator.holds(check, std::filesystem::path("/work/project/node_modules")), testCase.holds)
            << testCase.name;
        if (testCase.wired) {
            EXPECT_EQ(asked, "/work/project") << testCase.name;
        }
    }
}

TEST(PreconditionEvaluator, ImageChecksAskTheEngineAndFailClosed) {
    const std::string image = "sha256:abc";
    PreconditionReaders readers;
    std::optional<std::vector<std::string>> names = std::vector<std::string>{"web:2", "web:1"};
    bool used = false;
    readers.dockerImageUsed = [&](const std::string& asked) {
        EXPECT_EQ(asked, image);
        return used;
    };
    readers.dockerImageReferences = [&](const std::string& asked) {
        EXPECT_EQ(asked, image);
        return names;
    };
    PreconditionEvaluator evaluator(readers);
    auto unused = Precondition{"unused", false, PreconditionCheck::dockerImageUnused(image)};
    auto named = Precondition{"named", true, PreconditionCheck::dockerImageReferences(image, {"web:1", "web:2"})};
    // The recorded verdict plays no part: the engine is asked.
    EXPECT_TRUE(evaluator.holds(unused, std::nullopt));
    used = true;
    EXPECT_FALSE(evaluator.holds(unused, std::nullopt));
    // The names in any order; one more, one fewer or none is not the same image any more.
    EXPECT_TRUE(evaluator.holds(named, std::nullopt));
    names = std::vector<std::string>{"web:1", "web:2", "web:3"};
    EXPECT_FALSE(evaluator.holds(named, std::nullopt));
    names = std::vector<std::string>{"web:2"};
    EXPECT_FALSE(evaluator.holds(named, std::nullopt));
    names = std::vector<std::string>{};
    EXPECT_FALSE(evaluator.holds(named, std::nullopt));
    // An image scanned without a name: it holds while the image still has
    // none, not once a name was put on it, and not once it is gone.
    const auto unnamed = Precondition{"none", true, PreconditionCheck::dockerImageReferences(image, {})};
    EXPECT_TRUE(evaluator.holds(unnamed, std::nullopt));
    names = std::vector<std::string>{"late:1"};
    EXPECT_FALSE(evaluator.holds(unnamed, std::nullopt));
    names = std::nullopt;
    EXPECT_FALSE(evaluator.holds(unnamed, std::nullopt));
    EXPECT_FALSE(evaluator.holds(named, std::nullopt));

    // Not wired, or unanswered: the check does not hold.
    PreconditionEvaluator unwired{PreconditionReaders{}};
    used = false;
    EXPECT_FALSE(unwired.holds(unused, std::nullopt));
    EXPECT_FALSE(unwired.holds(named, std::nullopt));
    PreconditionReaders throwing;
    throwing.dockerImageUsed = [](const std::string&) -> bool { throw std::runtime_error("no engine"); };
    throwing.dockerImageReferences = [](const std::string&) -> std::optional<std::vector<std::string>> {
        throw std::runtime_error("no engine");
    };
    PreconditionEvaluator failing(throwing);
    EXPECT_FALSE(failing.holds(unused, std::nullopt));
    EXPECT_FALSE(failing.holds(named, std::nullopt));
}

// A package's removal goes only while the simulation lists that package
// alone; what it would take along is handed to the caller, sorted.
TEST(PreconditionEvaluator, RemovalScopeThePackageSimulationIsAskedAgain) {
    std::optional<std::vector<std::string>> simulated;
    std::vector<std::string> asked;
    PreconditionReaders readers;
    readers.packagesRemovedWith = [&](const std::string& package) {
        asked.push_back(package);
        return simulated;
    };
    PreconditionEvaluator evaluator(readers);
    const Precondition alone{"alone", true, PreconditionCheck::packageRemovedAlone("app")};
    struct Case {
        const char* what;
        std::optional<std::vector<std::string>> simulation;
        bool holds;
        std::vector<std::string> takenAlong;
    };
    const std::vector<Case> cases{
        {"the package alone", std::vector<std::string>{"app"}, true, {}},
        {"dependents since the scan", std::vector<std::string>{"app", "zz", "app-extra"}, false, {"app-extra", "zz"}},
        {"no longer installed", std::vector<std::string>{}, false, {}},
        {"the simulation failed", std::nullopt, false, {}},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.what);
        simulated = testCase.simulation;
        std::vector<std::string> takenAlong;
        auto unheld = evaluator.firstUnheld({alone}, std::nullopt, &takenAlong);
        EXPECT_EQ(!unheld.has_value(), testCase.holds);
        EXPECT_EQ(takenAlong, testCase.takenAlong);
        EXPECT_EQ(evaluator.holds(alone, std::nullopt), testCase.holds);
    }
    EXPECT_EQ(asked, std::vector<std::string>(8, "app"));
    // Not wired: it does not hold.
    EXPECT_FALSE(PreconditionEvaluator(PreconditionReaders{}).holds(alone, std::nullopt));
}
