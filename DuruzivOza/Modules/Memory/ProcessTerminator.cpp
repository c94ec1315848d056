/*
 * Sends SIGTERM or SIGKILL to one process or to a whole tree, with each signal going through send,
 * which opens a handle, rereads the pid's entry and compares it before signalling. The constructor
 * settles the optional seams once into a constant Resolved, held by shared pointer so that the
 * detached thread started by terminateTree can go on using it after the terminator is gone.
 * signalChecked turns an Attempt into an exception for the process a caller named; for descendants
 * and for the later forcing, a failed Attempt is only logged.
 */
#include "Modules/Memory/ProcessTerminator.h"

#include "Modules/Memory/MemoryCleanerError.h"
#include "Services/Processes/ProcessList.h"
#include "Support/CleanerLog.h"
#include "Support/EngineError.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <set>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <utility>

namespace duruzivoza {

ProcessTerminator::ProcessTerminator(Seams seams) {
    auto resolved = std::make_shared<Resolved>();
    if (!seams.processSignals) {
        throw std::invalid_argument("the terminator needs its process signals");
    }
    // One missing reading is enough to need the table, even when the other is given. The
    // dereferences of seams.processes below rely on this test.
    if ((!seams.readIdentities || !seams.readFacts) && !seams.processes) {
        throw std::invalid_argument("the terminator needs the process table it checks each pid in");
    }
    resolved->processSignals = std::move(seams.processSignals);
    if (seams.readIdentities) {
        resolved->readIdentities = std::move(seams.readIdentities);
    } else {
        // The lambda holds its own copy of the list, since the seams argument ends with the
        // constructor.
        resolved->readIdentities = [list = *seams.processes] { return list.identities(); };
    }
    if (seams.readFacts) {
        resolved->readFacts = std::move(seams.readFacts);
    } else {
        // Both halves must be readable: if either is missing there are no facts, and send then
        // answers replaced and signals nothing.
        resolved->readFacts = [list = *seams.processes](std::int32_t pid) -> std::optional<Facts> {
            auto identity = list.identity(pid);
            auto user = list.realUserID(pid);
            if (!identity || !user) {
                return std::nullopt;
            }
            return Facts{identity->startTime, *user};
        };
    }
    // Read once at construction and kept, so send compares against these values and does not ask
    // the system again.
    resolved->ownPID = seams.ownPID.value_or(static_cast<std::int32_t>(::getpid()));
    resolved->ownUserID = seams.ownUserID.value_or(static_cast<std::uint32_t>(::getuid()));
    resolved->sleep = seams.sleep ? std::move(seams.sleep) : std::function(sleepCountingSuspend);
    resolved->forcingEnded = std::move(seams.forcingEnded);
    seams_ = std::move(resolved);
}

// Reports refusals and signalling errors as a value, so that a caller walking a tree can go on
// with the next member. The error is an errno for failed and 0 otherwise.
ProcessTerminator::Attempt ProcessTerminator::send(const Resolved& seams, std::int32_t pid, std::uint64_t startTime,
                                                   int signal) {
    // A pid of 0 or below is never a process of the table.
    if (pid <= 0) {
        return {Outcome::replaced, 0};
    }
    if (pid == 1 || pid == seams.ownPID) {
        return {Outcome::failed, EPERM};
    }
    // The handle first: a matching read after it names the process it holds.
    auto opened = seams.processSignals->open(pid);
    if (!opened.handle) {
        return opened.error == ESRCH ? Attempt{Outcome::replaced, 0} : Attempt{Outcome::failed, opened.error};
    }
    auto facts = seams.readFacts(pid);
    // The start time is compared before the user, so a pid reused by another user's process counts
    // as replaced and not as EPERM.
    if (!facts || facts->startTime != startTime) {
        return {Outcome::replaced, 0};
    }
    if (facts->realUserID != seams.ownUserID) {
        return {Outcome::failed, EPERM};
    }
    int error = opened.handle->send(signal);
    if (error == 0) {
        return {Outcome::sent, 0};
    }
    // Exited between the check and the signal.
    return error == ESRCH ? Attempt{Outcome::replaced, 0} : Attempt{Outcome::failed, error};
}

void ProcessTerminator::signalChecked(const Resolved& seams, std::int32_t pid, std::uint64_t startTime, int signal) {
    auto attempt = send(seams, pid, startTime, signal);
    switch (attempt.outcome) {
    case Outcome::sent:
        return;
    case Outcome::replaced:
        throw MemoryCleanerError::processReplaced(pid);
    case Outcome::failed:
        throw MemoryCleanerError::signalFailed(pid, attempt.error);
    }
}

void ProcessTerminator::terminate(std::int32_t pid, std::uint64_t startTime) const {
    signalChecked(*seams_, pid, startTime, SIGTERM);
}

void ProcessTerminator::forceTerminate(std::int32_t pid, std::uint64_t startTime) const {
    signalChecked(*seams_, pid, startTime, SIGKILL);
}

void ProcessTerminator::terminateTree(std::int32_t pid, std::uint64_t startTime, std::chrono::nanoseconds grace) const {
    auto identities = seams_->readIdentities();
    const ProcessIdentity* root = nullptr;
    for (const auto& identity : identities) {
        if (identity.pid == pid) {
            root = &identity;
            break;
        }
    }
    // This throws before anything is sent. The pid test also refuses a pid of 0 that the table
    // itself may list.
    if (pid <= 0 || root == nullptr || root->startTime != startTime) {
        throw MemoryCleanerError::processReplaced(pid);
    }
    // The root is copied because it points into identities, which ends with this call while the
    // tree moves on to the thread. It stays at index 0, which the loop below skips.
    std::vector<ProcessIdentity> tree{*root};
    // The descendants are collected before the first signal: once a parent exits, its children get
    // a new parent and could no longer be traced to this root.
    for (auto& descendant : ProcessList::descendants(pid, identities)) {
        // The application never ends itself as part of a tree.
        if (descendant.pid != seams_->ownPID) {
            tree.push_back(descendant);
        }
    }

    // The root goes first and may throw; then no descendant has been signalled and no forcing is
    // started.
    signalChecked(*seams_, pid, startTime, SIGTERM);
    for (std::size_t index = 1; index < tree.size(); ++index) {
        const auto& member = tree[index];
        auto attempt = send(*seams_, member.pid, member.startTime, SIGTERM);
        // A replaced descendant is not logged, as it may simply have exited along with its parent.
        if (attempt.outcome == Outcome::failed) {
            CleanerLog::memory().error("could not end %{public}d: errno %{public}d", {member.pid, attempt.error});
        }
    }

    try {
        // The thread captures the shared seams and the tree but not this, because nobody joins it.
        std::thread([seams = seams_, tree = std::move(tree), grace] {
            seams->sleep(grace);
            force(*seams, tree);
            if (seams->forcingEnded) {
                seams->forcingEnded();
            }
        }).detach();
    } catch (const std::system_error& error) {
        // The first signals are out; only the forcing is lost.
        CleanerLog::memory().error("could not start forcing %{public}d: %{public}s", {pid, error.what()});
    }
}

void ProcessTerminator::force(const Resolved& seams, const std::vector<ProcessIdentity>& tree) {
    std::vector<ProcessIdentity> current;
    try {
        // Errors are caught here because this runs on a detached thread, where an escaping
        // exception would end the whole application.
        current = seams.readIdentities();
    } catch (const EngineError& error) {
        CleanerLog::memory().error("could not check what is left to force: %{public}s", {error.description()});
        return;
    } catch (const std::exception& error) {
        CleanerLog::memory().error("could not check what is left to force: %{public}s", {error.what()});
        return;
    }
    // The key is the pid with its start time. If the tree holds pid 500 started at 10 and the
    // table now shows 500 started at 99, the pair is not found and the member is skipped.
    std::set<std::pair<std::int32_t, std::uint64_t>> survivors;
    for (const auto& identity : current) {
        survivors.emplace(identity.pid, identity.startTime);
    }
    for (const auto& member : tree) {
        if (!survivors.contains({member.pid, member.startTime})) {
            continue;
        }
        // The table read is already a moment old, so send checks the member once more. Processes
        // started during the grace are not in the tree and are left alone.
        auto attempt = send(seams, member.pid, member.startTime, SIGKILL);
        if (attempt.outcome == Outcome::failed) {
            CleanerLog::memory().error("could not force %{public}d: errno %{public}d", {member.pid, attempt.error});
        }
    }
}

} // namespace duruzivoza
