#pragma once

#include "Interface/Design/ListKeyboard.h"
#include "Interface/Motion/MotionValue.h"
#include "Removal/CountedRemovals.h"
#include "Removal/RemovalDay.h"

#include <QWidget>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class QLabel;
class QScrollArea;
class QStackedWidget;

namespace duruzivoza {
class RemovalLog;
}

namespace deruzev {

class CleanerStore;
class FileReveal;
class LifetimeCard;

// The days of the removal log as one painted list of cards, newest first: a
// header per day (date, item count, bytes, a chevron) that opens and closes
// the day, and while open one row per record (path, time, a button to show
// the copy still in the Trash, bytes). Only today's card opens by itself; a
// card the user opened or closed keeps that choice while its day stays
// listed. Keyboard: Up and Down move between the headers and the buttons,
// Space or Return presses.
class HistoryDays : public QWidget {
    Q_OBJECT

public:
    using Clock = std::chrono::system_clock;

    HistoryDays(std::function<Clock::time_point()> now, std::filesystem::path home, std::shared_ptr<FileReveal> reveal,
                Timers& timers, QWidget* parent = nullptr);

    // Replaces the days, each with what its records that count add up to
    // (the log's one rule, CountedRemovals, over every day of the log: an
    // emptying of the Trash adds nothing the move counted); hand choices of
    // days still listed are kept.
    void setDays(std::vector<duruzivoza::RemovalDay> days, std::vector<duruzivoza::CountedRemovals::Figures> figures);
    // The same, the rule applied to these days alone.
    void setDays(std::vector<duruzivoza::RemovalDay> days);
    const std::vector<duruzivoza::RemovalDay>& days() const { return days_; }
    // The figures a day's header shows: its bytes and items.
    const duruzivoza::CountedRemovals::Figures& figures(std::size_t day) const { return figures_.at(day); }

    // Whether the day's card is open now (the hand choice, else "is today").
    bool isExpanded(std::size_t day) const;
    // Presses a day's header: opens or closes it by hand, moving on the snap
    // curve: the card's height, the rows' opacity and the chevron's turn.
    void toggle(std::size_t day);
    // How far the day's card is open now (0 to 1), and its chevron's turn.
    double openness(std::size_t day) const;
    double chevronAngle(std::size_t day) const { return 90 * openness(day); }
    // Whether a record's row shows its button: its Trash copy still exists
    // (the link itself counts; it is not followed).
    bool showsReveal(std::size_t day, std::size_t record) const;
    // Presses a record's button: shows the copy when it still exists.
    void pressReveal(std::size_t day, std::size_t record);

    // Where things are drawn, in this widget's coordinates (for tests).
    QRectF headerRect(std::size_t day) const;
    QRectF rowRect(std::size_t day, std::size_t record) const;
    QRectF revealRect(std::size_t day, std::size_t record) const;
    // A record's path (its leading edge at the row's leading side, whatever
    // the size) and its size, in the day's size column at the trailing side.
    QRectF pathRect(std::size_t day, std::size_t record) const;
    QRectF sizeRect(std::size_t day, std::size_t record) const;

    // The path as a row shows it: "~/" for the home's contents, controls
    // and bidirectional marks escaped, isolated (U+2068 … U+2069).
    static QString shownPath(const std::string& path, const std::filesystem::path& home);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    struct Control {
        std::size_t day;
        std::optional<std::size_t> record; // absent: the day's header
        friend bool operator==(const Control&, const Control&) = default;
    };
    void relayout();
    std::vector<Control> controls() const;
    void press(const Control& control);
    void describeFocus();
    double headerHeight() const;
    double rowHeight() const;
    // The width of the day's size column: its widest size.
    double sizeColumnWidth(std::size_t day) const;
    // A rectangle laid out left to right, placed for the widget's direction.
    QRectF mirroredRect(QRectF rect) const;

    std::function<Clock::time_point()> now_;
    std::filesystem::path home_;
    std::shared_ptr<FileReveal> reveal_;
    std::vector<duruzivoza::RemovalDay> days_;
    std::vector<duruzivoza::CountedRemovals::Figures> figures_;
    std::map<double, bool> expandedByHand_;
    // Days whose card has moved, by day id.
    std::map<double, std::unique_ptr<MotionValue>> openness_;
    Timers* timers_;
    std::vector<double> cardTops_;
    // Each day's size column width, once measured.
    mutable std::vector<std::optional<double>> sizeColumns_;
    double height_ = 0;
    ListKeyboard<Control> keyboard_;
};

// The removal history: the lifetime totals and the log's 90 newest days,
// each a card; a day's figures and the lifetime card count by one rule, so
// the days add up to the totals. It reads the log each time it comes on screen and each time
// the application becomes active while it is shown; it changes nothing.
// The log is read on a worker, never on the window's thread: the screen
// keeps what it showed (the empty state at first) until the days land. A
// reload asked for while a read runs is kept for after it, however many
// come; a screen closed before its read lands drops the result.
class HistoryView : public QWidget {
    Q_OBJECT

public:
    struct Parts {
        std::shared_ptr<const duruzivoza::RemovalLog> log;
        std::function<HistoryDays::Clock::time_point()> now;
        std::filesystem::path home;
        std::shared_ptr<FileReveal> reveal;
        // Runs a read of the log off the window's thread; the application's
        // thread pool when not given.
        std::function<void(std::function<void()>)> background = {};
        // The clock of the days' disclosures.
        std::reference_wrapper<Timers> timers;
    };

    HistoryView(CleanerStore& store, Parts parts, QWidget* parent = nullptr);

    // Reads the days again and asks the store for fresh totals.
    void reload();
    // The application became active: reloads while shown.
    void applicationBecameActive();

    HistoryDays* dayList() const { return days_; }
    LifetimeCard* lifetimeCard() const { return lifetime_; }
    // Whether the empty state shows (no days).
    bool showsEmptyState() const;
    // Whether a read of the log is under way (its days not landed yet).
    bool isReading() const { return reading_; }

    static constexpr std::size_t listedDays = 90;

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void startRead();
    void land(std::vector<duruzivoza::RemovalDay> days, std::vector<duruzivoza::CountedRemovals::Figures> figures);

    CleanerStore* store_;
    Parts parts_;
    QStackedWidget* pages_ = nullptr;
    LifetimeCard* lifetime_ = nullptr;
    HistoryDays* days_ = nullptr;
    bool reading_ = false;
    bool readAgain_ = false;
};

} // namespace deruzev
