#pragma once

#include "Interface/Motion/CountingFigure.h"
#include "Model/EstimateTotal.h"

#include <QFont>
#include <QString>
#include <QWidget>
#include <cstdint>
#include <optional>
#include <vector>

namespace deruzev {

class RingLegend;
class RingReading;

// A volume at a glance: a ring filled to the used share, one figure in its
// hole (the reclaimable space when there is at least a byte of it, else the
// free space), a caption under it from 120 points up, and a legend below.
// While a scan runs the ring travels. Its accessible name is the centre's
// whole text.
class DiskRing : public QWidget {
    Q_OBJECT

public:
    // What the centre says, worked out from the figures alone.
    struct Readout {
        Readout(std::optional<std::int64_t> usedBytes, std::optional<std::int64_t> totalBytes,
                duruzivoza::EstimateTotal reclaimable);

        double fraction = 0;
        QString figure;
        QString caption;
        bool isAccented = false;
    };

    // How the centre's text is set in the hole: its lines (the figure on one
    // or two, then the caption's), each with its font and box, centred on the
    // ring's centre.
    struct CentreLine {
        QString text;
        QFont font;
        QRectF box;
        bool isFigure = false;
    };
    static constexpr double smallestFigurePoints = 9;
    static std::vector<CentreLine> centreLines(const QString& figure, const std::optional<QString>& caption,
                                               double diameter);
    // The radius of the hole the centre's text must stay inside.
    static double holeRadius(double diameter) { return diameter / 2 - diameter * 0.1; }

    struct Figures {
        std::optional<std::int64_t> usedBytes;
        std::optional<std::int64_t> totalBytes;
        duruzivoza::EstimateTotal reclaimable;
        bool isScanning = false;
    };

    // The ring turns, the reclaimable figure counts and the centre fades on `timers`.
    DiskRing(Figures figures, double diameter, std::optional<double> legendWidth, bool showsLegend, Timers& timers,
             QWidget* parent = nullptr);

    void setFigures(Figures figures);
    const Figures& figures() const { return figures_; }
    Readout readout() const;
    double diameter() const { return diameter_; }

    // Whether the caption and the legend show at this size.
    bool showsCaption() const { return diameter_ >= 120; }
    bool showsLegend() const { return showsCaption() && showsLegend_; }
    RingReading* reading() const { return reading_; }
    RingLegend* legend() const { return legend_; }
    // The centre's lines as drawn, in the ring's coordinates.
    std::vector<CentreLine> shownCentre() const;
    // The centre's opacity now (it fades in when the figure changes kind).
    double centreOpacity() const;
    // The old centre's lines while it fades out (at 1 - centreOpacity());
    // empty at rest.
    std::vector<CentreLine> fadingCentre() const;
    bool isCounting() const { return reclaimable_.isMoving(); }

private:
    class Face;
    class Centre;

    void refresh(bool accentFlipped);
    void showCentre();

    Figures figures_;
    double diameter_;
    bool showsLegend_;
    Face* face_;
    RingReading* reading_;
    Centre* centre_;
    RingLegend* legend_ = nullptr;
    bool reclaimableIsLowerBound_ = false;
    CountingFigure reclaimable_;
};

} // namespace deruzev
