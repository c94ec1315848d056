#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

namespace duruzivoza {

// How one run of an external program ended, as the operating system tells it.
struct SpawnOutcome {
    enum class Kind {
        // The program ran and ended on its own (normally or by a signal).
        finished,
        // The program was never started; `errorNumber` says why.
        notStarted,
        // The program was started and then killed because the caller asked to
        // stop (or the wait for it broke down: `errorNumber` is then set).
        killed,
    };

    Kind kind = Kind::finished;
    int errorNumber = 0;
    // Everything the program wrote, byte for byte (up to the kill when killed).
    std::string standardOutput;
    std::string standardError;
    // The exit status of a program that exited; 128 + the signal number, as
    // shells report it, for one ended by a signal.
    int exitStatus = 0;
    // The signal that ended the program, when one did.
    std::optional<int> terminatingSignal;
};

// Starting external programs, as a seam so that tests can stand in for the
// operating system.
class ProcessSpawning {
public:
    virtual ~ProcessSpawning() = default;

    // Runs `executable` (an absolute path, no search) with `arguments` after
    // argv[0], and waits for it while gathering both of its outputs.
    virtual SpawnOutcome run(const std::filesystem::path& executable, const std::vector<std::string>& arguments,
                             std::stop_token stop) const = 0;
};

// The live implementation: posix_spawn with standard input from /dev/null,
// standard output and standard error on two pipes drained together with
// poll, no descriptor but 0, 1 and 2 in the child, default signal handling and
// an empty signal mask there, and the caller's environment and working
// directory. The child leads a process group of its own; when `stop` fires,
// that group and the child receive SIGKILL and the child is reaped before run
// returns. Without a stop the wait is unbounded: after the child has exited,
// both pipes are still read to their end (a grandchild may hold them).
//
// A spawner made with `mergesErrorIntoOutput` gives the child one pipe for
// both standard output and standard error, so what it wrote keeps its order;
// everything then arrives in `standardOutput`.
class LiveProcessSpawner final : public ProcessSpawning {
public:
    explicit LiveProcessSpawner(bool mergesErrorIntoOutput = false) : mergesErrorIntoOutput_(mergesErrorIntoOutput) {}

    SpawnOutcome run(const std::filesystem::path& executable, const std::vector<std::string>& arguments,
                     std::stop_token stop) const override;

    // The one live spawner (its outputs apart).
    static std::shared_ptr<const ProcessSpawning> live();

private:
    bool mergesErrorIntoOutput_;
};

} // namespace duruzivoza
