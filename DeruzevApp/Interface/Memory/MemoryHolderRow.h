#pragma once

#include "Interface/Design/DesignTokens.h"
#include "Modules/Memory/MemoryHolder.h"

#include <QRectF>
#include <QString>
#include <optional>
#include <string>
#include <vector>

class QPainter;

namespace deruzev {

// One row of the memory tab's holder card, drawn by the card: never a widget.
// It holds values only; which control is armed and whether the row's own
// quit, restart or end is running are kept by the card, per holder id.
class MemoryHolderRow {
public:
    static constexpr double rowHeight = 38; // 2 + 20 + 2, padded 7 above and below
    static constexpr double meterWidth = 150;
    static constexpr double iconSize = 18;

    // The row's controls: Restart and Quit for an application with a bundle,
    // End for a holder without one.
    enum class Control { restart, quit, end };

    struct State {
        std::vector<Control> armed;
        // A quit, restart or end of this row is running: no control takes a press.
        bool isEnding = false;
        // The widest controls among the rows shown together: every row keeps
        // that much room at its trailing edge, so that meters and footprints
        // line up whichever controls a row has.
        double controlColumn = 0;
    };

    MemoryHolderRow(const duruzivoza::MemoryHolder& holder, double share);
    MemoryHolderRow(const duruzivoza::MemoryHolder& holder, double share, State state);

    const duruzivoza::MemoryHolder& holder() const { return holder_; }
    double share() const { return share_; }
    const AppearanceColor& tint() const;
    // "N processes", from two processes up.
    std::optional<QString> countText() const;
    // The mark of a process the desktop session stands on ("Desktop
    // session") or one this program was started from; none for others.
    std::optional<QString> sessionText() const;
    // What ending it would take with it, naming it; none for an ordinary
    // program. Asked before any control of such a row acts.
    std::optional<QString> consequenceText() const;
    // The footprint, zero written as a number.
    QString footprintText() const;
    // The process's name as the row paints it in `room` points: escaped
    // where it holds control characters, cut in the middle, and isolated,
    // so "clang++" reads "clang++" in a right-to-left row too.
    QString shownName(double room) const;
    // None when some process of the holder cannot be signalled.
    std::vector<Control> controls() const;
    bool isArmed(Control control) const;
    bool isEnabled() const { return !state_.isEnding; }
    QString controlText(Control control) const;
    // The armed face's text of a control.
    QString armedText(Control control) const;
    QString helpText(Control control) const;
    // Where a control sits, in row coordinates from the leading edge; null when absent.
    QRectF controlRect(Control control, double width) const;
    std::optional<Control> controlAt(const QPointF& point, double width) const;
    // The controls side by side, with the gap between them; 0 without controls.
    double controlsWidth() const;
    // Where the share meter sits, in row coordinates from the leading edge.
    QRectF meterRect(double width) const;
    // Whether the bundle's icon has its place.
    bool showsIcon() const { return holder_.bundlePath.has_value(); }

    void paint(QPainter& painter, const QRectF& rect) const;
    QString accessibleText() const;

    // The share of a holder among the listed ones: its footprint over the
    // heaviest one's; 0 when the list is empty or the heaviest is below 1 byte.
    static double share(const duruzivoza::MemoryHolder& holder, const std::vector<duruzivoza::MemoryHolder>& holders);

private:
    // Where the footprint is written, in row coordinates from the leading edge.
    QRectF footprintRect(double width) const;
    // Where the share meter sits, leading the footprint at `footprint`.
    static QRectF meterBeside(const QRectF& footprint);

    duruzivoza::MemoryHolder holder_;
    double share_;
    State state_;
};

} // namespace deruzev
