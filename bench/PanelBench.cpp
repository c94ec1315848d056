// The menu-bar panel's cost on a private X server: the whole panel (ring,
// alerts, live gauges over the machine's real readings, the clean action,
// memory holders) shown and idle, shown while a scan is held open, and then
// hidden. Each phase runs the event loop for a while and measures this
// process's processor time over it; the hidden phase also counts the gauge
// samples taken while nothing shows them. While the scan is held the
// overview's sections (disk shelf, reclaim card with its orbiting ring, module
// cards, findings) are also shown on their own in a plain column
// (overview_scanning_cpu_percent).
//
// A frame costs something before anything is drawn in it: the timer, the
// widget's repaint, and handing the square to the display server, which
// through shared memory means one round trip per frame. So the program also
// measures that floor in the same run: a bare window whose only child is a
// square of the ring's size, repainted with one fill at the ring's cadence
// (frame_floor_cpu_percent). Targets: idle at most 2 % of one core; while a
// ring orbits, at most 1.5 times the floor (the ring's drawing and
// everything around it add at most half of what a bare frame costs); no
// sample while hidden. The last line holds the figures, the frame rates, the
// targets and whether they are met.
//
// The program starts its own Xvfb and runs itself again on it; an argument
// gives the seconds per phase (default 10).
#include "EventLoopRun.h"
#include "Interface/Design/ControlPalette.h"
#include "Interface/Overview/DiskShelf.h"
#include "Interface/Overview/FindingsTable.h"
#include "Interface/Overview/ModuleCards.h"
#include "Interface/Overview/ReclaimCard.h"
#include "Interface/Panel/MenuAlertsCard.h"
#include "Interface/Panel/MenuContentView.h"
#include "Interface/Panel/MenuMemorySection.h"
#include "Interface/Readings/MenuGaugeStrip.h"
#include "Interface/Readings/RingReading.h"
#include "Live/Live.h"
#include "Model/Availability.h"
#include "Model/ScanResult.h"
#include "Services/LiveReadings/LiveReadingSampler.h"
#include "Store/Overview/LiveGaugeClock.h"
#include "Store/Overview/PanelHolders.h"
#include "Store/Sessions/CleanerStore.h"
#include "Store/Sessions/ScanSession.h"
#include "Store/Sessions/StoreParts.h"
#include "Store/Settings/Preferences.h"
#include "Store/Settings/UserDefaults.h"
#include "Store/Shell/AppUpdater.h"
#include "Store/Shell/WindowState.h"
#include "Store/Threads/Timers.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QTemporaryDir>
#include <QTimer>
#include <QVBoxLayout>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

extern char** environ;

using namespace deruzev;

namespace {

// A cleaner whose scan stays open until the bench lets it go (or stops it).
class HeldCleaner final : public duruzivoza::Cleaner {
public:
    std::string id() const override { return "cache"; }
    std::string title() const override { return "Caches"; }
    duruzivoza::ResourceDimension dimension() const override { return duruzivoza::ResourceDimension::disk; }
    duruzivoza::Availability probe(std::stop_token) const override { return duruzivoza::Availability::available(); }
    duruzivoza::ScanResult scan(std::stop_token stop, const duruzivoza::ScanProgressHandler&) const override {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, stop, [this] { return released_; });
        return {};
    }
    void release() const {
        {
            std::lock_guard lock(mutex_);
            released_ = true;
        }
        changed_.notify_all();
    }

private:
    mutable std::mutex mutex_;
    mutable std::condition_variable_any changed_;
    mutable bool released_ = false;
};

// Counts the paints a widget receives.
class PaintCounter final : public QObject {
public:
    int count = 0;
    bool eventFilter(QObject*, QEvent* event) override {
        count += event->type() == QEvent::Paint ? 1 : 0;
        return false;
    }
};

// A square that repaints itself with one fill at a ring's cadence: a frame
// after RingReading::frameInterval, scheduled before the repaint is asked
// for, as the ring does.
class FloorSquare final : public QWidget {
public:
    explicit FloorSquare(QWidget* parent) : QWidget(parent) {}
    ~FloorSquare() override { stop(); }
    int frames = 0;
    void start() { tick(); }
    void stop() {
        Timers::live().cancel(frame_);
        frame_ = 0;
    }

protected:
    void paintEvent(QPaintEvent* event) override {
        ++frames;
        QPainter painter(this);
        painter.fillRect(event->rect(), QColor::fromHsv(frames % 360, 90, 200));
    }

private:
    void tick() {
        frame_ = Timers::live().after(RingReading::frameInterval, [this] {
            frame_ = 0;
            tick();
        });
        update();
    }
    Timers::Handle frame_ = 0;
};

// Runs the event loop for `seconds`; answers the processor share of one
// core over the time that really went by.
double cpuPercentOver(double seconds) {
    const double before = bench::processorSeconds();
    const double elapsed = bench::runEventLoop(seconds);
    return 100.0 * (bench::processorSeconds() - before) / elapsed;
}

int measure(double seconds) {
    QTemporaryDir folder;
    if (!folder.isValid()) {
        std::fprintf(stderr, "PanelBench: no temporary folder\n");
        return 1;
    }
    const std::filesystem::path root(folder.path().toStdString());
    std::filesystem::create_directories(root / "home");
    std::filesystem::create_directories(root / "settings");
    auto held = std::make_shared<HeldCleaner>();
    CleanerStore store{[&] {
        CleanerStore::Parts parts;
        parts.makeCleaners = [held] { return CleanerStore::CleanerList{held}; };
        parts.homeDirectory = root / "home";
        return parts;
    }()};
    UserDefaults defaults(root / "settings");
    Preferences preferences(defaults);
    WindowState windowState(defaults);
    AppUpdater updater;
    LiveGaugeClock gauges(std::make_unique<duruzivoza::LiveReadingSampler>(duruzivoza::Live::readingProbe()),
                          Timers::live());
    int samples = 0;
    QObject::connect(&gauges, &LiveGaugeClock::readingsChanged, [&samples] { ++samples; });

    MenuContentView::Parts parts;
    parts.store = &store;
    parts.windowState = &windowState;
    parts.preferences = &preferences;
    parts.gauges = &gauges;
    parts.updater = &updater;
    parts.openMainWindow = [] {};
    parts.sections.alerts = [&](QWidget* parent, PanelHolders& holders) -> QWidget* {
        return new MenuAlertsCard(store, gauges, holders, windowState, updater, {}, parent);
    };
    parts.sections.strip = [&](QWidget* parent, PanelHolders&) -> QWidget* {
        return new MenuGaugeStrip(
            gauges, windowState, 2,
            {MenuGauge::Kind::processor, MenuGauge::Kind::memory, MenuGauge::Kind::disk, MenuGauge::Kind::network}, {},
            Timers::live(), parent);
    };
    parts.sections.memory = [&](QWidget* parent, PanelHolders& holders) -> QWidget* {
        return new MenuMemorySection(store, gauges, holders, Timers::live(), std::nullopt, parent);
    };
    MenuContentView panel(std::move(parts), Timers::live());
    panel.setWindowFlags(Qt::Tool | Qt::FramelessWindowHint);
    panel.resize(MenuContentView::panelWidth, std::max(1, panel.contentHeight()));
    panel.show();

    // Settle: the first paint and the gauges' first samples.
    cpuPercentOver(2);
    const double idle = cpuPercentOver(seconds);

    // While the scan is held, three views take turns, so that a slow spell of
    // the machine weighs on all three alike: the panel, the overview's
    // sections in a plain column (the reclaim card's 220-point ring orbits),
    // and the bare frame of the ring's size at the ring's cadence.
    store.scan().startRefresh();
    panel.hide();
    QWidget overview;
    auto* column = new QVBoxLayout(&overview);
    column->addWidget(new DiskShelf(store, Timers::live()));
    column->addWidget(new ReclaimCard(store, &preferences, windowState, Timers::live()));
    column->addWidget(new ModuleCards(store, windowState, Timers::live()));
    column->addWidget(new FindingsTable(store, windowState, Timers::live()));
    overview.resize(1000, 900);
    auto* ring = overview.findChild<RingReading*>();
    PaintCounter ringPaints;
    if (ring != nullptr) {
        ring->installEventFilter(&ringPaints);
    }
    PaintCounter panelRingPaints;
    if (auto* panelRing = panel.findChild<RingReading*>(); panelRing != nullptr) {
        panelRing->installEventFilter(&panelRingPaints);
    }
    QWidget bare;
    bare.resize(1000, 900);
    auto* square = new FloorSquare(&bare);
    square->setGeometry(QRect(QPoint(100, 100), ring != nullptr ? ring->size() : QSize(220, 220)));

    constexpr int rounds = 5;
    const double slice = seconds / rounds;
    double scanning = 0;
    double overviewScanning = 0;
    double floor = 0;
    int panelRingFrames = 0;
    int ringFrames = 0;
    int floorFrames = 0;
    // Shows `view`, lets it settle, and adds its share over one slice to
    // `share` and the frames `counted` over it to `frames`.
    const auto turn = [slice](QWidget& view, double& share, const int& counted, int& frames) {
        view.show();
        cpuPercentOver(0.5);
        const int before = counted;
        share += cpuPercentOver(slice) / rounds;
        frames += counted - before;
        view.hide();
    };
    for (int round = 0; round < rounds; ++round) {
        turn(panel, scanning, panelRingPaints.count, panelRingFrames);
        turn(overview, overviewScanning, ringPaints.count, ringFrames);
        square->start();
        turn(bare, floor, square->frames, floorFrames);
        square->stop();
    }
    const double panelRingFps = panelRingFrames / seconds;
    const double ringFps = ringFrames / seconds;
    const double floorFps = floorFrames / seconds;
    panel.show();
    cpuPercentOver(1);

    held->release();
    cpuPercentOver(1);

    panel.hide();
    cpuPercentOver(1);
    const int samplesBefore = samples;
    const double hidden = cpuPercentOver(seconds);
    const int hiddenSamples = samples - samplesBefore;

    constexpr double targetIdle = 2.0;
    constexpr double targetOverFloor = 1.5;
    const double scanningOverFloor = floor > 0 ? scanning / floor : 0;
    const double overviewOverFloor = floor > 0 ? overviewScanning / floor : 0;
    const bool met = idle <= targetIdle && floor > 0 && scanningOverFloor <= targetOverFloor &&
                     overviewOverFloor <= targetOverFloor && hiddenSamples == 0;
    std::printf("idle_cpu_percent=%.2f scanning_cpu_percent=%.2f panel_ring_fps=%.1f hidden_cpu_percent=%.2f "
                "hidden_samples=%d overview_scanning_cpu_percent=%.2f ring_fps=%.1f frame_floor_cpu_percent=%.2f "
                "floor_fps=%.1f "
                "scanning_over_floor=%.2f overview_scanning_over_floor=%.2f target_idle_cpu_percent=%.1f "
                "target_over_floor=%.1f target_hidden_samples=0 met=%s\n",
                idle, scanning, panelRingFps, hidden, hiddenSamples, overviewScanning, ringFps, floor, floorFps,
                scanningOverFloor, overviewOverFloor, targetIdle, targetOverFloor, met ? "yes" : "no");
    return 0;
}

pid_t spawnWith(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnvironment,
                int displayFD = -1) {
    std::vector<std::string> environment;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        environment.emplace_back(*entry);
    }
    environment.insert(environment.end(), extraEnvironment.begin(), extraEnvironment.end());
    std::vector<char*> args, env;
    for (const auto& a : argv) {
        args.push_back(const_cast<char*>(a.c_str()));
    }
    args.push_back(nullptr);
    for (const auto& e : environment) {
        env.push_back(const_cast<char*>(e.c_str()));
    }
    env.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (displayFD >= 0) {
        posix_spawn_file_actions_adddup2(&actions, displayFD, 5);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    }
    pid_t pid = -1;
    const int error = posix_spawn(&pid, argv[0].c_str(), &actions, nullptr, args.data(), env.data());
    posix_spawn_file_actions_destroy(&actions);
    return error == 0 ? pid : -1;
}

// Starts Xvfb on a free display and runs this program on it.
int underOwnServer(const char* self, const std::string& seconds) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        return 1;
    }
    const pid_t server =
        spawnWith({"/usr/bin/Xvfb", "-displayfd", "5", "-nolisten", "tcp", "-noreset", "-screen", "0", "1920x1080x24"},
                  {}, fds[1]);
    ::close(fds[1]);
    std::string number;
    for (int waited = 0; waited < 300; ++waited) {
        pollfd wait{fds[0], POLLIN, 0};
        if (::poll(&wait, 1, 100) == 1) {
            char c;
            if (::read(fds[0], &c, 1) != 1 || c == '\n') {
                break;
            }
            number += c;
        }
    }
    ::close(fds[0]);
    if (server < 0 || number.empty()) {
        std::fprintf(stderr, "PanelBench: Xvfb did not start (scripts/bootstrap --tests installs it)\n");
        if (server > 0) {
            ::kill(server, SIGTERM);
            ::waitpid(server, nullptr, 0);
        }
        return 1;
    }
    const pid_t bench =
        spawnWith({self, seconds}, {"DISPLAY=:" + number, "QT_QPA_PLATFORM=xcb", "DERUZEV_PANEL_BENCH_CHILD=1"});
    int status = 1;
    if (bench > 0) {
        ::waitpid(bench, &status, 0);
    }
    ::kill(server, SIGTERM);
    ::waitpid(server, nullptr, 0);
    return bench > 0 && WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}

} // namespace

int main(int argc, char** argv) {
    const std::string seconds = argc > 1 ? argv[1] : "10";
    if (std::getenv("DERUZEV_PANEL_BENCH_CHILD") == nullptr) {
        return underOwnServer("/proc/self/exe", seconds);
    }
    QApplication application(argc, argv);
    // As the application does at start: colours then follow the scheme read
    // once, not the palette asked again at every use.
    ControlPalette::follow();
    return measure(std::max(1.0, std::atof(seconds.c_str())));
}
