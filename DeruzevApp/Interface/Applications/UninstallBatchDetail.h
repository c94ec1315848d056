#pragma once

#include "Store/Applications/ApplicationColumn.h"
#include "Store/Applications/ApplicationQuitter.h"
#include "Store/Sessions/CleanerStore.h"
#include "Store/Sessions/ModuleRow.h"

#include <QAbstractButton>
#include <QPointer>
#include <QWidget>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

class QLabel;
class QAbstractButton;
class QPushButton;
class QVBoxLayout;

namespace deruzev {

class ApplicationQuitRun;
class CapsuleButton;
class Disclosure;
class NotesList;
class Timers;

// The header of one application's card in the batch: icon, name (with a
// badge while it runs), caption and a chevron turned down while open; the
// whole row is one button (Space or Return toggles it).
class BatchCardHeader : public QAbstractButton {
    Q_OBJECT

public:
    BatchCardHeader(std::string bundlePath, QString name, QWidget* parent = nullptr);

    void setContent(QString caption, bool isRunning, bool isExpanded);
    const QString& caption() const { return caption_; }
    bool showsRunningBadge() const { return isRunning_; }
    bool isChevronTurned() const { return isExpanded_; }
    // The chevron's turn now, in degrees (0 closed, 90 open).
    void setChevronAngle(double degrees);
    double chevronAngle() const { return angle_; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::string bundlePath_;
    QString name_;
    QString caption_;
    bool isRunning_ = false;
    bool isExpanded_ = false;
    double angle_ = 0;
};

// One chosen application's card: its header, a banner when its last quit
// failed (with force quit while it still runs), and, opened, its groups and
// notes. Each card starts closed; it keeps its own choice.
class BatchApplicationSection : public QWidget {
    Q_OBJECT

public:
    BatchApplicationSection(CleanerStore& store, std::filesystem::path url, std::function<void()> onForceQuit,
                            Timers& timers, QWidget* parent = nullptr);

    // The card as the detail sees it now.
    void setState(const std::optional<CleanerStore::Module>& module, const ApplicationColumn& column,
                  const std::optional<ApplicationQuitter::Outcome>& failure, bool isQuitting);

    // The caption under the name for a column.
    static QString caption(const CleanerStore& store, const ApplicationColumn& column);

    const std::filesystem::path& url() const { return url_; }
    bool isExpanded() const { return isExpanded_; }
    void toggle();

    BatchCardHeader* header() const { return header_; }
    QWidget* failureBanner() const { return banner_; }
    QLabel* failureText() const { return bannerText_; }
    QAbstractButton* forceQuitButton() const { return forceButton_; }
    NotesList* notesList() const { return notes_; }
    std::vector<std::string> cardIDs() const { return cardOrder_; }
    // The opening of the card.
    Disclosure* disclosure() const { return disclosure_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void fillContent(const std::optional<CleanerStore::Module>& module, const ApplicationColumn& column);

    CleanerStore& store_;
    Timers& timers_;
    std::filesystem::path url_;
    std::function<void()> onForceQuit_;
    bool isExpanded_ = false;
    std::optional<CleanerStore::Module> module_;
    ApplicationColumn column_;
    BatchCardHeader* header_;
    QWidget* banner_;
    QLabel* bannerText_;
    QAbstractButton* forceButton_;
    Disclosure* disclosure_;
    QWidget* content_;
    QVBoxLayout* cardsLayout_;
    std::map<std::string, QWidget*> cards_;
    std::vector<std::string> cardOrder_;
    NotesList* notes_;
};

// The uninstaller pane's detail while two or more applications are chosen:
// a card per application and one bar whose button opens the review of one
// plan for all of them, or, while some run, quits those first (one after
// another), waits for the uninstaller module to be read again, and only then
// plans. Applications that did not quit get a banner on their card. The quit
// run belongs to the store: it goes on when this view goes.
class UninstallBatchDetail : public QWidget {
    Q_OBJECT

public:
    using Outcome = ApplicationQuitter::Outcome;
    // The uninstaller module as the pane sees it.
    using ModuleSource = std::function<std::optional<CleanerStore::Module>()>;

    static constexpr int barIcons = 5;

    UninstallBatchDetail(CleanerStore& store, std::vector<std::filesystem::path> urls, ModuleSource module,
                         std::function<void()> onClear, Timers& timers, QWidget* parent = nullptr);

    // The chosen applications changed (cards of those that stay keep their state).
    void setURLs(std::vector<std::filesystem::path> urls);

    // Every item of the column's groups, group by group; notes never count.
    static std::vector<duruzivoza::CleanupItem> items(const ApplicationColumn& column);
    // The column of one application in `module` (measuring without one).
    static ApplicationColumn columnOf(const CleanerStore& store, const std::optional<CleanerStore::Module>& module,
                                      const std::filesystem::path& url);

    const std::vector<std::filesystem::path>& urls() const { return urls_; }
    // Of every chosen application, in order; nothing without a module.
    std::vector<duruzivoza::CleanupItem> items() const;
    // The chosen applications the last reading found running, in order.
    std::vector<std::filesystem::path> heldOpen() const;
    QString summary() const;
    bool isQuitting() const { return isQuitting_; }
    const std::map<std::string, Outcome>& quitFailures() const { return quitFailures_; }

    // Quits every application held open now, one after another, then reads
    // the uninstaller module again and plans when every one quit.
    void quitAll(bool force);

    // The parts on screen (for tests).
    std::vector<BatchApplicationSection*> sections() const;
    CapsuleButton* primaryButton() const { return primary_; }
    QPushButton* clearButton() const { return clear_; }
    QLabel* summaryLabel() const { return summary_; }
    QLabel* measuringLine() const { return measuring_; }
    QLabel* title() const { return title_; }
    // The bundle paths of the icons in the bar.
    std::vector<std::string> barIconPaths() const;

private:
    std::optional<CleanerStore::Module> module() const;
    void refresh();
    void pressPrimary();
    void follow(ApplicationQuitRun* run);
    void rebuildIcons();

    CleanerStore& store_;
    Timers& timers_;
    std::vector<std::filesystem::path> urls_;
    ModuleSource module_;
    std::function<void()> onClear_;
    bool isQuitting_ = false;
    std::map<std::string, Outcome> quitFailures_;

    QLabel* title_;
    QLabel* measuring_;
    QVBoxLayout* sectionsLayout_;
    std::map<std::string, BatchApplicationSection*> sections_;
    QWidget* icons_;
    QLabel* summary_;
    QPushButton* clear_;
    CapsuleButton* primary_;
    QPointer<ApplicationQuitRun> run_;
};

} // namespace deruzev
