#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>

namespace deruzev::helper {

// Who decides whether a caller may have a purge: asked once per request,
// with the caller as a process subject. The live one is the system's polkit
// authority (PolkitAuthority); tests give their own.
class Authority {
public:
    // The process at the other end of the connection, as the peer check
    // found it: a pidfd of it (borrowed for the call), its pid, its start time
    // in clock ticks since boot (field 22 of /proc/<pid>/stat) and its uid.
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

    virtual ~Authority() = default;

    // Blocks until the authority answers. Called from one thread at a time;
    // never asks the user anything.
    virtual Verdict check(const Subject& subject) = 0;
};

} // namespace deruzev::helper
