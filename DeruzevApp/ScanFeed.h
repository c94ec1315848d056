#pragma once

#include "CleanerStore.h"
#include "Motion/MotionValue.h"

#include <QWidget>
#include <filesystem>
#include <vector>

class QVariantAnimation;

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

    ScanFeed(std::vector<CleanerStore::ScanFeedLine> lines, bool isOpen, std::filesystem::path home,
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
    // The feed's own opacity now (moving to 1 or 0 when opened or closed).
    double shownOpacity() const { return shownOpacity_; }
    bool isHiddenFromAccessibility() const { return !isOpen_; }
    // A new row comes in from the top while the others move down one line
    // (Brand::snap): 0 just in, 1 in place.
    double rowArrival() const { return arrival_.value(); }
    // Where the rows are drawn from now (negative while a new one comes in).
    double rowsTop() const;
    void setAnimationTimers(Timers& timers) { arrival_.setTimers(timers); }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QFont rowFont() const;

    std::vector<CleanerStore::ScanFeedLine> lines_;
    bool isOpen_;
    std::filesystem::path home_;
    double shownOpacity_;
    QVariantAnimation* fade_;
    MotionValue arrival_;
};

} // namespace deruzev
