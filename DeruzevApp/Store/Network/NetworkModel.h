#pragma once

#include "Modules/Network/NetworkOwners.h"
#include "Modules/Network/ProcessTraffic.h"
#include "Store/Network/TrafficSource.h"

#include <QObject>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace deruzev {

// The traffic of every application that talks over the network, for the
// network tab and the overview's flow card. It runs its traffic source only
// while at least one view watches, names the application behind each process
// (the installed application whose process it is, with its desktop entry's
// name and icon; else a coding agent, this system's daemons as one "system",
// or the executable's file name) and the owner behind each remote address,
// and folds each sample into
// applications, their destinations (one per owner name) and endpoints (one per
// remote address and port), with byte totals, rates in bytes per second and
// the smoothed total rates of the last 40 samples.
//
// Lives on the main thread. Samples and failures may arrive on any thread; each
// becomes one queued call that is dropped when the model is gone. The owner
// table loads on a background thread; a load that finds the model stopped (or
// stopped and started again with a new source) meanwhile is dropped and its
// source never started.
class NetworkModel : public QObject {
    Q_OBJECT
public:
    struct Endpoint {
        std::string address;
        std::uint16_t port = 0;
        std::int64_t bytesIn = 0;
        std::int64_t bytesOut = 0;
        int connections = 0;

        // "address|port".
        std::string id() const;
        friend bool operator==(const Endpoint&, const Endpoint&) = default;
    };

    struct Destination {
        // The owner name of its remote addresses.
        std::string id;
        std::int64_t bytesIn = 0;
        std::int64_t bytesOut = 0;
        double rateIn = 0;
        double rateOut = 0;
        int connections = 0;
        std::vector<Endpoint> endpoints;

        friend bool operator==(const Destination&, const Destination&) = default;
    };

    struct Application {
        // An installed application's desktop entry (or a bundle path),
        // "tool:" and an agent title, "system", or "name:" and an executable
        // name.
        std::string id;
        std::string name;
        // The desktop entry (or bundle) whose icon the rows show.
        std::optional<std::string> bundlePath;
        std::optional<std::string> aiTool;
        bool isSystem = false;
        std::int64_t bytesIn = 0;
        std::int64_t bytesOut = 0;
        double rateIn = 0;
        double rateOut = 0;
        std::vector<Destination> destinations;

        friend bool operator==(const Application&, const Application&) = default;
    };

    using MakeSource =
        std::function<std::shared_ptr<TrafficSource>(TrafficSource::SampleHandler, TrafficSource::FailureHandler)>;
    // The executable path of a process; empty when unknown.
    using ExecutablePathReader = std::function<std::string(std::int32_t pid)>;
    // The installed application behind a process: its desktop entry and its
    // name there.
    struct ProcessApplication {
        std::string entry;
        std::string name;
        friend bool operator==(const ProcessApplication&, const ProcessApplication&) = default;
    };
    // The installed applications behind some processes, by pid; a pid left
    // out runs none. Asked at most once per sample, with the processes the
    // model has not named yet.
    using ApplicationReader =
        std::function<std::map<std::int32_t, ProcessApplication>(const std::vector<std::int32_t>& pids)>;
    using OwnerLoader = std::function<std::optional<duruzivoza::NetworkOwners>()>;
    // Runs a job on some thread other than the main one.
    using Background = std::function<void(std::function<void()>)>;

    static constexpr std::size_t historyLength = 40;

    // Empty arguments take the live ones: the engine's traffic monitor, the
    // shipped owner table and Qt's global thread pool. Without an executable
    // path reader every path is unknown; without an application reader no
    // process runs an installed application. Construction starts nothing.
    explicit NetworkModel(MakeSource makeSource = {}, ExecutablePathReader executablePath = {},
                          OwnerLoader loadOwners = {}, Background background = {}, ApplicationReader applications = {},
                          QObject* parent = nullptr);
    ~NetworkModel() override;

    const std::vector<Application>& applications() const { return applications_; }
    double rateIn() const { return rateIn_; }
    double rateOut() const { return rateOut_; }
    const std::vector<double>& inHistory() const { return inHistory_; }
    const std::vector<double>& outHistory() const { return outHistory_; }
    bool hasSample() const { return hasSample_; }
    const std::optional<std::string>& failure() const { return failure_; }

    // Called in pairs by every view that shows traffic while it is on screen.
    void startWatching();
    void stopWatching();

    int watchers() const { return watchers_; }
    // How many owner names are cached (tests).
    std::size_t cachedOwnerNames() const { return ownerNames_.size(); }

    // Whether a path is one of this system's own programs outside the packaged
    // ones: "/usr/sbin/", "/sbin/", "/usr/libexec/", "/usr/lib/systemd/".
    static bool isSystemExecutable(std::string_view path);

signals:
    void applicationsChanged();
    void rateInChanged();
    void rateOutChanged();
    void inHistoryChanged();
    void outHistoryChanged();
    void hasSampleChanged();
    void failureChanged();

private:
    struct Identity {
        std::string id;
        std::string name;
        std::optional<std::string> bundlePath;
        std::optional<std::string> aiTool;
        bool isSystem = false;
    };
    using Counters = std::pair<std::int64_t, std::int64_t>;

    void apply(const std::vector<duruzivoza::ProcessTraffic>& sample, std::chrono::system_clock::time_point date);
    void add(const duruzivoza::ProcessTraffic& process, Application& application, std::optional<double> elapsed,
             std::map<std::string, Counters>& recording);
    void add(const duruzivoza::TrafficFlow& flow, const std::string& key, Application& application,
             std::optional<double> elapsed);
    std::vector<Application> keepingOrder(std::map<std::string, Application> records);
    void updateTotals();

    // The identity of a process, `found` holding the applications read for
    // the sample's new processes.
    const Identity& identity(const duruzivoza::ProcessTraffic& process,
                             const std::map<std::int32_t, ProcessApplication>& found);
    static std::string identityKey(const duruzivoza::ProcessTraffic& process);
    std::string ownerName(const std::string& address);

    void setFailure(std::optional<std::string> failure);
    void setHasSample(bool hasSample);

    MakeSource makeSource_;
    ExecutablePathReader executablePath_;
    OwnerLoader loadOwners_;
    Background background_;
    ApplicationReader applicationsOf_;

    std::shared_ptr<TrafficSource> monitor_;
    // Counts the sources made; a callback knows which one it came from.
    std::uint64_t generation_ = 0;
    int watchers_ = 0;
    std::optional<duruzivoza::NetworkOwners> owners_;
    std::map<std::string, Counters> previousFlows_;
    std::optional<std::chrono::system_clock::time_point> previousDate_;
    std::map<std::string, Identity> identities_;
    std::map<std::string, std::string> ownerNames_;
    std::vector<std::string> order_;

    std::vector<Application> applications_;
    double rateIn_ = 0;
    double rateOut_ = 0;
    std::vector<double> inHistory_;
    std::vector<double> outHistory_;
    bool hasSample_ = false;
    std::optional<std::string> failure_;
};

} // namespace deruzev
