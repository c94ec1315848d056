#pragma once

#include "Access/AccessFileSystem.h"
#include "Access/AccessObstacle.h"
#include "Access/AccessReport.h"
#include "Store/Onboarding/OnboardingReaders.h"

#include <QPointer>
#include <QWidget>
#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

class QVBoxLayout;

namespace deruzev {

class CleanerStore;
class FileReveal;
class Preferences;
class WindowState;

// The access page of the main window: the permission list on top, then why
// the places the last full scan could not read were closed, one card per
// kind of obstacle with an explanation, and where Full Disk Access would
// help, the way to it. The cards change only when the store publishes a new
// report (after a full scan, a disk-map walk, or the look at what earlier
// walks found closed); a place a walk found says when. Nothing here scans,
// except what the permission list asks for.
class AccessSectionView : public QWidget {
    Q_OBJECT

public:
    struct Parts {
        std::filesystem::path home;
        std::shared_ptr<FileReveal> reveal;
        // Sends the user to the Full Disk Access settings. By default one
        // Full Disk Access probe (its answer unused), then the pane is asked
        // for (this system has none: nothing opens, the log says so).
        std::function<void()> openFullDiskAccessSettings{};
        // The hint about the quit prompt after a grant, in the remedy; none
        // when not given.
        std::function<QWidget*()> quitPromptHint{};
    };

    // The kinds in the order their cards show.
    static constexpr duruzivoza::AccessObstacle::Kind cardOrder[] = {
        duruzivoza::AccessObstacle::Kind::privacyControl, duruzivoza::AccessObstacle::Kind::ownership,
        duruzivoza::AccessObstacle::Kind::systemProtected, duruzivoza::AccessObstacle::Kind::unknown};

    // `permissionList` (owned from here on) stands above the obstacles.
    AccessSectionView(CleanerStore& store, WindowState& windowState, QWidget* permissionList, Parts parts,
                      QWidget* parent = nullptr);

    // The page: the permission list over the store and the user's settings,
    // read through `readers` and `fileSystem`, folders shown through `reveal`.
    static AccessSectionView* make(CleanerStore& store, WindowState& windowState, Preferences& preferences,
                                   OnboardingReaders readers, duruzivoza::AccessFileSystem fileSystem,
                                   std::shared_ptr<FileReveal> reveal);

    static std::string titleKey(duruzivoza::AccessObstacle::Kind kind);
    static std::string explanationKey(duruzivoza::AccessObstacle::Kind kind, const duruzivoza::AccessReport& report);

    QWidget* permissionList() const { return permissionList_; }
    // The obstacle part as shown now (rebuilt at each new report).
    QWidget* blocked() const { return blocked_; }
    // The kinds of the cards shown, in order.
    std::vector<duruzivoza::AccessObstacle::Kind> cardKinds() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void rebuild();
    QWidget* makeBlocked();
    QWidget* makeSummary(const duruzivoza::AccessReport& report);
    QWidget* makeCard(duruzivoza::AccessObstacle::Kind kind, std::vector<duruzivoza::AccessObstacle> obstacles,
                      const duruzivoza::AccessReport& report);
    QWidget* makeRemedy(const duruzivoza::AccessReport& report);

    CleanerStore* store_;
    Parts parts_;
    QWidget* permissionList_;
    QVBoxLayout* sectionColumn_ = nullptr;
    QPointer<QWidget> blocked_;
};

} // namespace deruzev
