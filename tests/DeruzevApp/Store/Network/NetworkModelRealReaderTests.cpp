// The model on the live traffic reader, over a loopback connection of this
// test program's own.
#include "DeruzevApp/Support/EventLoop.h"
#include "Platform/ProcessProbe.h"
#include "Services/Processes/ProcessList.h"
#include "Store/Network/NetworkModel.h"
#include "Support/ExecutablePath.h"
#include "Support/Localization.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <arpa/inet.h>
#include <filesystem>
#include <netinet/in.h>
#include <thread>

namespace deruzev {
namespace {

class Descriptor {
public:
    explicit Descriptor(int fd = -1) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

TEST(NetworkModelRealReader, ListsALoopbackExchangeOfThisProgram) {
    Descriptor listener(::socket(AF_INET, SOCK_STREAM, 0));
    ASSERT_GE(listener.get(), 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(::bind(listener.get(), reinterpret_cast<sockaddr*>(&address), length), 0);
    ASSERT_EQ(::listen(listener.get(), 1), 0);
    ASSERT_EQ(::getsockname(listener.get(), reinterpret_cast<sockaddr*>(&address), &length), 0);
    const std::uint16_t port = ntohs(address.sin_port);

    NetworkModel model({}, [processes = duruzivoza::ProcessList("/proc", duruzivoza::ProcessProbe::live())](
                               std::int32_t pid) { return processes.resolvePath(pid); });
    int published = 0;
    QObject::connect(&model, &NetworkModel::applicationsChanged, [&] { ++published; });
    model.startWatching();
    // The first reading happens before any byte moves, so the exchange is new in a later one.
    ASSERT_TRUE(test::runUntil([&] { return published > 0 || model.failure(); }));
    ASSERT_FALSE(model.failure()) << *model.failure();

    Descriptor client(::socket(AF_INET, SOCK_STREAM, 0));
    ASSERT_EQ(::connect(client.get(), reinterpret_cast<sockaddr*>(&address), length), 0);
    Descriptor server(::accept(listener.get(), nullptr, nullptr));
    ASSERT_GE(server.get(), 0);
    constexpr std::size_t megabyte = 1'000'000;
    std::size_t received = 0;
    std::thread reader([&] {
        std::vector<char> buffer(64 * 1024);
        while (received < megabyte) {
            const auto got = ::read(server.get(), buffer.data(), buffer.size());
            if (got <= 0) {
                return;
            }
            received += static_cast<std::size_t>(got);
        }
    });
    const std::vector<char> chunk(megabyte, 'x');
    std::size_t sent = 0;
    while (sent < megabyte) {
        const auto wrote = ::write(client.get(), chunk.data() + sent, megabyte - sent);
        if (wrote <= 0) {
            break;
        }
        sent += static_cast<std::size_t>(wrote);
    }
    reader.join();
    ASSERT_EQ(received, megabyte);

    const std::string self = "name:" + std::string(duruzivoza::ExecutablePath::lastComponent(
                                           std::filesystem::read_symlink("/proc/self/exe").string()));
    const std::string local = duruzivoza::L("network.owner.local");
    auto exchange = [&]() -> const NetworkModel::Application* {
        for (const auto& application : model.applications()) {
            if (application.id != self) {
                continue;
            }
            for (const auto& destination : application.destinations) {
                for (const auto& endpoint : destination.endpoints) {
                    if (destination.id == local && endpoint.address == "127.0.0.1" && endpoint.port == port &&
                        endpoint.bytesIn + endpoint.bytesOut >= static_cast<std::int64_t>(megabyte)) {
                        return &application;
                    }
                }
            }
        }
        return nullptr;
    };
    ASSERT_TRUE(test::runUntil([&] { return (exchange() != nullptr && exchange()->rateOut > 0) || model.failure(); },
                               std::chrono::seconds(60)));
    ASSERT_FALSE(model.failure());
    EXPECT_GT(exchange()->rateOut + exchange()->rateIn, 0);
    model.stopWatching();
}

} // namespace
} // namespace deruzev
