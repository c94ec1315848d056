// The network tab names the application behind a process as the memory tab
// finds it: real children of the test hold TCP connections over loopback,
// read by the live traffic reading and named through the composition's
// reader over a generated root. A packaged browser's program and its helper
// are one row, named and drawn by the desktop entry; a program of no
// application keeps its file's name.
#include "AppComposition.h"
#include "DeruzevApp/Support/EventLoop.h"
#include "Live/Live.h"
#include "Modules/Uninstaller/LinuxApplicationFixture.h"
#include "Platform/UniqueDescriptor.h"
#include "Store/Network/NetworkModel.h"
#include "Support/Localization.h"
#include "TestSupport/ProgramChild.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <arpa/inet.h>
#include <netinet/in.h>

namespace deruzev {
namespace {

namespace fs = std::filesystem;
using duruzivoza::UniqueDescriptor;
using duruzivoza::test::ProgramChild;

// A loopback listener and the connections made to it: the test keeps the
// accepted end, a child the connecting one.
struct Loopback {
    UniqueDescriptor listener{::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)};
    sockaddr_in address{};
    std::vector<UniqueDescriptor> accepted;

    bool listen() {
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        return listener.get() >= 0 &&
               ::bind(listener.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
               ::listen(listener.get(), 8) == 0 &&
               ::getsockname(listener.get(), reinterpret_cast<sockaddr*>(&address), &length) == 0;
    }

    // A connection that has carried a few bytes each way; its connecting end,
    // or -1.
    int connect() {
        const int client = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (client < 0 || ::connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            return -1;
        }
        UniqueDescriptor server(::accept4(listener.get(), nullptr, nullptr, SOCK_CLOEXEC));
        const char bytes[] = "hello";
        if (!server.isOpen() || ::send(client, bytes, sizeof bytes, MSG_NOSIGNAL) != sizeof bytes ||
            ::send(server.get(), bytes, sizeof bytes, MSG_NOSIGNAL) != sizeof bytes) {
            ::close(client);
            return -1;
        }
        accepted.push_back(std::move(server));
        return client;
    }
};

// A child running `program` that holds one end of a new connection; the test
// lets go of its own copy.
std::unique_ptr<ProgramChild> holdingAConnection(Loopback& loopback, const fs::path& program) {
    UniqueDescriptor client(loopback.connect());
    if (client.get() < 0) {
        return nullptr;
    }
    return std::make_unique<ProgramChild>(program, std::vector<std::string>{"300"}, client.get());
}

} // namespace

TEST(NetworkApplications, RealDesktopAPackagedBrowserAndItsHelperAreOneRowNamedByTheirDesktopEntry) {
    duruzivoza::test::LinuxApplicationTree tree;
    const auto browser = duruzivoza::test::copyOfSleep(tree.path("/usr/lib/chromium/chromium"));
    duruzivoza::test::launcherScript(tree.path("/usr/bin/chromium"), browser);
    const auto entry =
        tree.entry("/usr/share/applications/chromium.desktop", "Name=Chromium\nExec=/usr/bin/chromium %U");
    tree.package("chromium", "120", {"/usr/bin/chromium", "/usr/lib/chromium/chromium"});
    const auto fetcher = duruzivoza::test::copyOfSleep(tree.path("/opt/tools/fetcher"));
    const auto installed = std::make_shared<const duruzivoza::LinuxApplications>(tree.scan());
    ASSERT_NE(installed->application(entry), nullptr);

    Loopback loopback;
    ASSERT_TRUE(loopback.listen());
    const auto main = holdingAConnection(loopback, browser);
    const auto helper = holdingAConnection(loopback, browser);
    const auto plain = holdingAConnection(loopback, fetcher);
    ASSERT_TRUE(main && helper && plain);

    const auto facts = [installed, files = duruzivoza::PackageExecutables(tree.root(), "/proc")] {
        duruzivoza::MemoryHolders::ExecutableFacts made;
        made.applications = duruzivoza::MemoryHolders::applicationsOf(
            installed, duruzivoza::LinuxApplicationProcesses::procReader("/proc"), files);
        return made;
    };
    NetworkModel model(
        {}, [processes = duruzivoza::Live::processList()](std::int32_t pid) { return processes.resolvePath(pid); },
        [] { return std::optional<duruzivoza::NetworkOwners>(); }, {},
        CompositionSteps::networkApplications(duruzivoza::Live::processList(), facts));
    model.startWatching();
    auto row = [&](const std::string& id) -> const NetworkModel::Application* {
        for (const auto& application : model.applications()) {
            if (application.id == id) {
                return &application;
            }
        }
        return nullptr;
    };
    auto connections = [](const NetworkModel::Application& application) {
        int count = 0;
        for (const auto& destination : application.destinations) {
            count += destination.connections;
        }
        return count;
    };
    ASSERT_TRUE(test::runUntil(
        [&] {
            const auto* browserRow = row(entry.string());
            return (browserRow != nullptr && connections(*browserRow) == 2 && row("name:fetcher") != nullptr) ||
                   model.failure();
        },
        std::chrono::seconds(30)));
    ASSERT_FALSE(model.failure()) << *model.failure();

    const auto* browserRow = row(entry.string());
    EXPECT_EQ(browserRow->name, "Chromium");
    EXPECT_EQ(browserRow->bundlePath, std::optional<std::string>(entry.string()));
    EXPECT_FALSE(browserRow->isSystem);
    EXPECT_EQ(row("name:chromium"), nullptr) << "no process of the browser is named by its file";
    const auto* plainRow = row("name:fetcher");
    EXPECT_EQ(plainRow->name, "fetcher");
    EXPECT_EQ(plainRow->bundlePath, std::nullopt);
    EXPECT_EQ(connections(*plainRow), 1);
    model.stopWatching();
}

} // namespace deruzev
