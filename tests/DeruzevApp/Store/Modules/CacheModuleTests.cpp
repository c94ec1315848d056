// The cache module as the program makes it, over a generated home folder and
// system root: each child of ~/.cache is a row of its own, with what is in
// use or cleaned up elsewhere named instead of offered.
#include "DeruzevApp/Support/MachineStandIns.h"
#include "Modules/Cache/CacheCleaner.h"
#include "Store/Modules/ModuleDescriptions.h"
#include "Store/Settings/Preferences.h"
#include "Store/Settings/UserDefaults.h"
#include "Support/Localization.h"
#include "TestSupport/FakeCommandRunner.h"
#include "TestSupport/TemporaryFolder.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

using namespace deruzev;

namespace {

namespace fs = std::filesystem;

// A child process holding a file open until the test ends.
class HoldingChild {
public:
    explicit HoldingChild(const fs::path& file) {
        const int descriptor = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
        pid_ = ::fork();
        if (pid_ == 0) {
            // The descriptor is kept across fork (close-on-exec only acts on exec).
            for (;;) {
                ::pause();
            }
        }
        ::close(descriptor);
        // The child's table is there once its descriptor folder lists the file.
        const auto link = fs::path("/proc") / std::to_string(pid_) / "fd" / std::to_string(descriptor);
        for (int attempt = 0; attempt < 200; ++attempt) {
            std::error_code error;
            if (fs::read_symlink(link, error) == fs::canonical(file)) {
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    ~HoldingChild() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    HoldingChild(const HoldingChild&) = delete;
    HoldingChild& operator=(const HoldingChild&) = delete;

private:
    pid_t pid_ = -1;
};

// A socket file some program would talk through, left bound.
void bindSocket(const fs::path& path) {
    const int descriptor = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(descriptor, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    ASSERT_LT(path.native().size(), sizeof address.sun_path);
    std::memcpy(address.sun_path, path.c_str(), path.native().size());
    ASSERT_EQ(::bind(descriptor, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ::close(descriptor);
}

// The cache module as the program makes it over a generated home folder and
// system root, with the given environment.
std::shared_ptr<const duruzivoza::Cleaner> madeCache(const fs::path& home, const fs::path& root,
                                                     std::map<std::string, std::string> environment,
                                                     const fs::path& settingsFolder) {
    ModuleSettings settings;
    settings.home = [home] { return home; };
    settings.systemRoot = root;
    settings.environment = [environment] { return environment; };
    settings.runner = std::make_shared<duruzivoza::test::FakeCommandRunner>();
    test::giveNoSessionBus(settings);
    test::giveMachineStandIns(settings);
    UserDefaults defaults(settingsFolder);
    Preferences preferences(defaults);
    return ModuleDescriptions::cache().make(settings, preferences);
}

const duruzivoza::CleanupItem* find(const duruzivoza::ScanResult& result, const fs::path& path) {
    for (const auto& item : result.items) {
        if (item.path && fs::path(*item.path).filename() == path.filename() &&
            fs::path(*item.path).parent_path() == path.parent_path()) {
            return &item;
        }
    }
    return nullptr;
}

} // namespace

TEST(CacheModule, NewUserSeesEachProgramCacheOnItsOwnWithTheLiveAndElsewhereHandledOnesNamed) {
    duruzivoza::test::TemporaryFolder folder;
    const auto home = folder.folder("home");
    const auto root = folder.folder("root");
    const auto cache = home / ".cache";
    folder.write("home/.cache/pip/http/b", std::string(8192, 'c'));
    folder.write("home/.cache/.hidden-tool/x", std::string(1024, 'h'));
    folder.write("home/.cache/thumbnails/normal/a.png", std::string(4096, 'p'));
    folder.write("home/.cache/chromium/Default/Cache/data_0", std::string(4096, 'b'));
    folder.write("home/.cache/mozilla/firefox/abc.default/cache2/entry", std::string(4096, 'f'));
    folder.write("home/.cache/openbox/openbox.log", "started\n");
    folder.folder("home/.cache/at-spi");
    folder.write("home/.cache/deruzev/state", "own");
    folder.write("home/.cache/huggingface/hub/model.bin", std::string(2048, 'm'));
    folder.write("home/.cache/ms-playwright/chromium-1100/x", std::string(1024, 'o'));
    folder.write("home/.cache/ms-playwright/chromium-1117/x", std::string(1024, 'n'));
    bindSocket(cache / "at-spi/bus_0");
    HoldingChild windowManager(cache / "openbox/openbox.log");

    const auto cleaner = madeCache(home, root, {{"HOME", home.native()}}, folder.folder("settings"));
    const auto result = cleaner->scan(std::stop_token{});

    // No one row over the whole folder.
    for (const auto& item : result.items) {
        EXPECT_NE(item.id, "cache.package.xdg-cache");
    }

    // Ordinary caches, hidden ones included: each its own row, measured, not
    // chosen for the user.
    for (const auto& place : {cache / "pip", cache / ".hidden-tool"}) {
        const auto* row = find(result, place);
        ASSERT_NE(row, nullptr) << place;
        EXPECT_TRUE(row->id.starts_with("cache.xdg.")) << row->id;
        EXPECT_EQ(row->title, place.filename().native());
        EXPECT_EQ(row->groupID, "cache.group.system-caches");
        EXPECT_EQ(row->risk, duruzivoza::RiskTier::off);
        EXPECT_GT(row->logicalBytes, 0) << place;
        EXPECT_FALSE(row->method.notRemovableReason()) << place;
    }
    const auto* pip = find(result, cache / "pip");
    ASSERT_NE(pip, nullptr);
    EXPECT_GE(pip->logicalBytes, 8192);

    // Cleaned up elsewhere: named, neither sized nor removable here.
    const std::vector<std::pair<fs::path, std::string>> elsewhere{
        {cache / "thumbnails", duruzivoza::L("maintenance.quick_look.title")},
        {cache / "chromium", duruzivoza::L("browser.module.title")},
        {cache / "mozilla", duruzivoza::L("browser.module.title")},
    };
    for (const auto& [place, handler] : elsewhere) {
        const auto* row = find(result, place);
        ASSERT_NE(row, nullptr) << place;
        EXPECT_EQ(row->risk, duruzivoza::RiskTier::info) << place;
        EXPECT_EQ(row->logicalBytes, 0) << place;
        ASSERT_TRUE(row->method.notRemovableReason()) << place;
        EXPECT_EQ(*row->method.notRemovableReason(), duruzivoza::L("cache.xdg.elsewhere.reason", handler)) << place;
    }

    // Live: a running program holds a file in it open, or it holds a socket.
    const auto* openbox = find(result, cache / "openbox");
    ASSERT_NE(openbox, nullptr);
    EXPECT_EQ(openbox->risk, duruzivoza::RiskTier::locked);
    ASSERT_EQ(openbox->preconditions.size(), 1u);
    EXPECT_FALSE(openbox->preconditions[0].isSatisfied);
    // The holder is named: the forked child carries this program's short name.
    std::string program;
    std::getline(std::ifstream("/proc/self/comm"), program);
    EXPECT_EQ(openbox->warning, duruzivoza::L("cache.xdg.in_use.warning", program));
    const auto* accessibility = find(result, cache / "at-spi");
    ASSERT_NE(accessibility, nullptr);
    EXPECT_EQ(accessibility->risk, duruzivoza::RiskTier::locked);
    EXPECT_EQ(accessibility->warning, duruzivoza::L("cache.xdg.live.warning"));

    // A family of downloaded versions: the old one apart.
    const auto* playwright = find(result, cache / "ms-playwright");
    ASSERT_NE(playwright, nullptr);
    EXPECT_EQ(playwright->removalPaths, std::vector<fs::path>{cache / "ms-playwright/chromium-1117"});
    bool superseded = false;
    for (const auto& item : result.items) {
        superseded = superseded || item.removalPaths == std::vector<fs::path>{cache / "ms-playwright/chromium-1100"};
    }
    EXPECT_TRUE(superseded);

    // The program's own cache is never offered; the AI tools' is theirs and
    // counted by the note.
    EXPECT_EQ(find(result, cache / "deruzev"), nullptr);
    EXPECT_EQ(find(result, cache / "huggingface"), nullptr);
    bool handedOver = false;
    for (const auto& item : result.items) {
        handedOver = handedOver || item.id == "cache.note.ai";
    }
    EXPECT_TRUE(handedOver);
}

TEST(CacheModule, RealDesktopPnpmStoreIsARowWherePnpmKeepsIt) {
    // pnpm keeps its store in the user's data folder, outside ~/.cache, or in
    // $PNPM_HOME when that is set and passes the check of folders named
    // from outside.
    struct Case {
        const char* name;
        std::map<std::string, std::string> variables;
        const char* store;
    };
    const std::vector<Case> cases{
        {"by default", {}, "home/.local/share/pnpm/store"},
        {"in $XDG_DATA_HOME", {{"XDG_DATA_HOME", "@/home/data"}}, "home/data/pnpm/store"},
        {"in $PNPM_HOME", {{"PNPM_HOME", "@/home/.pnpm"}}, "home/.pnpm/store"},
        {"with a refused $PNPM_HOME (the home itself)", {{"PNPM_HOME", "@/home"}}, "home/.local/share/pnpm/store"},
        {"with a refused $PNPM_HOME (a system folder)", {{"PNPM_HOME", "/usr/lib"}}, "home/.local/share/pnpm/store"},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        duruzivoza::test::TemporaryFolder folder;
        const auto home = folder.folder("home");
        const auto root = folder.folder("root");
        folder.write(std::string(testCase.store) + "/v10/files/00/0123abcd", std::string(8192, 's'));
        folder.write("root/usr/lib/store/v10/files/00/4567", std::string(1024, 'x'));
        std::map<std::string, std::string> environment{{"HOME", home.native()}};
        for (auto [name, value] : testCase.variables) {
            if (value.starts_with("@")) {
                value = (folder.path() / value.substr(2)).native();
            }
            environment[name] = value;
        }

        const auto result = madeCache(home, root, environment, folder.folder("settings"))->scan(std::stop_token{});

        const duruzivoza::CleanupItem* store = nullptr;
        for (const auto& item : result.items) {
            if (item.id == "cache.package.pnpm-store") {
                store = &item;
            }
        }
        ASSERT_NE(store, nullptr);
        EXPECT_EQ(store->path, folder / testCase.store);
        EXPECT_EQ(store->groupID, "cache.group.package-managers");
        EXPECT_EQ(store->title, duruzivoza::L("cache.pnpm.title"));
        EXPECT_EQ(store->risk, duruzivoza::RiskTier::off);
        EXPECT_EQ(store->warning, duruzivoza::L("cache.fetched_again.warning"));
        EXPECT_GE(store->logicalBytes, 8192);
    }
}

TEST(CacheModule, ATemporaryFolderInsideTheProgramsOwnFoldersOffersNothingOfThemBelongsToIt) {
    // TMPDIR named into the program's data folder: the module alone, without
    // the store's containment, offers nothing of it (its removal log
    // included); the machine's tmp is still swept.
    for (const char* temporary : {".local/share/deruzev", ".local/share/deruzev/removals"}) {
        SCOPED_TRACE(temporary);
        duruzivoza::test::TemporaryFolder folder;
        const auto home = folder.folder("home");
        const auto root = folder.folder("root");
        const auto data = home / ".local/share/deruzev";
        const auto old = std::filesystem::file_time_type::clock::now() - std::chrono::hours(24 * 90);
        for (const auto& written : {folder.write("home/.local/share/deruzev/removals/2024-01-01.json", "[]"),
                                    folder.write("home/.local/share/deruzev/removals/2024-01-02.json", "[]"),
                                    folder.write("home/.local/share/deruzev/history.json", "{}"),
                                    folder.write("root/tmp/old-build/out.o", std::string(4096, 'o'))}) {
            fs::last_write_time(written, old);
        }
        for (const auto& made : {data / "removals", data, root / "tmp/old-build"}) {
            fs::last_write_time(made, old);
        }

        const auto cleaner = madeCache(home, root, {{"HOME", home.native()}, {"TMPDIR", (home / temporary).native()}},
                                       folder.folder("settings"));
        const auto* cache = dynamic_cast<const duruzivoza::CacheCleaner*>(cleaner.get());
        ASSERT_NE(cache, nullptr);
        ASSERT_EQ(cache->temporaryDirectories().front(), home / temporary);
        const auto result = cleaner->scan(std::stop_token{});

        bool sweptTheMachines = false;
        for (const auto& item : result.items) {
            for (const auto& path : item.effectiveRemovalPaths()) {
                const auto relative = path.lexically_relative(data);
                EXPECT_TRUE(relative.empty() || *relative.begin() == "..") << item.id << ": " << path;
                sweptTheMachines = sweptTheMachines || path == root / "tmp/old-build";
            }
        }
        EXPECT_TRUE(sweptTheMachines);
    }
}
