#pragma once

#include "Services/LinuxApplications/LinuxApplication.h"
#include "Store/Applications/ApplicationColumn.h"
#include "Store/Applications/ApplicationQuitter.h"
#include "Store/Sessions/CleanerStore.h"

#include <QPointer>
#include <QStringList>
#include <QWidget>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QLabel;
class QAbstractButton;
class QVBoxLayout;

namespace deruzev {

class ApplicationQuitRun;
class CleanupBar;
class FileReveal;
class NotesList;
class QuitBanner;
class RunningCount;
class SymbolGlyph;
class Timers;
class WindowState;

// The uninstaller pane's detail while exactly one installed application is
// chosen: which application it is, a banner while it runs (with quit and
// force quit), what uninstalling it would remove as the uninstaller's group
// cards, its notes, a pointer to the cache module, and the cleanup bar. The
// bar plans the uninstall at once, or while the application runs quits it
// first and plans from a fresh reading of the uninstaller module. The quit
// itself is a run that belongs to the store: it goes on when this view goes.
class ApplicationDetail : public QWidget {
    Q_OBJECT

public:
    // Where a quit stands, as the banner shows it.
    struct QuitState {
        enum class Kind { failed, idle, quitting };
        Kind kind = Kind::idle;
        // The quitter's report, for `failed`.
        ApplicationQuitter::Outcome outcome;

        static QuitState idle() { return {}; }
        static QuitState quitting() { return {Kind::quitting, {}}; }
        static QuitState failed(ApplicationQuitter::Outcome outcome) { return {Kind::failed, std::move(outcome)}; }
        friend bool operator==(const QuitState&, const QuitState&) = default;
    };

    // The uninstaller module as the pane hands it: present only while the
    // store's current uninstall target is this application.
    using ModuleSource = std::function<std::optional<CleanerStore::Module>()>;

    static constexpr const char* cachesModuleID = "cache";

    // `reveal` shows the application in the file manager.
    ApplicationDetail(CleanerStore& store, WindowState& windowState, std::filesystem::path url, ModuleSource module,
                      std::function<void()> onOpenLeftovers, std::shared_ptr<FileReveal> reveal, Timers& timers,
                      QWidget* parent = nullptr);

    // Every item of the column's groups in order, then its notes without the
    // note about caches; nothing for the other columns.
    static std::vector<duruzivoza::CleanupItem> items(const ApplicationColumn& column);
    // Whether the last reading found the application running: something
    // running from inside a bundle, or its own row waiting for it to quit.
    static bool isHeldOpen(const std::vector<duruzivoza::CleanupItem>& items);
    // Without a record, the folder the path lies in; for an
    // installed application of this system (its record, or what was
    // remembered of it once gone) what owns it, its desktop id, its Flatpak
    // id or snap name, its package, its version and where it lies. Joined by
    // " · ".
    static QString facts(const std::filesystem::path& url,
                         const std::optional<duruzivoza::LinuxApplication>& application = std::nullopt);
    // The same facts one by one, where it lies last.
    static QStringList factParts(const std::filesystem::path& url,
                                 const std::optional<duruzivoza::LinuxApplication>& application = std::nullopt);
    // Shows the facts of the application's record.
    void setApplication(std::optional<duruzivoza::LinuxApplication> application);
    // The banner's sentence for a state; `asks` false: quitting ends it.
    static QString runningSentence(const QuitState& state, const std::string& name, bool asks = true,
                                   bool isEntry = false);
    // Whether quitting asks the application first (false: it is ended, and
    // the controls say "End"); absent until known.
    std::optional<bool> asksBeforeQuitting() const { return asks_; }

    ApplicationColumn column() const;
    const QuitState& quitState() const { return quitState_; }
    bool uninstallsAfterQuit() const { return uninstallsAfterQuit_; }
    const std::string& name() const { return name_; }

    // The parts on screen (for tests).
    CleanupBar* bar() const { return bar_; }
    QuitBanner* banner() const { return banner_; }
    QLabel* bannerSentence() const;
    QString bannerSymbol() const;
    QAbstractButton* quitButton() const { return quitButton_; }
    QAbstractButton* forceQuitButton() const { return forceButton_; }
    QAbstractButton* revealButton() const { return revealButton_; }
    // The facts line, and where it lies on a line of its own.
    QLabel* factsLabel() const { return facts_; }
    QLabel* placeLabel() const { return place_; }
    QWidget* header() const { return header_; }
    QWidget* measuringLine() const { return measuring_; }
    QWidget* cachesPointer() const { return pointer_; }
    QWidget* goneCard() const { return goneCard_; }
    QAbstractButton* leftoversButton() const { return leftoversButton_; }
    QAbstractButton* goneCachesButton() const { return goneCachesButton_; }
    NotesList* notesList() const { return notes_; }
    // The ids of the group cards shown, in order.
    std::vector<std::string> cardIDs() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void build();
    void refresh();
    void setQuitState(QuitState state);
    void pressBar();
    void startQuit(bool force, bool plansAfterwards);
    void follow(ApplicationQuitRun* run);
    void openCaches();
    void showFacts();
    void lookWhetherItAsks();

    CleanerStore& store_;
    WindowState& windowState_;
    Timers& timers_;
    std::filesystem::path url_;
    std::string name_;
    ModuleSource module_;
    std::function<void()> onOpenLeftovers_;
    std::shared_ptr<FileReveal> reveal_;
    QuitState quitState_;
    bool uninstallsAfterQuit_ = false;
    bool wasHeldOpen_ = false;
    std::optional<bool> asks_;
    bool isLooking_ = false;
    QString factsText_;
    QStringList factParts_;

    QVBoxLayout* column_ = nullptr;
    QWidget* header_ = nullptr;
    QLabel* facts_ = nullptr;
    QLabel* place_ = nullptr;
    QAbstractButton* revealButton_ = nullptr;
    QWidget* measuring_ = nullptr;
    RunningCount* runningCount_ = nullptr;
    QuitBanner* banner_ = nullptr;
    QAbstractButton* quitButton_ = nullptr;
    QAbstractButton* forceButton_ = nullptr;
    QWidget* goneCard_ = nullptr;
    QLabel* goneHeadline_ = nullptr;
    QVBoxLayout* cardsLayout_ = nullptr;
    QWidget* cards_ = nullptr;
    std::map<std::string, QWidget*> cardsByID_;
    std::vector<std::string> cardOrder_;
    NotesList* notes_ = nullptr;
    QWidget* pointer_ = nullptr;
    QWidget* goneButtons_ = nullptr;
    QAbstractButton* leftoversButton_ = nullptr;
    QAbstractButton* goneCachesButton_ = nullptr;
    CleanupBar* bar_ = nullptr;
    QPointer<ApplicationQuitRun> run_;
};

} // namespace deruzev
