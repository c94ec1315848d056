#pragma once

#include <QDir>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <map>
#include <memory>

namespace deruzev {
struct AppFactories;
class BrandImages;
struct CompositionParts;
struct SceneParts;
class Timers;
} // namespace deruzev

namespace deruzev::screens {

struct FrameModel;

// One drawing of every screen: where the files go, the look ("light",
// "dark") and the language, and what the sheets share.
struct ScreenPass {
    const QDir& output;
    const QString& look;
    const QString& language;
    const BrandImages& images;
    FrameModel& frame;
};

// The screens program's list of what it draws. Each family of screens adds
// its writers under a name; the program runs them all for each look, in the
// order it gives.
class ScreenRegistry {
public:
    using Writer = std::function<bool(const ScreenPass&)>;

    // A writer of files of its own.
    void addScreens(const QString& name, Writer writer);
    // One page written as <name>-<look>-<language>.png.
    void addSheet(const QString& name, std::function<QWidget*(const ScreenPass&)> make);

    // Runs the writers named in `order`, also after one failed; false when
    // any failed, or when `order` and the writers added differ.
    bool writeAll(const ScreenPass& pass, const QStringList& order) const;

private:
    std::map<QString, Writer> writers_;
};

// What the screens' widgets run on, chosen by the program's main file: the
// event loop's timers, and the parts the main window's screens take.
Timers& screenTimers();
const SceneParts& screenScene();
// The application's live factories over `parts` (stand-ins the screen gives).
AppFactories screenFactories(std::shared_ptr<CompositionParts> parts);

// The families, each in a file of its own.
void addDesignScreens(ScreenRegistry& registry);
void addFrameScreens(ScreenRegistry& registry);
void addCleanupScreens(ScreenRegistry& registry);
void addDiskMapScreens(ScreenRegistry& registry);
void addSettingsScreens(ScreenRegistry& registry);
void addStartupAndSecurityScreens(ScreenRegistry& registry);
void addMemoryScreens(ScreenRegistry& registry);
void addHistoryScreens(ScreenRegistry& registry);
void addOverviewScreens(ScreenRegistry& registry);
void addNetworkScreens(ScreenRegistry& registry);
void addOnboardingScreens(ScreenRegistry& registry);
void addApplicationsScreens(ScreenRegistry& registry);

} // namespace deruzev::screens
