#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

namespace deruzev::helper {

// Who decides whether a caller may have a purge: asked once per request,
// with the caller as a process subject. The live one is the system's polkit
// authority (PolkitAuthority); tests give their own.
class Authority {
public:
    // The process at the other end of the connection, as the peer check
    // found it: a pidfd of it (borrowed for the call to `check` only), its
    // pid, its start time in clock ticks since boot (field 22 of
    // /proc/<pid>/stat) and its uid.
    struct Subject {
        int pidfd = -1;
        pid_t pid = 0;
        std::uint64_t startTicks = 0;
        uid_t uid = 0;
    };

    enum class Answer {
        authorised,    // allowed without any further step
        notAuthorised, // refused, or allowed only after a password or other challenge
        unavailable,   // the authority could not be asked or gave no usable answer
    };
    struct Verdict {
        Answer answer = Answer::unavailable;
        std::string detail; // why, for the log; empty when authorised
    };
    using Done = std::function<void(Verdict)>;

    virtual ~Authority() = default;

    // Starts asking about `subject` and returns without waiting for the
    // answer. `done` is called exactly once, on any thread and possibly
    // before `check` returns: with the authority's verdict, or `unavailable`
    // when none came within `timeLeft` (or the authority is being destroyed).
    // Many checks may be under way at once; none asks the user anything.
    // Called from one thread at a time.
    virtual void check(const Subject& subject, std::chrono::milliseconds timeLeft, Done done) = 0;
};

} // namespace deruzev::helper
