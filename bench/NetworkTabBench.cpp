// The network tab's cost while it is shown: the whole tab at 1200×800 on the
// offscreen platform, fed by a made-up traffic source at the reader's cadence
// (a sample at once, one a second later, then one every five seconds) with
// 40 applications talking to 60 companies at rates that keep changing. Each
// device pixel ratio (1 and 2) runs in a fresh copy of this program.
//
// cpu_percent is this process's processor time over the measured stretch as
// a share of one core; fps the flow bands' frames per second;
// cpu_ms_per_frame the processor time per frame; fold_ms the mean time the
// model takes to fold one sample (with what reacts to it at once); layout_ms
// the mean time to build the flow layout and its frame from the model's
// applications. Target: cpu_percent at most 5 at DPR 1, 10 at DPR 2. The
// last line holds every figure, suffixed by the ratio.
//
//     NetworkTabBench [seconds per ratio]   (default 15)
#include "EventLoopRun.h"
#include "Interface/Design/ControlPalette.h"
#include "Interface/Network/NetworkFlowBandsView.h"
#include "Interface/Network/NetworkFlowDiagram.h"
#include "Interface/Network/NetworkSelectionDetail.h"
#include "Interface/Network/NetworkTabView.h"
#include "Store/Network/NetworkFlowFrame.h"
#include "Store/Network/NetworkFlowLayout.h"
#include "Store/Network/NetworkModel.h"
#include "Store/Sessions/CleanerStore.h"
#include "Store/Sessions/StoreParts.h"
#include "Store/Settings/UserDefaults.h"
#include "Store/Shell/WindowState.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QTemporaryDir>
#include <QTimer>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

extern char** environ;

using namespace deruzev;

namespace {

using Stopwatch = std::chrono::steady_clock;

constexpr int applicationCount = 40;
constexpr int companyCount = 60;
constexpr std::uint32_t firstNetwork = 0x2D000000; // 45.0.0.0: one /24 per company

double millisecondsSince(Stopwatch::time_point start) {
    return std::chrono::duration<double, std::milli>(Stopwatch::now() - start).count();
}

// An owner table naming each company's /24.
duruzivoza::NetworkOwners owners() {
    std::string bytes = "SNO2";
    auto little = [&bytes](std::uint64_t value, int count) {
        for (int index = 0; index < count; ++index) {
            bytes.push_back(static_cast<char>(value >> (8 * index) & 0xFF));
        }
    };
    little(companyCount + 1, 4);
    little(0, 4);
    little(companyCount, 4);
    for (int company = 0; company < companyCount; ++company) {
        little(firstNetwork + static_cast<std::uint32_t>(company) * 256, 4);
        little(static_cast<std::uint64_t>(company), 4);
    }
    little(firstNetwork + companyCount * 256, 4);
    little(duruzivoza::NetworkOwners::noOwner, 4);
    for (int company = 0; company < companyCount; ++company) {
        const std::string name = "COMPANY-" + std::to_string(company) + " Company " + std::to_string(company);
        little(static_cast<std::uint64_t>(64500 + company), 4);
        little(name.size(), 2);
        bytes += name;
    }
    return duruzivoza::NetworkOwners::fromInflated(bytes);
}

std::string addressOf(int company) { return "45.0." + std::to_string(company) + ".1"; }

// Counters that grow at rates varying over time: each application talks to
// three companies.
class MadeUpTraffic {
public:
    std::vector<duruzivoza::ProcessTraffic> next(double seconds) {
        std::vector<duruzivoza::ProcessTraffic> sample;
        for (int application = 0; application < applicationCount; ++application) {
            duruzivoza::ProcessTraffic process;
            process.pid = 1000 + application;
            process.shortName = "app-" + std::to_string(application);
            for (int link = 0; link < 3; ++link) {
                const int company = (application * 7 + link * 13) % companyCount;
                auto& counters = counters_[{application, link}];
                const double rate =
                    2000.0 * (1 + application % 5) * (1.2 + std::sin(seconds / 7.0 + application + link * 2.0));
                counters.first += static_cast<std::int64_t>(rate * (seconds - last_));
                counters.second += static_cast<std::int64_t>(rate * 0.2 * (seconds - last_));
                duruzivoza::TrafficFlow flow;
                flow.localPort = static_cast<std::uint16_t>(40000 + application * 3 + link);
                flow.remoteAddress = addressOf(company);
                flow.remotePort = 443;
                flow.bytesIn = counters.first;
                flow.bytesOut = counters.second;
                process.bytesIn += flow.bytesIn;
                process.bytesOut += flow.bytesOut;
                process.flows.push_back(std::move(flow));
            }
            sample.push_back(std::move(process));
        }
        last_ = seconds;
        return sample;
    }

private:
    std::map<std::pair<int, int>, std::pair<std::int64_t, std::int64_t>> counters_;
    double last_ = 0;
};

// Delivers samples at the reader's cadence from the main thread, timing the
// fold of each.
class BenchSource final : public TrafficSource {
public:
    BenchSource(SampleHandler onSample, std::vector<double>& foldMs)
        : onSample_(std::move(onSample)), foldMs_(foldMs) {}

    void start() override {
        started_ = Stopwatch::now();
        deliver();
        timer_.setSingleShot(true);
        QObject::connect(&timer_, &QTimer::timeout, [this] { deliver(); });
        timer_.start(1000);
    }
    void stop() override { timer_.stop(); }

private:
    void deliver() {
        const double seconds = std::chrono::duration<double>(Stopwatch::now() - started_).count();
        auto sample = traffic_.next(seconds);
        const auto start = Stopwatch::now();
        onSample_(std::move(sample), std::chrono::system_clock::now());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
        foldMs_.push_back(millisecondsSince(start));
        timer_.start(5000);
    }

    SampleHandler onSample_;
    std::vector<double>& foldMs_;
    MadeUpTraffic traffic_;
    QTimer timer_;
    Stopwatch::time_point started_;
};

double mean(const std::vector<double>& values) {
    double sum = 0;
    for (double value : values) {
        sum += value;
    }
    return values.empty() ? 0 : sum / static_cast<double>(values.size());
}

int measure(double seconds) {
    QTemporaryDir folder;
    if (!folder.isValid()) {
        std::fprintf(stderr, "NetworkTabBench: no temporary folder\n");
        return 1;
    }
    const std::filesystem::path root(folder.path().toStdString());
    CleanerStore store{[&] {
        CleanerStore::Parts parts;
        parts.homeDirectory = root / "home";
        parts.listedVolumes = [] { return std::vector<std::filesystem::path>{}; };
        parts.volumeReadings = [] { return std::vector<duruzivoza::VolumeReading>{}; };
        return parts;
    }()};
    UserDefaults defaults(root / "settings");
    WindowState windowState(defaults);

    std::vector<double> foldMs;
    const auto table = owners();
    NetworkModel model(
        [&foldMs](TrafficSource::SampleHandler onSample, TrafficSource::FailureHandler) {
            return std::make_shared<BenchSource>(std::move(onSample), foldMs);
        },
        [](std::int32_t pid) { return "/usr/bin/app-" + std::to_string(pid - 1000); },
        [table] { return std::optional<duruzivoza::NetworkOwners>(table); });
    NetworkTabView tab(store, windowState, model, ActivityClock(Timers::live()), Timers::live());
    tab.resize(1200, 800);
    tab.show();

    // Settle: the owner table, the first two samples and the bands growing in.
    bench::runEventLoop(3);
    auto* bands = tab.diagram()->bands();
    const int framesBefore = bands->framesTicked();
    const std::size_t foldsBefore = foldMs.size();
    const double before = bench::processorSeconds();
    const double elapsed = bench::runEventLoop(seconds);
    const double used = bench::processorSeconds() - before;
    const int frames = bands->framesTicked() - framesBefore;

    // The layout and frame built from the model as it now stands.
    std::vector<double> layoutMs;
    for (int round = 0; round < 20; ++round) {
        const auto start = Stopwatch::now();
        const NetworkFlowLayout layout(model.applications());
        const NetworkFlowFrame frame(layout);
        layoutMs.push_back(millisecondsSince(start));
    }

    const double ratio = tab.devicePixelRatioF();
    const std::vector<double> measuredFolds(foldMs.begin() + static_cast<std::ptrdiff_t>(foldsBefore), foldMs.end());
    const double cpuPercent = 100.0 * used / elapsed;
    const double target = ratio > 1.5 ? 10.0 : 5.0;
    std::printf("dpr=%.0f applications=%zu samples=%zu cpu_percent=%.2f cpu_ms_per_frame=%.3f fps=%.1f fold_ms=%.3f "
                "layout_ms=%.3f target_cpu_percent=%.0f met=%s\n",
                ratio, model.applications().size(), measuredFolds.size(), cpuPercent,
                frames > 0 ? used * 1000.0 / frames : 0.0, frames / elapsed,
                mean(measuredFolds.empty() ? foldMs : measuredFolds), mean(layoutMs), target,
                cpuPercent <= target ? "yes" : "no");
    return 0;
}

// Runs this program again with the given scale; answers its last line.
std::string runChild(const std::string& seconds, const std::string& scale) {
    int fds[2];
    if (::pipe(fds) != 0) {
        return {};
    }
    std::vector<std::string> environment;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        environment.emplace_back(*entry);
    }
    environment.push_back("QT_QPA_PLATFORM=offscreen");
    environment.push_back("QT_SCALE_FACTOR=" + scale);
    environment.push_back("DERUZEV_NETWORK_BENCH_CHILD=1");
    std::vector<char*> env;
    for (auto& entry : environment) {
        env.push_back(entry.data());
    }
    env.push_back(nullptr);
    std::string self = "/proc/self/exe";
    std::string argument = seconds;
    char* args[] = {self.data(), argument.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    pid_t pid = -1;
    const int error = posix_spawn(&pid, self.c_str(), &actions, nullptr, args, env.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    std::string output;
    char buffer[4096];
    ssize_t got;
    while (error == 0 && (got = ::read(fds[0], buffer, sizeof buffer)) > 0) {
        output.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(fds[0]);
    if (error != 0) {
        return {};
    }
    ::waitpid(pid, nullptr, 0);
    while (!output.empty() && output.back() == '\n') {
        output.pop_back();
    }
    const auto lastBreak = output.rfind('\n');
    return lastBreak == std::string::npos ? output : output.substr(lastBreak + 1);
}

// "key=value key=value" with every key suffixed.
std::string suffixed(const std::string& line, const std::string& suffix) {
    std::string result;
    std::size_t at = 0;
    while (at < line.size()) {
        const auto end = line.find(' ', at);
        const auto part = line.substr(at, end == std::string::npos ? std::string::npos : end - at);
        const auto equals = part.find('=');
        if (equals != std::string::npos && part.rfind("dpr=", 0) != 0) {
            result += (result.empty() ? "" : " ") + part.substr(0, equals) + "_" + suffix + part.substr(equals);
        }
        if (end == std::string::npos) {
            break;
        }
        at = end + 1;
    }
    return result;
}

} // namespace

int main(int argc, char** argv) {
    const std::string seconds = argc > 1 ? argv[1] : "15";
    if (std::getenv("DERUZEV_NETWORK_BENCH_CHILD") != nullptr) {
        QApplication application(argc, argv);
        // As the application does at start: colours then follow the scheme read
        // once, not the palette asked again at every use.
        ControlPalette::follow();
        return measure(std::max(1.0, std::atof(seconds.c_str())));
    }
    const auto one = runChild(seconds, "1");
    const auto two = runChild(seconds, "2");
    if (one.empty() || two.empty()) {
        std::fprintf(stderr, "NetworkTabBench: a run did not report\n");
        return 1;
    }
    std::printf("%s\n%s\n", one.c_str(), two.c_str());
    std::printf("%s %s\n", suffixed(one, "dpr1").c_str(), suffixed(two, "dpr2").c_str());
    return 0;
}
