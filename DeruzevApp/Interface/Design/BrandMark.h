#pragma once

#include <QColor>
#include <QIcon>
#include <QImage>
#include <QWidget>
#include <filesystem>
#include <memory>
#include <optional>

class QSvgRenderer;

namespace deruzev {

// The application's own images ("Mark", "MenuBarIcon"), drawings in its
// resource bundle folder "DuruzivOza_DeruzevApp.bundle". A request for an image
// the bundle lacks (or with no bundle at all) answers none and logs one line,
// every time: nothing is remembered about a missing image.
class BrandImages {
public:
    explicit BrandImages(std::optional<std::filesystem::path> bundleFolder);

    std::shared_ptr<QSvgRenderer> image(const QString& name) const;

private:
    std::optional<std::filesystem::path> folder_;
};

// The mark, fitted into a square `size` points wide. Without the "Mark" image
// it shows nothing and takes no room.
class BrandMark : public QWidget {
    Q_OBJECT

public:
    BrandMark(double size, const BrandImages& images, QWidget* parent = nullptr);

    bool hasImage() const { return drawing_ != nullptr; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double size_;
    std::shared_ptr<QSvgRenderer> drawing_;
};

// The mark beside the name "Deruzev": a gap of 0.16 × the mark's size, the
// name bold at `nameSize` or 0.56 × the mark's size. Without the mark, the
// name alone.
class BrandLockup : public QWidget {
    Q_OBJECT

public:
    BrandLockup(double markSize, std::optional<double> nameSize, const BrandImages& images, QWidget* parent = nullptr);

    const BrandMark* mark() const { return mark_; }
    double gap() const;
    double nameSize() const;
    QFont nameFont() const;
    QRectF nameRect() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    double markSize_;
    std::optional<double> nameSize_;
    BrandMark* mark_;
};

// The icon of every window and of its taskbar entry: the mark drawn at the
// sizes window managers and taskbars ask for (16 to 256 pixels), fitted and
// centred; an empty icon without the "Mark" image.
namespace BrandIcon {

inline constexpr int sizes[] = {16, 22, 24, 32, 48, 64, 128, 256};

QIcon of(const BrandImages& images);

} // namespace BrandIcon

// The tray's mark: the "MenuBarIcon" drawing as a stencil in one colour (the
// appearance's text colour), and the same with a dot at its top-right corner
// while an update waits.
namespace MenuBarMark {

// At the drawing's own size (18 × 18 points), in `colour`; none without the image.
std::optional<QImage> plain(const BrandImages& images, const QColor& colour, double devicePixelRatio = 1.0);
// `plain` widened by 5 points, with a 5-point dot in its top-right 5 × 5
// corner, ringed by 1 point cleared out of the mark.
QImage dotted(const QImage& plain, const QColor& dotColour);
std::optional<QImage> withUpdateDot(const BrandImages& images, const QColor& colour, double devicePixelRatio = 1.0);
// The tray's image now: in the current look's text colour, dotted while an
// update waits.
std::optional<QImage> forTray(const BrandImages& images, bool updateWaits, double devicePixelRatio = 1.0);

} // namespace MenuBarMark

} // namespace deruzev
