#pragma once

#include "Interface/Design/DesignTokens.h"

#include <QAbstractButton>
#include <QFont>
#include <QLocale>
#include <QPointer>
#include <QStringList>
#include <QTextOption>
#include <QWidget>
#include <optional>
#include <vector>

class QVariantAnimation;

namespace deruzev {

// Fonts of the design. Sizes are points, and a point is a logical pixel.
namespace Typography {

QFont system(double points, QFont::Weight weight = QFont::Normal);
QFont monospaced(double points, QFont::Weight weight = QFont::Normal);
// Upper case by the rules of the text's language (Turkish i becomes İ).
QString upperCased(const QString& text, const QLocale& locale);
// Whether the text holds letters of a script that joins them (Arabic,
// Syriac, N'Ko, Mongolian…): spacing letters apart would break their joins.
bool joinsLetters(const QString& text);
// `font` with `tracking` points between letters for `text`; none in a text
// whose letters join.
QFont tracked(QFont font, double tracking, const QString& text);

} // namespace Typography

// The current tab's tint, handed down the widget tree: a widget reads the tint
// set on it or on its nearest ancestor; outside any tab it is Brand::accent.
namespace TabTint {

void set(QWidget* widget, const AppearanceColor& tint);
AppearanceColor of(const QWidget* widget);

} // namespace TabTint

// Draws the card surface in `rect`: a rounded rectangle (radius 12) filled
// with Brand::cardFill and outlined inside its edge by 1 point of cardStroke.
void paintCardSurface(QPainter& painter, const QRectF& rect);
// The same for a widget's repaint of `repainted`: only the fill where that
// lies wholly inside the corners and the border.
void paintCardSurface(QPainter& painter, const QRect& rect, const QRect& repainted);

// Draws a switch in `track`: a capsule tinted with the accent when on, and a
// white knob at the trailing end when on (mirrored right to left). A focus
// ring around it when `focused`. Dimming a disabled switch is the caller's.
void paintSwitch(QPainter& painter, const QRectF& track, bool on, Qt::LayoutDirection direction, bool focused = false);

// `text` wrapped to `width` in at most `maxLines` lines, the last one holding
// the rest of the text cut at its end.
QStringList linesCutAtEnd(const QString& text, const QFont& font, double width, int maxLines,
                          QTextOption::WrapMode wrap = QTextOption::WordWrap);

// One line of text that fits its width: cut at its end with an ellipsis when
// it is wider. A widget that draws cut text keeps the whole of it as its
// tooltip (unless the widget has a tooltip of its own), and drops that tooltip
// again once everything fits. A widget drawing one text asks `line`; one
// drawing several wraps its paint in `begin` and `end` and asks `fitted` for
// each, so the tooltip holds what its last paint cut.
namespace CutText {

QString line(QWidget* widget, const QString& text, const QFont& font, double width);
void begin(QWidget* widget);
QString fitted(QWidget* widget, const QString& text, const QFont& font, double width);
// Notes a text the widget shortened or left out by a rule of its own.
void note(QWidget* widget, const QString& wholeText);
void end(QWidget* widget);
// Whether the widget's last paint cut any of its text, and the whole texts it cut.
bool isCut(const QWidget* widget);
QStringList wholeTexts(const QWidget* widget);

} // namespace CutText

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

// A small upper-case monospaced caption with an optional symbol before it.
class MonoLabel : public QWidget {
    Q_OBJECT

public:
    MonoLabel(QString text, std::optional<QString> symbol, AppearanceColor tint, double tracking,
              QWidget* parent = nullptr);

    // The text as shown: upper case in the widget's language.
    QString shownText() const;

    // Draws a label as this widget draws itself, in `rect` (vertically
    // centred, from the leading edge), for painted views; answers its width.
    static double paint(QPainter& painter, const QRectF& rect, const QString& text,
                        const std::optional<QString>& symbol, const QColor& tint, double tracking,
                        const QLocale& locale, Qt::LayoutDirection direction);
    // The width and height such a label takes.
    static QSizeF size(const QString& text, bool hasSymbol, double tracking, const QLocale& locale);
    QRectF symbolRect() const;
    QRectF textRect() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QFont labelFont() const;

    QString text_;
    std::optional<QString> symbol_;
    AppearanceColor tint_;
    double tracking_;
};

// A small outlined chip of monospaced text, in its tint or, without one, in
// the secondary text colour with the chip edge colour.
class MonoChip : public QWidget {
    Q_OBJECT

public:
    MonoChip(QString text, std::optional<AppearanceColor> tint, QWidget* parent = nullptr);

    QColor textColour() const;
    QColor outlineColour() const;

    QSize sizeHint() const override;

    // The same chip drawn by a painted row into `rect`, and its size for a text.
    static void paint(QPainter& painter, const QRectF& rect, const QString& text,
                      const std::optional<AppearanceColor>& tint);
    static QSizeF size(const QString& text);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString text_;
    std::optional<AppearanceColor> tint_;
};

// A one-line monospaced footnote, cut at its end when too long.
class MonoFoot : public QWidget {
    Q_OBJECT

public:
    explicit MonoFoot(QString text, QWidget* parent = nullptr);

    QSize sizeHint() const override;

    // The same line drawn by a painted view into `rect`, and its height.
    static void paint(QPainter& painter, const QRectF& rect, const QString& text, Qt::LayoutDirection direction);
    static double lineHeight();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString text_;
};

// A large figure with an optional unit, on one line; when the width is short
// the text shrinks, down to 70% of its size and no further.
class Figure : public QWidget {
    Q_OBJECT

public:
    static constexpr double minimumScale = 0.7;

    Figure(QString value, std::optional<QString> unit, QWidget* parent = nullptr);

    // The scale the figure is drawn at in a given width.
    double scale(double width) const;
    static double scale(const QString& value, const std::optional<QString>& unit, double width);

    // The same figure drawn by a painted view into `rect` (vertically
    // centred, from the leading edge), and the height of its line.
    static void paint(QPainter& painter, const QRectF& rect, const QString& value, const std::optional<QString>& unit,
                      Qt::LayoutDirection direction);
    static double lineHeight();

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double naturalWidth() const;
    static double naturalWidth(const QString& value, const std::optional<QString>& unit);

    QString value_;
    std::optional<QString> unit_;
};

// A thin capsule meter: the track across the whole width and a fill of the
// fraction. Any positive fraction shows at least a round dot; over-full fills
// the track; zero, negative or not-a-number shows no fill. Changes move with
// Brand::settle.
class Meter : public QWidget {
    Q_OBJECT

public:
    Meter(double fraction, AppearanceColor tint, double height, QWidget* parent = nullptr);

    // The fill's width for a fraction on a track `width` wide and `height` tall.
    static double fillWidth(double fraction, double width, double height);
    // The same meter drawn by a painted row into `track`, without movement.
    static void paint(QPainter& painter, const QRectF& track, double fraction, const AppearanceColor& tint,
                      Qt::LayoutDirection direction);

    void setFraction(double fraction);
    double fraction() const { return fraction_; }
    // The fill width the meter is moving to, and the one drawn now.
    double targetFillWidth() const;
    double shownFillWidth() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    double fraction_;
    AppearanceColor tint_;
    double height_;
    double shownFraction_;
    QVariantAnimation* animation_;
};

// Content padded on every edge, stretched to the full width, on the card surface.
class Card : public QWidget {
    Q_OBJECT

public:
    Card(double padding, QWidget* content, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// A capsule chip with a coloured dot and a monospaced label.
class StatusChip : public QWidget {
    Q_OBJECT

public:
    StatusChip(QString label, AppearanceColor tint, QWidget* parent = nullptr);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString label_;
    AppearanceColor tint_;
};

// The capsule button looks: primary (filled with the accent), secondary
// (outlined; the whole capsule takes clicks) and destructive (filled with
// Brand::danger, for an action that cannot be taken back).
enum class CapsuleStyle { primary, secondary, destructive };

class CapsuleButton : public QAbstractButton {
    Q_OBJECT

public:
    CapsuleButton(QString text, CapsuleStyle style, QWidget* parent = nullptr);

    CapsuleStyle capsuleStyle() const { return style_; }
    void setCapsuleStyle(CapsuleStyle style);

    // The body's opacity: 0.45 disabled (pressed or not), 0.84 pressed, else 1.
    static double bodyOpacity(bool isEnabled, bool isPressed);

    // A symbol (Symbols' name) before the text, 6 points from it; none by default.
    void setSymbol(std::optional<QString> name);
    const std::optional<QString>& symbol() const { return symbol_; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& position) const override;

private:
    CapsuleStyle style_;
    std::optional<QString> symbol_;
};

// A row of segments of which one is chosen: a rounded track with the chosen
// segment raised on it. A click or the arrow keys choose a segment and emit
// `chosen`; `setSelectedIndex` changes the choice without it. Mirrored for
// right-to-left languages.
class SegmentedControl : public QWidget {
    Q_OBJECT

public:
    explicit SegmentedControl(QStringList titles, QWidget* parent = nullptr);

    const QStringList& titles() const { return titles_; }
    // The chosen segment; -1 for none.
    int selectedIndex() const { return selected_; }
    void setSelectedIndex(int index);
    // As a click on the segment does.
    void choose(int index);
    // Where a segment is drawn, in widget coordinates.
    QRectF segmentRect(int index) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // What every row of segments shares (this control and the pane picker):
    // the titles' font, the room on each side of a title, and the segments'
    // widths in `available` points — each its title's width plus that room,
    // every segment giving up the same share, in whole points, when they do
    // not fit. `naturalWidth` is what they take when they fit.
    static QFont segmentFont();
    static constexpr double segmentTextPadding = 12;
    static std::vector<double> segmentWidths(const QStringList& titles, double available);
    static double naturalWidth(const QStringList& titles);

signals:
    void chosen(int index);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QStringList titles_;
    int selected_ = -1;
};

} // namespace deruzev
