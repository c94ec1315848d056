#include "Interface/Design/BrandMark.h"

#include "Interface/Design/Components.h"
#include "Interface/Design/DesignTokens.h"
#include "Support/Logger.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QSvgRenderer>
#include <cmath>
#include <system_error>

namespace deruzev {
namespace {

const QString productName = QStringLiteral("Deruzev");

} // namespace

BrandImages::BrandImages(std::optional<std::filesystem::path> bundleFolder) : folder_(std::move(bundleFolder)) {}

std::shared_ptr<QSvgRenderer> BrandImages::image(const QString& name) const {
    if (folder_) {
        const auto file = *folder_ / (name.toStdString() + ".svg");
        std::error_code error;
        if (std::filesystem::is_regular_file(file, error)) {
            auto drawing = std::make_shared<QSvgRenderer>(QString::fromStdString(file.string()));
            if (drawing->isValid()) {
                return drawing;
            }
        }
    }
    static const duruzivoza::Logger log("app");
    log.error("%{public}s missing from the app's resource bundle", {name.toStdString()});
    return nullptr;
}

// BrandMark

BrandMark::BrandMark(double size, const BrandImages& images, QWidget* parent)
    : QWidget(parent), size_(size), drawing_(images.image(QStringLiteral("Mark"))) {
    const int side = drawing_ ? static_cast<int>(std::ceil(size_)) : 0;
    setFixedSize(side, side);
    setVisible(drawing_ != nullptr);
    if (!drawing_) {
        // Takes no room in a layout either.
        auto policy = sizePolicy();
        policy.setRetainSizeWhenHidden(false);
        setSizePolicy(policy);
    }
}

QSize BrandMark::sizeHint() const {
    const int side = drawing_ ? static_cast<int>(std::ceil(size_)) : 0;
    return {side, side};
}

void BrandMark::paintEvent(QPaintEvent*) {
    if (!drawing_) {
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // Fitted: the aspect ratio kept, centred in the square.
    QSizeF natural = drawing_->defaultSize();
    if (natural.isEmpty()) {
        natural = QSizeF(size_, size_);
    }
    const QSizeF fitted = natural.scaled(QSizeF(size_, size_), Qt::KeepAspectRatio);
    const QRectF box((width() - fitted.width()) / 2, (height() - fitted.height()) / 2, fitted.width(), fitted.height());
    drawing_->render(&painter, box);
}

// BrandIcon

QIcon BrandIcon::of(const BrandImages& images) {
    const auto drawing = images.image(QStringLiteral("Mark"));
    QIcon icon;
    if (!drawing) {
        return icon;
    }
    QSizeF natural = drawing->defaultSize();
    for (const int side : sizes) {
        QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        const QSizeF fitted =
            (natural.isEmpty() ? QSizeF(side, side) : natural).scaled(QSizeF(side, side), Qt::KeepAspectRatio);
        drawing->render(&painter, QRectF((side - fitted.width()) / 2, (side - fitted.height()) / 2, fitted.width(),
                                         fitted.height()));
        painter.end();
        icon.addPixmap(QPixmap::fromImage(image));
    }
    return icon;
}

// BrandLockup

BrandLockup::BrandLockup(double markSize, std::optional<double> nameSize, const BrandImages& images, QWidget* parent)
    : QWidget(parent), markSize_(markSize), nameSize_(nameSize), mark_(new BrandMark(markSize, images, this)) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(productName);
}

double BrandLockup::gap() const { return mark_->hasImage() ? markSize_ * 0.16 : 0.0; }

double BrandLockup::nameSize() const { return nameSize_.value_or(markSize_ * 0.56); }

QFont BrandLockup::nameFont() const {
    auto font = Typography::system(nameSize(), QFont::Bold);
    font.setLetterSpacing(QFont::AbsoluteSpacing, -0.3);
    return font;
}

QRectF BrandLockup::nameRect() const {
    const QFontMetricsF metrics(nameFont());
    const double markWidth = mark_->hasImage() ? markSize_ : 0.0;
    const double left = markWidth + gap();
    const QRectF box(left, (height() - metrics.height()) / 2, metrics.horizontalAdvance(productName), metrics.height());
    if (layoutDirection() == Qt::RightToLeft) {
        return {width() - box.right(), box.y(), box.width(), box.height()};
    }
    return box;
}

QSize BrandLockup::sizeHint() const {
    const QFontMetricsF metrics(nameFont());
    const double markWidth = mark_->hasImage() ? markSize_ : 0.0;
    return {static_cast<int>(std::ceil(markWidth + gap() + metrics.horizontalAdvance(productName))),
            static_cast<int>(std::ceil(std::max(mark_->hasImage() ? markSize_ : 0.0, metrics.height())))};
}

void BrandLockup::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (mark_->hasImage()) {
        const int side = static_cast<int>(std::ceil(markSize_));
        const int top = (height() - side) / 2;
        const int left = layoutDirection() == Qt::RightToLeft ? width() - side : 0;
        mark_->setGeometry(left, top, side, side);
    }
}

void BrandLockup::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setFont(nameFont());
    painter.setPen(Brand::label().current());
    painter.drawText(nameRect(), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, productName);
}

// MenuBarMark

namespace MenuBarMark {

std::optional<QImage> plain(const BrandImages& images, const QColor& colour, double devicePixelRatio) {
    const auto drawing = images.image(QStringLiteral("MenuBarIcon"));
    if (!drawing) {
        return std::nullopt;
    }
    QSizeF size = drawing->defaultSize();
    if (size.isEmpty()) {
        size = QSizeF(18, 18);
    }
    QImage stencil(static_cast<int>(std::ceil(size.width() * devicePixelRatio)),
                   static_cast<int>(std::ceil(size.height() * devicePixelRatio)), QImage::Format_ARGB32_Premultiplied);
    stencil.fill(Qt::transparent);
    {
        QPainter painter(&stencil);
        painter.setRenderHint(QPainter::Antialiasing);
        drawing->render(&painter, QRectF(QPointF(0, 0), QSizeF(stencil.size())));
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(stencil.rect(), colour);
    }
    stencil.setDevicePixelRatio(devicePixelRatio);
    return stencil;
}

QImage dotted(const QImage& plain, const QColor& dotColour) {
    const double ratio = plain.devicePixelRatio();
    const QSizeF size = plain.deviceIndependentSize();
    QImage result(static_cast<int>(std::ceil((size.width() + 5) * ratio)), plain.height(),
                  QImage::Format_ARGB32_Premultiplied);
    result.setDevicePixelRatio(ratio);
    result.fill(Qt::transparent);
    QPainter painter(&result);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.drawImage(QRectF(QPointF(0, 0), size), plain);
    // The top-right 5 × 5 square (the top edge is y = 0 here).
    const QRectF dot(size.width(), 0, 5, 5);
    painter.setCompositionMode(QPainter::CompositionMode_Clear);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::black);
    painter.drawEllipse(dot.adjusted(-1, -1, 1, 1));
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.setBrush(dotColour);
    painter.drawEllipse(dot);
    return result;
}

std::optional<QImage> withUpdateDot(const BrandImages& images, const QColor& colour, double devicePixelRatio) {
    const auto mark = plain(images, colour, devicePixelRatio);
    if (!mark) {
        return std::nullopt;
    }
    return dotted(*mark, colour);
}

std::optional<QImage> forTray(const BrandImages& images, bool updateWaits, double devicePixelRatio) {
    const QColor ink = Brand::label().current();
    return updateWaits ? withUpdateDot(images, ink, devicePixelRatio) : plain(images, ink, devicePixelRatio);
}

} // namespace MenuBarMark

} // namespace deruzev

#include "moc_BrandMark.cpp"
