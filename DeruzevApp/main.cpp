// The Deruzev program: one instance per user, its windows and tray icon.
#include "Access/SystemSettingsPane.h"
#include "DeruzevApp.h"
#include "DeruzevHelperInterface/PrivilegedHelperIdentity.h"
#include "Interface/Design/Appearance.h"
#include "Interface/Design/ControlPalette.h"
#include "Interface/Design/EnterPressesButtons.h"
#include "Interface/Design/FocusRing.h"
#include "Interface/Frame/FileReveal.h"
#include "Interface/Motion/MotionPreference.h"
#include "Interface/Report/ProblemReportSheet.h"
#include "Interface/Shell/AppVersion.h"
#include "Interface/Shell/QuitSignals.h"
#include "Interface/Shell/SingleInstance.h"
#include "Interface/Window/AppScenes.h"
#include "Live/Live.h"
#include "ProblemReport/CrashHandler.h"
#include "ProblemReport/CrashReports.h"
#include "SceneComposition.h"
#include "Store/Report/MailComposer.h"
#include "Store/Shell/AutostartLoginItem.h"
#include "Store/Shell/CommandLine.h"
#include "Store/Shell/LoginItem.h"
#include "Store/Shell/MainWindowPresenter.h"
#include "Store/Shell/Relauncher.h"
#include "Store/Threads/Timers.h"
#include "Store/Watch/WatchNotifier.h"

#include <unistd.h>

#include <QApplication>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

// Qt ends the process with an abort when no display can be opened; the
// program says so in one line, with the platform's first complaint as the
// reason, and exits with 1 instead.
bool startingUp = true;
std::string firstComplaint;

void messageHandler(QtMsgType type, const QMessageLogContext&, const QString& message) {
    if (startingUp) {
        std::string text = message.toStdString();
        text = text.substr(0, text.find('\n'));
        if (firstComplaint.empty()) {
            firstComplaint = text;
        }
        if (type == QtFatalMsg) {
            std::fprintf(stderr,
                         "Deruzev: cannot open a display (%s); set DISPLAY (or WAYLAND_DISPLAY) to a running one\n",
                         firstComplaint.c_str());
            std::fflush(stderr);
            ::_exit(1);
        }
        return;
    }
    std::fprintf(stderr, "%s\n", qPrintable(message));
}

bool hasDisplay() {
    auto set = [](const char* name) {
        const char* value = std::getenv(name);
        return value != nullptr && value[0] != '\0';
    };
    return set("QT_QPA_PLATFORM") || set("DISPLAY") || set("WAYLAND_DISPLAY");
}

} // namespace

int main(int argc, char** argv) {
    // The command line is read first: help, the version and a mistyped
    // option answer without a display, a lock or a setting written.
    const std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
    const auto line = deruzev::CommandLine::parse(arguments);
    const std::string program = argc > 0 ? std::filesystem::path(argv[0]).filename().string() : std::string();
    switch (line.action) {
    case deruzev::CommandLine::Action::help:
        std::fputs(deruzev::CommandLine::usage(program).c_str(), stdout);
        return 0;
    case deruzev::CommandLine::Action::version:
        // The package's version, as the package manager shows it.
        std::printf("Deruzev %s\n", deruzev::AppVersion::current().packageVersion().value_or("?").c_str());
        return 0;
    case deruzev::CommandLine::Action::invalid:
        std::fprintf(stderr, "%s: %s\n\n%s", program.empty() ? "Deruzev" : program.c_str(), line.problem.c_str(),
                     deruzev::CommandLine::usage(program).c_str());
        return deruzev::CommandLine::usageExitCode;
    case deruzev::CommandLine::Action::run:
        break;
    }
    duruzivoza::CrashHandler::install(duruzivoza::CrashReports::directory(), "Deruzev",
                                      deruzev::AppVersion::current().shortVersionText());
    if (!hasDisplay()) {
        std::fputs("Deruzev: no display; set DISPLAY (or WAYLAND_DISPLAY) to a running one\n", stderr);
        return 1;
    }

    // A relaunch waits for the instance that started it to end, instead of
    // asking it to show its window; a marker naming a process that is gone
    // changes nothing.
    std::chrono::milliseconds lockWait(0);
    if (const auto marker = deruzev::RelaunchMarker::find(arguments);
        marker && marker->isAlive(duruzivoza::Live::processList())) {
        marker->waitForEnd(std::chrono::minutes(1), duruzivoza::Live::processList());
        lockWait = std::chrono::seconds(5);
    }

    // A second launch asks the running instance to show its window and ends;
    // one in the background leaves it as it is.
    deruzev::SingleInstance instance(deruzev::SingleInstance::standardFolder());
    switch (instance.start(lockWait, !line.inBackground)) {
    case deruzev::SingleInstance::Role::forwarded:
    case deruzev::SingleInstance::Role::alreadyRunning:
        return 0;
    case deruzev::SingleInstance::Role::failed:
        std::fprintf(stderr, "Deruzev: cannot make sure only one instance runs: %s\n", instance.failure().c_str());
        return 1;
    case deruzev::SingleInstance::Role::primary:
        break;
    }

    qInstallMessageHandler(messageHandler);
    QApplication application(argc, argv);
    startingUp = false;
    qInstallMessageHandler(nullptr);
    QApplication::setApplicationName("Deruzev");
    // The desktop entry the window belongs to (Wayland's application id; on X11
    // the window class "Deruzev" matches the entry's StartupWMClass).
    QGuiApplication::setDesktopFileName(QString::fromUtf8(deruzev::PrivilegedHelperIdentity::appIdentifier.data(),
                                                          deruzev::PrivilegedHelperIdentity::appIdentifier.size()));
    QApplication::setQuitOnLastWindowClosed(false);
    // The look follows the desktop's colour-scheme setting, standard controls included.
    deruzev::Appearance::shared().followPortal();
    // So does motion: a desktop that asks for less of it gets every change at once.
    deruzev::MotionPreference::shared().followPortal();
    deruzev::ControlPalette::follow();
    // Every control reached by the keyboard shows the design's focus ring.
    deruzev::FocusRing::install();
    // Enter presses the focused button, as Space does.
    deruzev::EnterPressesButtons::install();

    deruzev::DeruzevApp app(deruzev::AppFactories::live(std::make_shared<deruzev::CompositionParts>()));
    deruzev::AppShell shell(app, deruzev::liveSceneParts(), {});
    deruzev::QuitSignals quitSignals([&shell] { shell.requestQuit(false); });
    QObject::connect(&instance, &deruzev::SingleInstance::showRequested, &shell, [&app, &shell] {
        const bool visible = shell.mainWindow().isVisible();
        app.delegate().handleReopen(visible);
        if (visible) {
            deruzev::MainWindowPresenter::shared().show(); // brought forward
        }
    });
    instance.serve();
    // In the background (opening at login) only the tray icon and the watch start.
    shell.start(!line.inBackground);
    return QApplication::exec();
}
