#include "Platform/ProcessSpawning.h"
#include "Platform/UniqueDescriptor.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/eventfd.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>

extern char** environ;

namespace duruzivoza {
namespace {

// A close-on-exec pipe whose ends lie above 2, so that placing them on the
// child's 1 and 2 is always a real duplication.
bool makePipe(UniqueDescriptor& readEnd, UniqueDescriptor& writeEnd) {
    std::array<int, 2> ends{-1, -1};
    if (::pipe2(ends.data(), O_CLOEXEC) != 0) {
        return false;
    }
    for (int& end : ends) {
        if (end <= 2) {
            int moved = ::fcntl(end, F_DUPFD_CLOEXEC, 3);
            ::close(end);
            end = moved;
        }
    }
    readEnd.reset(ends[0]);
    writeEnd.reset(ends[1]);
    if (!readEnd.isOpen() || !writeEnd.isOpen()) {
        return false;
    }
    // The parent never waits on a read: poll says when there is something.
    ::fcntl(readEnd.get(), F_SETFL, ::fcntl(readEnd.get(), F_GETFL) | O_NONBLOCK);
    return true;
}

class FileActions {
public:
    FileActions() { ::posix_spawn_file_actions_init(&actions_); }
    ~FileActions() { ::posix_spawn_file_actions_destroy(&actions_); }
    FileActions(const FileActions&) = delete;
    FileActions& operator=(const FileActions&) = delete;
    posix_spawn_file_actions_t* get() { return &actions_; }

private:
    posix_spawn_file_actions_t actions_{};
};

class SpawnAttributes {
public:
    SpawnAttributes() { ::posix_spawnattr_init(&attributes_); }
    ~SpawnAttributes() { ::posix_spawnattr_destroy(&attributes_); }
    SpawnAttributes(const SpawnAttributes&) = delete;
    SpawnAttributes& operator=(const SpawnAttributes&) = delete;
    posix_spawnattr_t* get() { return &attributes_; }

private:
    posix_spawnattr_t attributes_{};
};

int waitForChild(pid_t child, int options, int& status) {
    while (true) {
        pid_t result = ::waitpid(child, &status, options);
        if (result >= 0 || errno != EINTR) {
            return static_cast<int>(result);
        }
    }
}

void recordStatus(int status, SpawnOutcome& outcome) {
    if (WIFSIGNALED(status)) {
        outcome.terminatingSignal = WTERMSIG(status);
        outcome.exitStatus = 128 + WTERMSIG(status);
    } else if (WIFEXITED(status)) {
        outcome.exitStatus = WEXITSTATUS(status);
    }
}

// Reads what is there now; false once the pipe is at its end or broken.
bool drain(int descriptor, std::string& into) {
    std::array<char, 65536> chunk{};
    while (true) {
        ssize_t count = ::read(descriptor, chunk.data(), chunk.size());
        if (count > 0) {
            into.append(chunk.data(), static_cast<std::size_t>(count));
            continue;
        }
        if (count == 0) {
            return false;
        }
        if (errno == EINTR) {
            continue;
        }
        return errno == EAGAIN || errno == EWOULDBLOCK;
    }
}

} // namespace

SpawnOutcome LiveProcessSpawner::run(const std::filesystem::path& executable, const std::vector<std::string>& arguments,
                                     std::stop_token stop) const {
    SpawnOutcome outcome;
    auto notStarted = [&outcome](int errorNumber) {
        outcome.kind = SpawnOutcome::Kind::notStarted;
        outcome.errorNumber = errorNumber;
        return outcome;
    };
    if (stop.stop_requested()) {
        return notStarted(ECANCELED);
    }
    if (!executable.is_absolute()) {
        return notStarted(ENOENT);
    }

    UniqueDescriptor outputRead, outputWrite, errorRead, errorWrite;
    if (!makePipe(outputRead, outputWrite) || (!mergesErrorIntoOutput_ && !makePipe(errorRead, errorWrite))) {
        return notStarted(errno != 0 ? errno : EMFILE);
    }
    UniqueDescriptor wakeUp(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    if (!wakeUp.isOpen()) {
        return notStarted(errno);
    }

    FileActions actions;
    SpawnAttributes attributes;
    sigset_t signals;
    int failure = ::posix_spawn_file_actions_addopen(actions.get(), STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    if (failure == 0) {
        failure = ::posix_spawn_file_actions_adddup2(actions.get(), outputWrite.get(), STDOUT_FILENO);
    }
    if (failure == 0) {
        int errorEnd = mergesErrorIntoOutput_ ? outputWrite.get() : errorWrite.get();
        failure = ::posix_spawn_file_actions_adddup2(actions.get(), errorEnd, STDERR_FILENO);
    }
    if (failure == 0) {
        // Whatever else this process holds open, without close-on-exec too, stays here.
        failure = ::posix_spawn_file_actions_addclosefrom_np(actions.get(), 3);
    }
    if (failure == 0) {
        ::sigemptyset(&signals);
        failure = ::posix_spawnattr_setsigmask(attributes.get(), &signals);
    }
    if (failure == 0) {
        ::sigfillset(&signals);
        failure = ::posix_spawnattr_setsigdefault(attributes.get(), &signals);
    }
    if (failure == 0) {
        failure = ::posix_spawnattr_setpgroup(attributes.get(), 0);
    }
    if (failure == 0) {
        failure = ::posix_spawnattr_setflags(
            attributes.get(),
            static_cast<short>(POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP));
    }
    if (failure != 0) {
        return notStarted(failure);
    }

    std::vector<std::string> argumentStorage;
    argumentStorage.reserve(arguments.size() + 1);
    argumentStorage.push_back(executable.native());
    argumentStorage.insert(argumentStorage.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    argv.reserve(argumentStorage.size() + 1);
    for (auto& argument : argumentStorage) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);

    pid_t child = -1;
    failure = ::posix_spawn(&child, executable.c_str(), actions.get(), attributes.get(), argv.data(), environ);
    outputWrite.reset();
    errorWrite.reset();
    if (failure != 0) {
        return notStarted(failure);
    }

    // Asking to stop wakes the poll below from whichever thread asks.
    int wakeUpDescriptor = wakeUp.get();
    std::stop_callback onStop(stop, [wakeUpDescriptor] {
        std::uint64_t one = 1;
        [[maybe_unused]] auto written = ::write(wakeUpDescriptor, &one, sizeof one);
    });
    UniqueDescriptor childHandle(static_cast<int>(::syscall(SYS_pidfd_open, child, 0)));

    bool exited = false;
    // Until the child is reaped its pid cannot be reused, so signalling it and
    // the group it leads reaches no stranger. After that nothing is signalled.
    auto killChild = [&](int errorNumber) {
        if (!exited) {
            ::kill(-child, SIGKILL);
            ::kill(child, SIGKILL);
            int status = 0;
            if (waitForChild(child, 0, status) == child) {
                recordStatus(status, outcome);
            } else {
                outcome.terminatingSignal = SIGKILL;
                outcome.exitStatus = 128 + SIGKILL;
            }
            exited = true;
        }
        outcome.kind = SpawnOutcome::Kind::killed;
        outcome.errorNumber = errorNumber;
        return outcome;
    };

    while (outputRead.isOpen() || errorRead.isOpen() || !exited) {
        std::array<pollfd, 4> watched{};
        std::size_t count = 0;
        int outputSlot = -1, errorSlot = -1, childSlot = -1;
        watched[count++] = pollfd{wakeUp.get(), POLLIN, 0};
        if (outputRead.isOpen()) {
            outputSlot = static_cast<int>(count);
            watched[count++] = pollfd{outputRead.get(), POLLIN, 0};
        }
        if (errorRead.isOpen()) {
            errorSlot = static_cast<int>(count);
            watched[count++] = pollfd{errorRead.get(), POLLIN, 0};
        }
        if (!exited && childHandle.isOpen()) {
            childSlot = static_cast<int>(count);
            watched[count++] = pollfd{childHandle.get(), POLLIN, 0};
        }
        // Without a process descriptor (kernels before 5.3) the child's end is polled for.
        int timeout = (!exited && !childHandle.isOpen()) ? 50 : -1;
        int ready = ::poll(watched.data(), count, timeout);
        if (ready < 0) {
            if (errno == EINTR) {
                continue;
            }
            return killChild(errno);
        }
        if (watched[0].revents != 0 || stop.stop_requested()) {
            return killChild(0);
        }
        if (outputSlot >= 0 && watched[static_cast<std::size_t>(outputSlot)].revents != 0 &&
            !drain(outputRead.get(), outcome.standardOutput)) {
            outputRead.reset();
        }
        if (errorSlot >= 0 && watched[static_cast<std::size_t>(errorSlot)].revents != 0 &&
            !drain(errorRead.get(), outcome.standardError)) {
            errorRead.reset();
        }
        bool childMayHaveEnded = childSlot >= 0 ? watched[static_cast<std::size_t>(childSlot)].revents != 0
                                                : !exited && !childHandle.isOpen();
        if (childMayHaveEnded) {
            int status = 0;
            int reaped = waitForChild(child, WNOHANG, status);
            if (reaped == child) {
                exited = true;
                recordStatus(status, outcome);
            } else if (reaped < 0) {
                int error = errno;
                if (error == ECHILD) {
                    exited = true; // reaped elsewhere (SIGCHLD ignored): its status is lost
                }
                return killChild(error);
            }
        }
    }
    return outcome;
}

std::shared_ptr<const ProcessSpawning> LiveProcessSpawner::live() {
    static const auto instance = std::make_shared<const LiveProcessSpawner>();
    return instance;
}

} // namespace duruzivoza
