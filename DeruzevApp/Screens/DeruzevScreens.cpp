// Draws everything of the interface's design built so far into PNG files, in
// the light and the dark look, for one language (right to left for Arabic):
//   DeruzevScreens <output folder> <language>
// writes <output folder>/<sheet>-<look>-<language>.png. A developer's tool: it
// runs on the offscreen platform and needs no display. Each family of screens
// (Screens/*Screens.cpp) adds its writers to the registry; this runs them in
// the drawing order below.
#include "Access/SystemSettingsPane.h"
#include "DeruzevApp.h"
#include "Interface/Design/Appearance.h"
#include "Interface/Design/BrandMark.h"
#include "Interface/Design/ControlPalette.h"
#include "Interface/Frame/FileReveal.h"
#include "Interface/Motion/MotionPreference.h"
#include "Interface/Report/ProblemReportSheet.h"
#include "Interface/Window/SceneParts.h"
#include "Live/Live.h"
#include "Platform/VolumeSource.h"
#include "Screens/ScreenRegistry.h"
#include "Screens/ScreenSheet.h"
#include "ScreensPaths.h"
#include "Services/Commands/CommandRunner.h"
#include "Store/Report/MailComposer.h"
#include "Store/Shell/LoginItem.h"
#include "Store/Threads/Timers.h"
#include "Store/Watch/WatchNotifier.h"
#include "Support/Localization.h"

#include <QApplication>
#include <QDir>
#include <QLocale>
#include <QStringList>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>

using namespace deruzev;
using namespace deruzev::screens;

namespace deruzev::screens {

Timers& screenTimers() { return Timers::live(); }

AppFactories screenFactories(std::shared_ptr<CompositionParts> parts) { return AppFactories::live(std::move(parts)); }

// As the program's: this desktop's file manager, autostart entry, problem
// report, login item, notifications and permission readers.
const SceneParts& screenScene() {
    static const SceneParts scene = [] {
        const auto autostart = AutostartLoginItem::live();
        OnboardingStep::Parts step{.timers = screenTimers()};
        step.loginItem = [autostart] {
            return std::make_unique<LoginItemController>(std::make_unique<AutostartLoginItem>(autostart));
        };
        step.notifier = [] { return std::make_unique<WatchNotifier>(); };
        step.openPane = [](duruzivoza::SystemSettingsPane pane) { (void)duruzivoza::SystemSettings::open(pane); };
        SceneParts made{.timers = screenTimers(), .onboardingStep = std::move(step)};
        made.reveal = FileReveal::live();
        made.autostart = autostart;
        made.reportParts = [] {
            return ProblemReportSheet::desktopParts(
                ProblemReportModel::Parts::live([](auto runner) { return XdgMailComposer::live(std::move(runner)); },
                                                duruzivoza::CommandRunner::live()),
                duruzivoza::VolumeSource::live());
        };
        made.onboardingReaders = CompositionSteps::onboardingReaders();
        made.accessFileSystem = duruzivoza::AccessFileSystem::live();
        made.ownApplication = InstalledApplicationIndex::OwnApplication::live();
        made.readDocker = CompositionSteps::dockerMemoryReader();
        made.relaunch = [](std::function<void()> quit) {
            return AppRelauncher::live({}, std::move(quit), duruzivoza::Live::processList());
        };
        return made;
    }();
    return scene;
}

} // namespace deruzev::screens

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: DeruzevScreens <output folder> <language>\n");
        return 2;
    }
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    const QString language = QString::fromLocal8Bit(argv[2]);
    duruzivoza::Localization::setPreferredLanguage(language.toStdString());
    QApplication application(argc, argv);
    QLocale::setDefault(QLocale(language));
    // A right-to-left language mirrors every screen, as the application does.
    application.setLayoutDirection(DeruzevApp::interfaceDirection());
    const QDir output(QString::fromLocal8Bit(argv[1]));
    if (!output.mkpath(QStringLiteral("."))) {
        std::fprintf(stderr, "DeruzevScreens: could not make %s\n", argv[1]);
        return 1;
    }
    const BrandImages images(std::filesystem::path(DERUZEV_APP_BUNDLE_SOURCE));
    // Every screen is drawn at rest; the motion sheet holds its frames itself.
    MotionPreference::shared().force(true);
    FrameModel frame;
    ControlPalette::follow();

    ScreenRegistry registry;
    addDesignScreens(registry);
    addFrameScreens(registry);
    addCleanupScreens(registry);
    addDiskMapScreens(registry);
    addSettingsScreens(registry);
    addStartupAndSecurityScreens(registry);
    addMemoryScreens(registry);
    addHistoryScreens(registry);
    addOverviewScreens(registry);
    addNetworkScreens(registry);
    addOnboardingScreens(registry);
    addApplicationsScreens(registry);

    // Screens are drawn in this order: some of them catch what an earlier one
    // left behind (a font or an image first loaded, a motion settled), so the
    // same order keeps drawing the same pictures.
    const QStringList drawingOrder{
        QStringLiteral("tokens"),
        QStringLiteral("components"),
        QStringLiteral("marks"),
        QStringLiteral("symbols"),
        QStringLiteral("confirming"),
        QStringLiteral("frame-screens"),
        QStringLiteral("frame-pieces"),
        QStringLiteral("cleanup-run"),
        QStringLiteral("groups"),
        QStringLiteral("updates"),
        QStringLiteral("motion"),
        QStringLiteral("window"),
        QStringLiteral("smallest"),
        QStringLiteral("cleanup-review"),
        QStringLiteral("cleanup"),
        QStringLiteral("disk-map"),
        QStringLiteral("settings"),
        QStringLiteral("report"),
        QStringLiteral("finding-and-startup-rows"),
        QStringLiteral("linux-startup"),
        QStringLiteral("panel"),
        QStringLiteral("panel-sections"),
        QStringLiteral("memory"),
        QStringLiteral("security-and-maintenance"),
        QStringLiteral("history"),
        QStringLiteral("overview"),
        QStringLiteral("network-flow"),
        QStringLiteral("network"),
        QStringLiteral("network-rtl"),
        QStringLiteral("access"),
        QStringLiteral("onboarding"),
        QStringLiteral("picker"),
        QStringLiteral("uninstall-details"),
        QStringLiteral("applications-tab"),
        QStringLiteral("status-grid"),
        QStringLiteral("overview-tab"),
    };
    bool ok = true;
    for (const auto scheme : {Scheme::light, Scheme::dark}) {
        Appearance::shared().force(scheme);
        const QString look = scheme == Scheme::dark ? QStringLiteral("dark") : QStringLiteral("light");
        ok = registry.writeAll({output, look, language, images, frame}, drawingOrder) && ok;
    }
    return ok ? 0 : 1;
}
