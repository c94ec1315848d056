#pragma once

#include "Modules/Security/ClamAV.h"
#include "Services/Commands/CommandRunning.h"

#include <QObject>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace deruzev {

// The malware signature scan of the security pane: whether the scanner is
// installed (looked for once), the one scan of the folders the user picked,
// and the report of the last scan. The version check and the scan run on
// threads of their own; only their results come back, as queued calls.
//
// One per process: screens are rebuilt on every tab change, and a running
// scan must keep its report and never get a second scanner beside it.
// Destroying the state cancels a running scan and waits until its process
// group has ended. Main thread only.
class SignatureScanState : public QObject {
    Q_OBJECT
public:
    struct Phase {
        enum class Kind {
            ready,    // the scanner was found: `version`, `executable`
            running,  // a scan runs: `command`
            finished, // the last scan ended: `report`
            unread,   // not looked for yet
            absent,   // no usable scanner
        };
        Kind kind = Kind::unread;
        std::string version{};
        std::filesystem::path executable{};
        std::string command{};
        std::optional<duruzivoza::ClamAVReport> report{};

        static Phase ready(std::string version, std::filesystem::path executable) {
            return {Kind::ready, std::move(version), std::move(executable), {}, {}};
        }
        static Phase running(std::string command) { return {Kind::running, {}, {}, std::move(command), {}}; }
        static Phase finished(duruzivoza::ClamAVReport report) {
            return {Kind::finished, {}, {}, {}, std::move(report)};
        }
        static Phase unread() { return {}; }
        static Phase absent() { return {Kind::absent, {}, {}, {}, {}}; }

        friend bool operator==(const Phase&, const Phase&) = default;
    };

    // Where the scanner is looked for and how its version is asked.
    struct Parts {
        std::shared_ptr<const duruzivoza::CommandRunning> runner;
        std::vector<std::string> candidates = duruzivoza::ClamAV::executableCandidates();
        // How a scan's process is started; the scan's own default when empty.
        std::shared_ptr<const duruzivoza::ProcessSpawning> spawner{};
    };

    explicit SignatureScanState(Parts parts);
    ~SignatureScanState() override;
    SignatureScanState(const SignatureScanState&) = delete;
    SignatureScanState& operator=(const SignatureScanState&) = delete;

    const Phase& phase() const { return phase_; }
    // The scan in progress; its cancel() is the stop control.
    const std::shared_ptr<duruzivoza::ClamAVScan>& scan() const { return scan_; }

    // Notifies only when the phase differs. The section puts a finished
    // state back to ready with the scanner it remembered before the user
    // picks folders again.
    void setPhase(Phase phase);

    // Looks for the scanner when, and only when, it has not been looked for
    // yet. Overlapping looks each ask; the first answer wins.
    void probe();
    // A section built while no scanner was found looks again, as a section
    // with a fresh state would; otherwise the same as probe().
    void probeAgainIfAbsent();
    // Starts a scan of the folders, in their order, when the scanner is ready
    // and there is at least one folder; the phase is running on return.
    void start(const std::vector<std::filesystem::path>& folders);

    // The scanner a section last saw ready: what a finished scan goes back to
    // before the user picks folders again. Kept here, not in a section, so a
    // section rebuilt while a report shows still offers a new choice.
    struct Scanner {
        std::string version;
        std::filesystem::path executable;
        friend bool operator==(const Scanner&, const Scanner&) = default;
    };
    const std::optional<Scanner>& found() const { return found_; }
    // Remembers the ready phase's scanner; in any other phase nothing changes.
    void rememberScanner();

signals:
    void phaseChanged();
    void scanChanged();

private:
    void landProbe(int thread, int round, const duruzivoza::ClamAVAvailability& availability);
    void landScan(int thread, const std::shared_ptr<duruzivoza::ClamAVScan>& scan,
                  const duruzivoza::ClamAVReport& report);
    void setScan(std::shared_ptr<duruzivoza::ClamAVScan> scan);
    // Waits for a thread that has posted its result and is returning.
    void reap(int thread);

    Parts parts_;
    Phase phase_;
    std::shared_ptr<duruzivoza::ClamAVScan> scan_;
    std::optional<Scanner> found_;
    // Looking again starts a new round: an answer of an earlier round, given
    // before the scanner was installed, never lands.
    int probeRound_ = 0;
    int nextThread_ = 0;
    std::map<int, std::jthread> threads_;
    // Scans still running, whether current or not: cancelled when the state
    // goes.
    std::map<int, std::shared_ptr<duruzivoza::ClamAVScan>> runningScans_;
};

} // namespace deruzev
