#pragma once

#include "Interface/Motion/MotionValue.h"
#include "Store/Sessions/CleanerStore.h"
#include "Store/Sessions/ScanFeedLine.h"

#include <QWidget>
#include <algorithm>
#include <filesystem>
#include <vector>

namespace deruzev {

// A short, fading list of what the running scan is looking at, newest first.
// Each subject is shown on one line: the home folder shortened to "~", cut in
// the middle when too long, and isolated so that a path keeps its order in
// right-to-left text. The feed is always 96 points high; closed, it fades out
// (keeping its height) and is hidden from accessibility.
class ScanFeed : public QWidget {
    Q_OBJECT

public:
    static constexpr int slotHeight = 96;
    static constexpr int lineSpacing = 3;

    ScanFeed(std::vector<CleanerStore::ScanFeedLine> lines, bool isOpen, std::filesystem::path home, Timers& timers,
             QWidget* parent = nullptr);

    void setLines(std::vector<CleanerStore::ScanFeedLine> lines);
    void setOpen(bool isOpen);
    bool isOpen() const { return isOpen_; }

    // The opacity of the row at `offset` (0 for the newest).
    static double rowOpacity(int offset);
    // The subject as a row reads it, before any cutting: "~" for the home,
    // isolated.
    static QString rowText(const std::string& subject, const std::filesystem::path& home);
    // The rows as drawn in the current width.
    QStringList shownRows() const;
    // The feed's own opacity now (moving to 1 or 0 on Brand::settle when
    // opened or closed).
    double shownOpacity() const { return opacity_.value(); }
    bool isHiddenFromAccessibility() const { return !isOpen_; }
    // New rows come in from the top, fading in, while the others move down
    // (Brand::snap): 0 just in, 1 in place.
    double rowArrival() const { return 1 - std::min(1.0, shift_.value()); }
    // Where the rows are drawn from now (negative while new ones come in).
    double rowsTop() const;
    // Rows dropped from the list move down to the bottom edge while they
    // fade out (Brand::snap): their subjects, while they do.
    QStringList leavingRows() const;
    // 0 as they start to leave, 1 gone.
    double rowLeave() const { return leave_.value(); }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // A row dropped from the list, from where it stood as it started to leave.
    struct LeavingRow {
        std::string subject;
        double top;
        double opacity;
    };

    QFont rowFont() const;
    // One row's height and the space under it.
    double step() const;
    QString shownRow(const std::string& subject) const;
    // A leaving row where it is drawn now, and how opaque.
    double leavingTop(const LeavingRow& row) const;
    double leavingOpacity(const LeavingRow& row) const;
    void leaveMoved();

    std::vector<CleanerStore::ScanFeedLine> lines_;
    bool isOpen_;
    std::filesystem::path home_;
    MotionValue opacity_;
    // How many rows above their places the rows are drawn, moving to 0.
    MotionValue shift_;
    std::vector<LeavingRow> leaving_;
    MotionValue leave_;
};

} // namespace deruzev
