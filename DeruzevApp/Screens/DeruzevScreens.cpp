// Draws everything of the interface's design built so far into PNG files, in
// the light and the dark look, for one language (right to left for Arabic):
//   DeruzevScreens <output folder> <language>
// writes <output folder>/<sheet>-<look>-<language>.png. A developer's tool: it
// runs on the offscreen platform and needs no display. Each family of screens
// (Screens/*Screens.cpp) adds its writers to the registry; this runs them.
#include "DeruzevApp.h"
#include "Interface/Design/Appearance.h"
#include "Interface/Design/BrandMark.h"
#include "Interface/Design/ControlPalette.h"
#include "Interface/Motion/MotionPreference.h"
#include "Screens/ScreenRegistry.h"
#include "Screens/ScreenSheet.h"
#include "Support/Localization.h"

#include <QApplication>
#include <QDir>
#include <QLocale>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

using namespace deruzev;
using namespace deruzev::screens;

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
    addPanelScreens(registry);
    addMemoryScreens(registry);
    addHistoryScreens(registry);
    addOverviewScreens(registry);
    addNetworkScreens(registry);
    addOnboardingScreens(registry);
    addApplicationsScreens(registry);

    bool ok = true;
    for (const auto scheme : {Scheme::light, Scheme::dark}) {
        Appearance::shared().force(scheme);
        const QString look = scheme == Scheme::dark ? QStringLiteral("dark") : QStringLiteral("light");
        ok = registry.writeAll({output, look, language, images, frame}) && ok;
    }
    return ok ? 0 : 1;
}
