#pragma once

#include "Platform/ProcessSpawning.h"
#include "Services/Commands/CommandRunning.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

namespace duruzivoza {

// Whether the malware signature scanner is installed.
class ClamAVAvailability {
public:
    enum class Kind { installed, absent };

    static ClamAVAvailability installed(std::filesystem::path executable, std::string version) {
        return {Kind::installed, std::move(executable), std::move(version)};
    }
    static ClamAVAvailability absent() { return {Kind::absent, {}, {}}; }

    Kind kind() const { return kind_; }
    const std::filesystem::path& executable() const { return executable_; }
    // The trimmed answer to "--version"; may be empty.
    const std::string& version() const { return version_; }

    friend bool operator==(const ClamAVAvailability&, const ClamAVAvailability&) = default;

private:
    ClamAVAvailability(Kind kind, std::filesystem::path executable, std::string version)
        : kind_(kind), executable_(std::move(executable)), version_(std::move(version)) {}

    Kind kind_;
    std::filesystem::path executable_;
    std::string version_;
};

// What the scanner's exit status says.
enum class ClamAVOutcome { noSignaturesMatched, signaturesMatched, failed };

std::string_view rawValue(ClamAVOutcome outcome);
std::optional<ClamAVOutcome> clamAVOutcome(std::string_view rawValue);

// One finished run of the scanner, its output kept as it was written.
struct ClamAVReport {
    std::string command;
    // Standard output and standard error together, in the order written.
    std::string output;
    // The exit status; -1 when the scanner could not be started.
    std::int32_t exitCode = -1;
    ClamAVOutcome outcome = ClamAVOutcome::failed;

    // The outcome from the exit status: 0 nothing matched, 1 something
    // matched, anything else failed.
    ClamAVReport(std::string command, std::string output, std::int32_t exitCode);
    // A run that was stopped, or whose scanner ended by a signal, failed
    // whatever status it gave.
    static ClamAVReport failedRun(std::string command, std::string output, std::int32_t exitCode);

    friend bool operator==(const ClamAVReport&, const ClamAVReport&) = default;
};

// The outside malware signature scanner: where it may be installed, how it is
// asked for its version, and the command line of a scan.
namespace ClamAV {

// The scanner's usual places on this system, in this order: built locally,
// then the distribution's package.
const std::vector<std::string>& executableCandidates();
// Where a session finds the scanner: "clamscan" in each folder of its PATH,
// in order (`pathFolders` as ProgramSearch::sessionFolders gives them), then
// the usual places below `systemRoot`, each once.
std::vector<std::string> candidates(const std::vector<std::filesystem::path>& pathFolders,
                                    const std::filesystem::path& systemRoot = "/");
// Shown to the user as hints, never run.
inline constexpr std::string_view installCommand = "sudo apt install clamav";
inline constexpr std::string_view databaseCommand = "sudo freshclam";

// The first candidate that is an executable file, as written (links are not
// resolved).
std::optional<std::filesystem::path> locate(const std::vector<std::string>& candidates);

// The located scanner and its answer to "--version" (exit status and standard
// error not looked at); absent when none is found or it cannot be started.
ClamAVAvailability availability(const CommandRunning& runner, const std::vector<std::string>& candidates,
                                std::stop_token stop = {});

// "--recursive", "--infected", "--stdout", then each folder as its own argument.
std::vector<std::string> arguments(const std::vector<std::filesystem::path>& directories);

// The executable and the arguments joined by single spaces, for display only.
std::string commandLine(const std::filesystem::path& executable, const std::vector<std::filesystem::path>& directories);

} // namespace ClamAV

// One run of the scanner over chosen folders. Run it at most once, off the
// interface thread; cancel() may come from any thread at any time.
class ClamAVScan {
public:
    // The default spawner gives the scanner one pipe for both of its outputs.
    ClamAVScan(std::filesystem::path executable, std::vector<std::filesystem::path> directories,
               std::shared_ptr<const ProcessSpawning> spawner = mergingSpawner());

    const std::string& command() const { return command_; }

    // Blocks until the scanner has ended and all of its output is read. A
    // cancelled run, or one whose scanner ended by a signal, is `failed`.
    // Never throws.
    ClamAVReport run();

    // Stops the run (the scanner's process group is killed and reaped); before
    // run() it keeps the scanner from starting; after it, nothing happens.
    void cancel();

    static std::shared_ptr<const ProcessSpawning> mergingSpawner();

private:
    std::string command_;
    std::filesystem::path executable_;
    std::vector<std::string> arguments_;
    std::shared_ptr<const ProcessSpawning> spawner_;
    std::stop_source stopSource_;
};

} // namespace duruzivoza
