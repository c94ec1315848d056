#include "Modules/Memory/PrivilegedHelper.h"

#include "DeruzevHelperInterface/PrivilegedHelperIdentity.h"
#include "DeruzevHelperInterface/PrivilegedHelping.h"
#include "Modules/Memory/PrivilegedHelperError.h"
#include "Services/Commands/CommandError.h"
#include "Services/Commands/CommandRunning.h"

#include <cerrno>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace duruzivoza {
namespace identity = deruzev::PrivilegedHelperIdentity;
namespace wire = deruzev::PrivilegedHelping;

std::string_view name(PrivilegedHelperState state) {
    switch (state) {
    case PrivilegedHelperState::ready:
        return "ready";
    case PrivilegedHelperState::needsApproval:
        return "needsApproval";
    case PrivilegedHelperState::notInstalled:
        return "notInstalled";
    case PrivilegedHelperState::unavailable:
        break;
    }
    return "unavailable";
}

namespace {

constexpr auto connectTimeout = std::chrono::seconds(5);
constexpr auto receiveSlice = std::chrono::milliseconds(200);

bool sleepUnlessStopped(std::chrono::milliseconds duration, std::stop_token stop) {
    std::mutex mutex;
    std::condition_variable_any wakeUp;
    std::unique_lock lock(mutex);
    wakeUp.wait_for(lock, stop, duration, [] { return false; });
    return !stop.stop_requested();
}

} // namespace

PrivilegedHelper::PrivilegedHelper(Setup setup) : setup_(std::move(setup)) {
    if (!setup_.installPrefixReader) {
        setup_.installPrefixReader = [] { return identity::installPrefix(); };
    }
    setup_.runner = givenRunner(std::move(setup_.runner), "the privileged helper's client");
    if (!setup_.sockets) {
        throw std::invalid_argument("the privileged helper's client needs its sockets");
    }
    if (!setup_.fileStatus) {
        setup_.fileStatus = [](const std::filesystem::path& path, struct stat& facts) {
            return ::lstat(path.c_str(), &facts);
        };
    }
    if (!setup_.sleep) {
        setup_.sleep = sleepUnlessStopped;
    }
    if (!setup_.clock) {
        setup_.clock = [] { return std::chrono::steady_clock::now(); };
    }
    socketPath_ = setup_.socketPath ? *setup_.socketPath
                                    : setup_.systemRoot / std::filesystem::path(identity::socketPath).relative_path();
}

bool PrivilegedHelper::exists(const std::filesystem::path& path) const {
    struct stat facts {};
    return setup_.fileStatus(path, facts) == 0;
}

bool PrivilegedHelper::serverSocketTrusted() const {
    struct stat socket {};
    if (setup_.fileStatus(socketPath_, socket) != 0 || !S_ISSOCK(socket.st_mode) || socket.st_uid != 0) {
        return false;
    }
    struct stat folder {};
    return setup_.fileStatus(socketPath_.parent_path(), folder) == 0 && S_ISDIR(folder.st_mode) && folder.st_uid == 0 &&
           (folder.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

PrivilegedHelperState PrivilegedHelper::state() const {
    struct stat manager {};
    if (setup_.fileStatus(setup_.systemRoot / "run/systemd/system", manager) != 0 || !S_ISDIR(manager.st_mode)) {
        return PrivilegedHelperState::unavailable;
    }
    if (serverSocketTrusted()) {
        return PrivilegedHelperState::ready;
    }
    if (exists(setup_.systemRoot / "etc/systemd/system/sockets.target.wants" / identity::socketUnit())) {
        return PrivilegedHelperState::needsApproval;
    }
    if (auto prefix = setup_.installPrefixReader()) {
        auto units = std::filesystem::path(*prefix) / identity::unitFolder;
        if (exists(units / identity::socketUnit()) && exists(units / identity::serviceUnit())) {
            return PrivilegedHelperState::notInstalled;
        }
    }
    return PrivilegedHelperState::unavailable;
}

std::vector<std::string> PrivilegedHelper::enableArguments(const std::string& verb) const {
    if (auto prefix = setup_.installPrefixReader()) {
        if (auto program = identity::installedProgram(*prefix, identity::enableHelperRelativePath, setup_.fileStatus)) {
            return {program->string(), verb};
        }
    }
    if (verb == "enable") {
        return {systemctl, "enable", "--now", identity::socketUnit()};
    }
    return {systemctl, verb, identity::socketUnit()};
}

PrivilegedHelperState PrivilegedHelper::install() const {
    try {
        auto output = setup_.runner->run(pkexec, enableArguments("enable"));
        if (!output.succeeded()) {
            throw CommandError::failed(pkexec, output.exitCode, output.standardError);
        }
    } catch (const CommandError&) {
        if (state() == PrivilegedHelperState::needsApproval) {
            return PrivilegedHelperState::needsApproval;
        }
        throw;
    }
    return state();
}

void PrivilegedHelper::openApproval() const {
    std::thread([runner = setup_.runner, arguments = enableArguments("start")] {
        try {
            (void)runner->run(pkexec, arguments);
        } catch (...) {
            // The user sees the outcome in the helper's state; nothing waits here.
        }
    }).detach();
}

bool PrivilegedHelper::waitForApproval(std::stop_token stop) const {
    for (int poll = 0; poll < setup_.approvalPolls; ++poll) {
        if (state() == PrivilegedHelperState::ready) {
            return true;
        }
        if (!setup_.sleep(setup_.approvalInterval, stop)) {
            return false;
        }
    }
    return state() == PrivilegedHelperState::ready;
}

std::int32_t PrivilegedHelper::purgeMemory(std::stop_token stop) const {
    if (!setup_.installPrefixReader()) {
        throw PrivilegedHelperError::unsignedApp();
    }
    if (!serverSocketTrusted()) {
        throw PrivilegedHelperError::connection(EPERM);
    }
    const auto& sockets = *setup_.sockets;
    auto connected = sockets.connect(socketPath_.string(), connectTimeout);
    if (connected.value < 0) {
        throw PrivilegedHelperError::connection(connected.errnoValue);
    }
    OpenSocket socket(sockets, static_cast<int>(connected.value));
    int credentialError = 0;
    auto peer = sockets.peerCredentials(socket.descriptor(), &credentialError);
    if (!peer) {
        throw PrivilegedHelperError::connection(credentialError != 0 ? credentialError : EPERM);
    }
    if (peer->uid != 0) {
        throw PrivilegedHelperError::connection(EPERM);
    }

    auto request = *wire::encode(wire::Request{wire::protocolVersion, std::string(wire::purgeMemoryCall)});
    std::size_t sent = 0;
    while (sent < request.size()) {
        auto outcome = sockets.send(socket.descriptor(), request.data() + sent, request.size() - sent, connectTimeout);
        if (outcome.value < 0) {
            if (outcome.errnoValue == EINTR) {
                continue;
            }
            throw PrivilegedHelperError::connection(outcome.errnoValue);
        }
        sent += static_cast<std::size_t>(outcome.value);
    }

    auto deadline = setup_.clock() + setup_.replyDeadline;
    std::string received;
    char buffer[64];
    for (;;) {
        if (stop.stop_requested()) {
            throw PrivilegedHelperError::connection(ECANCELED);
        }
        auto left = std::chrono::duration_cast<std::chrono::microseconds>(deadline - setup_.clock());
        if (left.count() <= 0) {
            throw PrivilegedHelperError::connection(ETIMEDOUT);
        }
        auto outcome = sockets.receive(socket.descriptor(), buffer, sizeof buffer,
                                       std::min<std::chrono::microseconds>(left, receiveSlice));
        if (outcome.value < 0) {
            if (outcome.errnoValue == EAGAIN || outcome.errnoValue == EWOULDBLOCK || outcome.errnoValue == EINTR) {
                continue;
            }
            throw PrivilegedHelperError::connection(outcome.errnoValue);
        }
        if (outcome.value == 0) {
            throw PrivilegedHelperError::connection(ECONNRESET);
        }
        received.append(buffer, static_cast<std::size_t>(outcome.value));
        auto found = wire::nextFrame(received);
        if (std::holds_alternative<wire::NeedMore>(found)) {
            continue;
        }
        if (std::holds_alternative<wire::Oversized>(found)) {
            throw PrivilegedHelperError::noReply();
        }
        auto reply = wire::decodeReply(std::get<wire::Frame>(found).payload);
        if (!reply || reply->version != wire::protocolVersion || reply->kind != wire::ReplyKind::status) {
            throw PrivilegedHelperError::noReply();
        }
        return reply->value;
    }
}

} // namespace duruzivoza
