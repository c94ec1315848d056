#pragma once

#include <QRect>
#include <QRectF>
#include <QSize>
#include <QString>
#include <QWidget>

namespace deruzev {

// The top of a page: the title, its one-line subtitle and a trailing control.
// The subtitle gives way first: it is cut at its end (with an ellipsis) so
// that the title and the trailing control always show in full. Mirrored for
// right-to-left languages.
class PageHeader : public QWidget {
    Q_OBJECT

public:
    PageHeader(QString title, QString subtitle, QWidget* trailing, QWidget* parent = nullptr);

    // Where each part sits now, in widget coordinates.
    QRectF titleRect() const;
    QRectF subtitleRect() const;
    QRect trailingRect() const;
    // The subtitle as drawn (possibly cut short).
    QString shownSubtitle() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // Lays the parts out for the current size and direction, unless done.
    void layoutParts() const;

    QString title_;
    QString subtitle_;
    QWidget* trailing_;
    mutable QSize laidOutFor_;
    mutable Qt::LayoutDirection laidOutDirection_ = Qt::LeftToRight;
    mutable QRectF titleRect_;
    mutable QRectF subtitleRect_;
    mutable QString shownSubtitle_;
};

} // namespace deruzev
