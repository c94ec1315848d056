#pragma once

#include "Cleaner.h"
#include "Model/CleanupItem.h"
#include "Model/RunningProcess.h"
#include "Modules/DevServers/AgentLeftover.h"
#include "Modules/DevServers/ProcessAdoption.h"
#include "Services/Processes/ProcessLaunch.h"
#include "Services/Processes/ProcessList.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

namespace duruzivoza {

// The "dev-servers" module: development servers left listening for at least
// 12 hours without a terminal, and the process families coding agents left
// behind, one row each. Rows count memory and name their process by pid and
// start time; nothing here ends a process (the planner plans such rows as
// unavailable and the application ends them through its own operation, which
// checks the start time again).
class DevServerCleaner final : public Cleaner {
public:
    using Date = std::chrono::system_clock::time_point;
    // Reads the process table; throws (normally ProcessListError) when it
    // cannot be read.
    using ProcessReader = std::function<std::vector<RunningProcess>()>;
    using PortReader = std::function<std::vector<std::uint16_t>(std::int32_t)>;
    using LaunchReader = std::function<ProcessLaunch(std::int32_t)>;
    using Clock = std::function<Date()>;

    // What a forgotten listener is.
    enum class Kind { server, browser };

    // What a scan reads. The process table, the listening ports, the launch
    // reader, the adoption test, the owner test (even root offers only its own
    // processes) and the private memory are required (the live ones:
    // Live::devServerReaders()); a scan without one shows the failure row.
    // Without a clock the system clock is read, without a pid this process's.
    struct Readers {
        ProcessReader readProcesses;
        PortReader listeningPorts;
        LaunchReader readLaunch;
        Clock now;
        std::optional<std::int32_t> ownPID;
        AdoptionTest adopted;
        std::function<bool(std::int32_t)> belongsToUser;
        // The private memory of a process the scan shows, when the process
        // reader left it to be read.
        ProcessList::PrivateMemoryReader readPrivateMemory;
    };

    static constexpr double forgottenAge = 43200;
    static constexpr std::array<std::string_view, 7> headlessSignatures{
        "--headless", "headless_shell", "playwright", "puppeteer", "chromedriver", "geckodriver", "pw_run.sh"};
    static constexpr std::array<std::string_view, 22> serverSignatures{"vite",
                                                                       "next dev",
                                                                       "nuxt dev",
                                                                       "webpack",
                                                                       "webpack-dev-server",
                                                                       "nodemon",
                                                                       "http.server",
                                                                       "http-server",
                                                                       "live-server",
                                                                       "browser-sync",
                                                                       "json-server",
                                                                       "ng serve",
                                                                       "rails server",
                                                                       "php -s",
                                                                       "artisan serve",
                                                                       "manage.py runserver",
                                                                       "/.bin/serve",
                                                                       "bin/serve",
                                                                       "npm exec serve",
                                                                       "flask run",
                                                                       "uvicorn",
                                                                       "gatsby develop"};

    // The same readers for every scan.
    explicit DevServerCleaner(Readers readers);
    // Readers made afresh at the start of each scan (socket tables and the
    // adoption test keep what they read for one scan only).
    using ReaderMaker = std::function<Readers()>;
    explicit DevServerCleaner(ReaderMaker makeReaders);

    std::string id() const override;
    std::string title() const override;
    ResourceDimension dimension() const override;
    std::vector<std::string> plannedGroupIDs() const override;

    Availability probe(std::stop_token stopToken) const override;
    ScanResult scan(std::stop_token stopToken, const ScanProgressHandler& progress) const override;
    using Cleaner::scan;

    // The kind of a lower-cased command line; headless signatures win.
    static std::optional<Kind> kind(std::string_view commandLine);

private:
    CleanupItem row(const RunningProcess& process, const std::vector<std::uint16_t>& ports, double age,
                    Kind kind) const;
    CleanupItem row(const AgentLeftover& leftover, Date now) const;
    // A development server the rules leave alone (it runs in a terminal, or
    // has not run long enough), shown with the reason so that an empty list
    // never hides it.
    static CleanupItem sparedRow(const RunningProcess& process, const std::vector<std::uint16_t>& ports, double age);
    static std::string title(const AgentLeftover& leftover);
    static std::string sentence(AgentLeftover::Reason reason);
    static CleanupItem failureRow();

    ReaderMaker makeReaders_;
};

} // namespace duruzivoza
