// The screens of the network tab: the flow bands and the diagram on a frozen
// clock, the selection panel and the tab itself over fed traffic, both ways
// round.
#include "Interface/Frame/PageColumn.h"
#include "Interface/Frame/SideDetailLayout.h"
#include "Interface/Network/NetworkDetailList.h"
#include "Interface/Network/NetworkFlowBandsView.h"
#include "Interface/Network/NetworkFlowDiagram.h"
#include "Interface/Network/NetworkSelectionDetail.h"
#include "Interface/Network/NetworkTabView.h"
#include "Screens/ScreenRegistry.h"
#include "Screens/ScreenSheet.h"
#include "Screens/ScreenTraffic.h"
#include "Store/Network/NetworkFlowLayout.h"
#include "Store/Network/NetworkModel.h"
#include "Store/Sessions/CleanerStore.h"
#include "Store/Settings/UserDefaults.h"
#include "Store/Shell/WindowState.h"
#include "Store/Threads/Timers.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <cmath>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

using namespace deruzev;
using namespace deruzev::screens;

namespace {

// The flow bands on a frozen clock: eight applications (an AI tool among
// them, the last two gathered) and nine companies; then one application
// selected, the detail panel open, and right to left.
namespace networkFlowScreens {

// A clock that never moves: movements stay where they start, no timer runs.
class FrozenTimers final : public Timers {
public:
    Clock::time_point now() const override { return Clock::time_point(std::chrono::hours(1000)); }
    Handle after(std::chrono::milliseconds, std::function<void()>) override { return ++last_; }
    void cancel(Handle) override {}

private:
    Handle last_ = 0;
};

std::vector<NetworkModel::Application> flowApplications() {
    const std::vector<std::pair<const char*, std::vector<std::pair<const char*, std::int64_t>>>> table{
        {"Web Browser", {{"Northwind Cloud", 48'000'000}, {"Contoso Media", 21'000'000}, {"Fabrikam CDN", 9'000'000}}},
        {"code-agent", {{"Model Works", 26'000'000}, {"Northwind Cloud", 3'000'000}}},
        {"git", {{"Source Hub", 12'000'000}}},
        {"Mail", {{"Tailspin Mail", 6'000'000}, {"Northwind Cloud", 800'000}}},
        {"ssh", {{"Adatum Hosting", 2'400'000}}},
        {"Music Player", {{"Contoso Media", 1'900'000}, {"Litware Ads", 120'000}}},
        {"updater", {{"Wingtip Mirrors", 900'000}}},
        {"chat", {{"Relecloud", 400'000}, {"Fabrikam CDN", 60'000}}},
    };
    std::vector<NetworkModel::Application> applications;
    double rate = 2'000'000;
    for (const auto& [name, destinations] : table) {
        NetworkModel::Application application;
        application.id = std::string("name:") + name;
        application.name = name;
        if (std::string(name) == "code-agent") {
            application.aiTool = "code-agent";
        }
        for (const auto& [company, bytes] : destinations) {
            NetworkModel::Destination destination;
            destination.id = company;
            destination.bytesIn = bytes * 3 / 4;
            destination.bytesOut = bytes / 4;
            destination.rateIn = rate;
            destination.rateOut = rate / 10;
            application.bytesIn += destination.bytesIn;
            application.bytesOut += destination.bytesOut;
            application.destinations.push_back(destination);
            rate /= 4;
        }
        applications.push_back(std::move(application));
    }
    return applications;
}

bool writeNetworkFlowScreens(const QDir& output, const QString& look, const QString& language) {
    static FrozenTimers timers;
    const auto applications = flowApplications();
    const NetworkFlowLayout layout(applications);
    const NetworkFlowFrame frame(layout);
    constexpr int width = 860;
    std::set<std::string> lit;
    for (const auto& band : frame.bands) {
        if (band.key.rfind("name:Web Browser|", 0) == 0) {
            lit.insert(band.key);
        }
    }
    // A first width of 0, then the real one: shaped at once (the clock is
    // frozen, so nothing may need to grow, fade or squeeze).
    const auto bands = [&](std::optional<std::set<std::string>> litKeys, double chartWidth,
                           Qt::LayoutDirection direction) {
        auto* view = new NetworkFlowBandsView(timers);
        view->setLayoutDirection(direction);
        view->setFixedSize(width, static_cast<int>(std::ceil(layout.height)));
        view->apply(NetworkFlowBands{frame, layout.arrangement(), litKeys, 0, 0});
        view->apply(NetworkFlowBands{frame, layout.arrangement(), litKeys, static_cast<double>(width), chartWidth});
        return view;
    };
    const double withPanel = width - 296 - 12;
    auto* page = sheet(width + 48, {caption("NetworkFlowBands"), bands(std::nullopt, width, Qt::LeftToRight),
                                    caption("NetworkFlowBands / selected application, panel open"),
                                    bands(lit, withPanel, Qt::LeftToRight), caption("NetworkFlowBands / right to left"),
                                    bands(lit, width, Qt::RightToLeft)});
    bool ok = write(page, output.filePath(QStringLiteral("network-bands-%1-%2.png").arg(look, language)));
    // The diagram: an application selected with the panel open (a frozen
    // clock: the panel is shown as it is on arrival), then right to left with
    // a company selected, and the overview card's form.
    const auto diagram = [&](NetworkFlowDiagram::Mode mode, Qt::LayoutDirection direction,
                             std::optional<NetworkSelection> selection) {
        auto* view = new NetworkFlowDiagram(mode, timers);
        view->setLayoutDirection(direction);
        view->setApplications(applications);
        view->setSelection(std::move(selection));
        view->setFixedWidth(1000);
        return view;
    };
    auto* diagrams = sheet(1000 + 48, {caption("NetworkFlowDiagram / application selected"),
                                       diagram(NetworkFlowDiagram::Mode::interactive, Qt::LeftToRight,
                                               NetworkSelection::ofApplication("name:code-agent")),
                                       caption("NetworkFlowDiagram / right to left, company selected"),
                                       diagram(NetworkFlowDiagram::Mode::interactive, Qt::RightToLeft,
                                               NetworkSelection::ofCompany("Northwind Cloud")),
                                       caption("NetworkFlowDiagram / overview"),
                                       diagram(NetworkFlowDiagram::Mode::overview, Qt::LeftToRight, std::nullopt)});
    ok = write(diagrams, output.filePath(QStringLiteral("network-diagram-%1-%2.png").arg(look, language))) && ok;
    return ok;
}

} // namespace networkFlowScreens

// The network screen: the selection panel for an application (one accordion
// open), a flow and the gathered companies, over fixed traffic.
namespace networkScreens {

NetworkModel::Destination networkDestination(std::string id, std::int64_t in, std::int64_t out, int connections,
                                             std::vector<std::pair<std::string, std::uint16_t>> endpoints) {
    NetworkModel::Destination made;
    made.id = std::move(id);
    made.bytesIn = in;
    made.bytesOut = out;
    made.rateIn = static_cast<double>(in) / 600;
    made.rateOut = static_cast<double>(out) / 600;
    made.connections = connections;
    for (auto& [address, port] : endpoints) {
        NetworkModel::Endpoint endpoint;
        endpoint.address = address;
        endpoint.port = port;
        endpoint.bytesIn = in / static_cast<std::int64_t>(endpoints.size());
        endpoint.bytesOut = out / static_cast<std::int64_t>(endpoints.size());
        endpoint.connections = port == 443 ? 1 : 2;
        made.endpoints.push_back(std::move(endpoint));
    }
    return made;
}

std::vector<NetworkModel::Application> networkApplications() {
    std::vector<NetworkModel::Application> applications;
    const auto add = [&](std::string name, std::optional<std::string> aiTool, bool isSystem,
                         std::vector<NetworkModel::Destination> destinations) {
        NetworkModel::Application application;
        application.id = isSystem ? "system" : "name:" + name;
        application.name = std::move(name);
        application.aiTool = std::move(aiTool);
        application.isSystem = isSystem;
        for (const auto& destination : destinations) {
            application.bytesIn += destination.bytesIn;
            application.bytesOut += destination.bytesOut;
            application.rateIn += destination.rateIn;
            application.rateOut += destination.rateOut;
        }
        application.destinations = std::move(destinations);
        applications.push_back(std::move(application));
    };
    add("firefox", std::nullopt, false,
        {networkDestination("Cloudflare", 480'000'000, 12'000'000, 14,
                            {{"104.16.132.229", 443}, {"2606:4700:4700::1111", 443}}),
         networkDestination("Google", 220'000'000, 9'000'000, 6, {{"142.250.185.78", 443}}),
         networkDestination("Fastly", 64'000'000, 1'000'000, 3, {{"151.101.1.140", 443}})});
    add("claude", std::string("claude"), false,
        {networkDestination("Anthropic", 38'000'000, 21'000'000, 2, {{"160.79.104.10", 443}}),
         networkDestination("Google", 2'000'000, 400'000, 1, {{"142.250.185.78", 443}})});
    add("ssh", std::nullopt, false,
        {networkDestination("Hetzner", 9'000'000, 3'000'000, 1, {{"2a01:4f8:c17:1234:5678:9abc:def0:1234", 22}})});
    add("System", std::nullopt, true,
        {networkDestination("Local network", 4'000'000, 2'000'000, 9, {{"192.168.1.1", 53}, {"192.168.1.20", 5353}})});
    add("node", std::string("Code Agent"), false,
        {networkDestination("Amazon", 3'000'000, 900'000, 4, {{"52.94.236.248", 443}, {"52.94.236.249", 8443}}),
         networkDestination("GitHub", 1'200'000, 500'000, 2, {{"140.82.112.4", 443}})});
    add("git", std::nullopt, false, {networkDestination("GitHub", 800'000, 90'000, 1, {{"140.82.112.3", 443}})});
    add("curl", std::nullopt, false, {networkDestination("Akamai", 300'000, 20'000, 1, {{"23.45.67.89", 443}})});
    add("dig", std::nullopt, false, {networkDestination("Quad9", 10'000, 5'000, 3, {{"9.9.9.9", 53}})});
    add("wget", std::nullopt, false, {networkDestination("DigitalOcean", 9'000, 1'000, 1, {{"167.99.1.2", 80}})});
    return applications;
}

// Forty samples of a few programs over the shipped owner table, at a frozen
// clock of one sample per second: the waiting tab, the full tab filtered by
// a company, and the tab after the reader failed. Right to left, the names
// carry "rtl-".
bool writeNetworkTabs(const QDir& output, const QString& look, const QString& language, Qt::LayoutDirection direction) {
    const QString prefix = direction == Qt::RightToLeft ? QStringLiteral("rtl-") : QString();
    QTemporaryDir folder;
    if (!folder.isValid()) {
        return false;
    }
    CleanerStore::Parts storeParts;
    storeParts.makeCleaners = [] { return CleanerStore::CleanerList{}; };
    storeParts.homeDirectory = "/home/user";
    CleanerStore store(std::move(storeParts));
    UserDefaults defaults(std::filesystem::path(folder.path().toStdString()) / "settings");
    WindowState windowState(defaults);
    std::shared_ptr<ScreenTrafficSource> source;
    const auto model = fedNetworkModel(source, {{11, "/usr/lib/firefox/firefox"},
                                                {12, "/usr/bin/ssh"},
                                                {13, "/usr/sbin/NetworkManager"},
                                                {14, "/usr/bin/git"},
                                                {15, "/usr/bin/curl"}});
    bool ok = true;
    auto* tab = new NetworkTabView(store, windowState, *model, ActivityClock(screenTimers()), screenTimers());
    tab->setLayoutDirection(direction);
    tab->resize(1000, 1100);
    tab->show();
    waitFor([&] { return source != nullptr; });
    const auto shot = [&](const QString& name) {
        // Layout requests travel up one parent per turn of the loop.
        for (int turn = 0; turn < 8; ++turn) {
            QCoreApplication::processEvents();
        }
        const bool written = tab->grab().save(
            output.filePath(QStringLiteral("network-tab-%1-%2-%3.png").arg(prefix + name, look, language)));
        ok = written && ok;
    };
    shot(QStringLiteral("waiting"));
    if (!source) {
        delete tab;
        return false;
    }
    for (int second = 0; second < 40; ++second) {
        const std::int64_t t = second;
        const std::int64_t wave = (second % 7) * 40'000;
        std::vector<duruzivoza::ProcessTraffic> sample{
            {11,
             "firefox",
             0,
             0,
             {screenFlow("142.250.185.78", 443, 900'000 * t + wave, 40'000 * t),
              screenFlow("104.16.132.229", 443, 500'000 * t, 20'000 * t),
              screenFlow("151.101.1.140", 443, 120'000 * t, 4'000 * t),
              screenFlow("140.82.112.4", 443, 60'000 * t, 9'000 * t)}},
            {12, "ssh", 0, 0, {screenFlow("203.0.113.40", 22, 30'000 * t, 12'000 * t + wave / 4)}},
            {13, "NetworkManager", 0, 0, {screenFlow("192.168.1.1", 53, 2'000 * t, 1'000 * t)}},
            {14, "git", 0, 0, {screenFlow("140.82.112.3", 443, 80'000 * t, 6'000 * t)}},
            {15, "curl", 0, 0, {}}};
        for (auto& process : sample) {
            for (const auto& each : process.flows) {
                process.bytesIn += each.bytesIn;
                process.bytesOut += each.bytesOut;
            }
        }
        source->onSample(sample, std::chrono::system_clock::time_point(std::chrono::seconds(1'700'000'000 + second)));
    }
    waitFor([&] { return model->inHistory().size() == NetworkModel::historyLength; });
    const auto& applications = model->applications();
    if (!applications.empty() && !applications.front().destinations.empty()) {
        tab->setSelection(NetworkSelection::ofCompany(applications.front().destinations.back().id));
        // The panel slides in, and the bands squeeze and fade, before the
        // picture is taken.
        waitFor([&] { return tab->diagram()->sideLayout()->stage() == SideDetailLayout::Stage::open; });
        const QDeadlineTimer faded(1500);
        waitFor([&] { return faded.hasExpired() && !tab->diagram()->bands()->isReshaping(); });
    }
    shot(QStringLiteral("filtered"));
    source->onFailure("Permission denied");
    waitFor([&] { return model->failure().has_value(); });
    shot(QStringLiteral("failure"));
    delete tab;
    return ok;
}

bool writeNetworkScreens(const QDir& output, const QString& look, const QString& language,
                         Qt::LayoutDirection direction) {
    const QString prefix = direction == Qt::RightToLeft ? QStringLiteral("rtl-") : QString();
    const auto applications = networkApplications();
    const NetworkFlowLayout layout(applications);
    bool ok = true;
    const auto panel = [&](const NetworkSelection& selection, const QString& name, bool openFirst) {
        auto* detail = new NetworkSelectionDetail(
            selection, applications, layout, [](const NetworkSelection&) {}, screenTimers());
        detail->setFixedSize(296, 420);
        if (openFirst) {
            detail->list()->press(detail->list()->rows().index(0, 0));
        }
        auto* page = new PageColumn;
        page->setLayoutDirection(direction);
        auto* column = new QVBoxLayout(page);
        column->setContentsMargins(16, 16, 16, 16);
        column->addWidget(detail);
        ok = write(page,
                   output.filePath(QStringLiteral("network-panel-%1-%2-%3.png").arg(prefix + name, look, language))) &&
             ok;
    };
    panel(NetworkSelection::ofApplication("name:firefox"), QStringLiteral("application"), true);
    panel(NetworkSelection::ofFlow("name:claude", "Anthropic"), QStringLiteral("flow"), false);
    panel(NetworkSelection::otherCompanies(), QStringLiteral("other-companies"), false);
    return writeNetworkTabs(output, look, language, direction) && ok;
}

} // namespace networkScreens

} // namespace

void deruzev::screens::addNetworkScreens(ScreenRegistry& registry) {
    registry.addScreens(QStringLiteral("network-flow"), [](const ScreenPass& pass) {
        return networkFlowScreens::writeNetworkFlowScreens(pass.output, pass.look, pass.language);
    });
    registry.addScreens(QStringLiteral("network"), [](const ScreenPass& pass) {
        return networkScreens::writeNetworkScreens(pass.output, pass.look, pass.language, Qt::LeftToRight);
    });
    registry.addScreens(QStringLiteral("network-rtl"), [](const ScreenPass& pass) {
        return networkScreens::writeNetworkScreens(pass.output, pass.look, pass.language, Qt::RightToLeft);
    });
}
