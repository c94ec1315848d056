#pragma once

#include "Removal/RemovalProgress.h"

#include <QWidget>
#include <filesystem>
#include <optional>

class QLabel;
class QVariantAnimation;

namespace deruzev {

// The bar of a running cleanup: a track in Brand::trackFill, at most 360
// points wide and 4 tall, with a fill in the accent over the leading part
// that is never narrower than 3 points. A change of fraction moves the fill
// with Brand::settle (a bar not on screen takes the new width at once). Its
// accessible name is the count it stands for.
class RunProgressBar : public QWidget {
    Q_OBJECT

public:
    static constexpr double maximumBarWidth = 360;
    static constexpr double barHeight = 4;
    static constexpr double minimumFill = 3;

    explicit RunProgressBar(QWidget* parent = nullptr);

    // The fraction done: completed over total when total is above 0, else 0
    // (and never above 1).
    static double fraction(std::int64_t completed, std::int64_t total);
    // The fill's width for a fraction on a bar `width` wide.
    static double fillWidth(double fraction, double width);

    void setFraction(double fraction);
    double fraction() const { return fraction_; }
    // The fill width the bar moves to, and the one drawn now.
    double targetFillWidth() const { return fillWidth(fraction_, width()); }
    double shownFillWidth() const { return fillWidth(shownFraction_, width()); }
    bool isMoving() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double fraction_ = 0;
    double shownFraction_ = 0;
    QVariantAnimation* animation_;
};

// What a cleanup shows while it runs: a title and, once the runner has
// reported, the display path of the path or call at hand (one line, cut in
// the middle), the bar and the count of removals done. No buttons: a run is
// never stopped midway. The owner hands each progress report over with
// setProgress(); the view keeps nothing else.
class RunProgressView : public QWidget {
    Q_OBJECT

public:
    // `home` is the home folder the display paths are shortened against.
    explicit RunProgressView(std::filesystem::path home, QWidget* parent = nullptr);

    void setProgress(const std::optional<duruzivoza::RemovalProgress>& progress);

    QString title() const;
    // The subject as shown (isolated, cut to fit) and in full.
    QString shownSubject() const;
    QString subject() const;
    QString count() const;
    bool showsProgress() const;
    RunProgressBar* bar() const { return bar_; }

private:
    class SubjectLine;

    std::filesystem::path home_;
    QLabel* title_;
    SubjectLine* subject_;
    RunProgressBar* bar_;
    QLabel* count_;
};

} // namespace deruzev
