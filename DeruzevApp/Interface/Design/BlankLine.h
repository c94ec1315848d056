#pragma once

#include <QFont>
#include <QWidget>

namespace deruzev {

// Reserves the height of one line of text in a font and lays its content
// over it, aligned as asked: a row keeps its height whether or not it shows
// any text. The reserved line itself is never read out by accessibility.
class BlankLine : public QWidget {
    Q_OBJECT

public:
    BlankLine(QFont font, Qt::Alignment alignment, QWidget* content, QWidget* parent = nullptr);

    // One line of the font.
    int lineHeight() const;
    QWidget* content() const { return content_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void place();

    QFont font_;
    Qt::Alignment alignment_;
    QWidget* content_;
};

} // namespace deruzev
