/*
 * Measures and paints the design's widgets with QPainter, on shared fonts, shapes and colours.
 * Boxes are laid out left to right and then flipped for right-to-left languages. Several widgets
 * pair their own painting with a static paint, so the same look can be drawn inside another
 * widget. Texts that may be too long go through CutText, which keeps its state in dynamic
 * properties of the widget and turns it into a tooltip; begin, the fitted calls and end must run
 * in that order.
 */
#include "Interface/Design/Components.h"

#include "Interface/Design/Symbols.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScreen>
#include <QTextLayout>
#include <QVariantAnimation>
#include <cmath>
#include <functional>
#include <numeric>

namespace deruzev {
namespace {

// Reads the primary screen's density anew on each call. Without a GUI application or a screen it
// answers 96 instead of reaching through a null pointer.
double logicalDpi() {
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr && QGuiApplication::primaryScreen()) {
        return QGuiApplication::primaryScreen()->logicalDotsPerInchY();
    }
    return 96.0;
}

// Qt takes font sizes in 72nds of an inch, so the pixel size is converted with the screen's
// density: at 96 dots an inch, 13 becomes 9.75 and is drawn at 13 pixels. setPointSizeF keeps
// fractions such as 11.5, which setPixelSize, taking whole numbers, would lose.
QFont sized(QFont font, double points, QFont::Weight weight) {
    // A design point is a logical pixel.
    font.setPointSizeF(points * 72.0 / logicalDpi());
    font.setWeight(weight);
    return font;
}

// Rounds up because a size rounded down would leave a text slightly less room than it measures:
// 40.2 by 13.5 gives 41 by 14.
QSize ceilSize(double width, double height) {
    return {static_cast<int>(std::ceil(width)), static_cast<int>(std::ceil(height))};
}

// Flips a box inside a space that starts at 0 and is `width` wide: x 10 with width 20 in a space
// of 100 becomes x 70. A rect that belongs elsewhere has to be translated after the flip, not
// before.
QRectF mirrored(const QRectF& rect, double width, bool rightToLeft) {
    if (!rightToLeft) {
        return rect;
    }
    return {width - rect.x() - rect.width(), rect.y(), rect.width(), rect.height()};
}

// Half the shorter side as the radius makes the short ends half circles: 60 by 20 gets radius 10,
// and a square becomes a circle.
QPainterPath capsule(const QRectF& rect) {
    QPainterPath path;
    const double radius = std::min(rect.width(), rect.height()) / 2;
    path.addRoundedRect(rect, radius, radius);
    return path;
}

// A 1-point outline drawn inside the shape's edge.
void strokeInside(QPainter& painter, const QRectF& rect, const std::function<QPainterPath(const QRectF&)>& shape,
                  const QColor& colour) {
    // This pen and the empty brush stay set in the painter afterwards. A caller has to draw its
    // outline last, set its own pen again, or wrap the call in save and restore.
    QPen pen(colour, 1.0);
    pen.setCapStyle(Qt::FlatCap);
    pen.setJoinStyle(Qt::MiterJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    // A pen is centred on its path. For a rect from 0 to 20 the path runs from 0.5 to 19.5, so the
    // line covers 0 to 1 and 19 to 20 and nothing outside the rect.
    painter.drawPath(shape(rect.adjusted(0.5, 0.5, -0.5, -0.5)));
}

} // namespace

namespace Typography {

QFont system(double points, QFont::Weight weight) {
    return sized(QFont(QStringLiteral("DejaVu Sans")), points, weight);
}

// The style hint steers Qt to another fixed-width family when the named one is not installed.
QFont monospaced(double points, QFont::Weight weight) {
    QFont font(QStringLiteral("DejaVu Sans Mono"));
    font.setStyleHint(QFont::Monospace);
    return sized(font, points, weight);
}

QString upperCased(const QString& text, const QLocale& locale) { return locale.toUpper(text); }

// Tells whether a text holds letters of a joined script such as Arabic. One such letter is enough,
// so a text that mixes Latin and Arabic counts as joined.
bool joinsLetters(const QString& text) {
    for (const QChar character : text) {
        switch (character.joiningType()) {
        case QChar::Joining_Dual:
        case QChar::Joining_Right:
        case QChar::Joining_Left:
        case QChar::Joining_Causing:
            return true;
        default:
            break;
        }
    }
    return false;
}

// Extra spacing would tear apart the strokes that connect joined letters, so such a text gets 0
// whatever tracking was asked for. The text is passed in because a font alone does not know what
// it will draw.
QFont tracked(QFont font, double tracking, const QString& text) {
    font.setLetterSpacing(QFont::AbsoluteSpacing, joinsLetters(text) ? 0.0 : tracking);
    return font;
}

} // namespace Typography

namespace TabTint {

namespace {
constexpr const char* property = "deruzev.tabTint";
}

// Stores the tint as a dynamic property, so any widget can carry one without a class of its own.
// Descendants find it through `of`.
void set(QWidget* widget, const AppearanceColor& tint) {
    widget->setProperty(property, QVariant::fromValue(tint));
    widget->update();
}

// Walks from the widget up through its parents and takes the first tint found, so an inner tint
// wins over an outer one. With none on the way, or with a null widget, the answer is the accent.
AppearanceColor of(const QWidget* widget) {
    for (auto* at = widget; at != nullptr; at = at->parentWidget()) {
        const auto value = at->property(property);
        if (value.isValid()) {
            return value.value<AppearanceColor>();
        }
    }
    return Brand::accent();
}

} // namespace TabTint

// Breaks the text into lines of `width` and returns at most maxLines of them, the last one elided
// if more text remains than it can hold. With maxLines of 0 or less the limit is never met and the
// lines come back uncut.
QStringList linesCutAtEnd(const QString& text, const QFont& font, double width, int maxLines,
                          QTextOption::WrapMode wrap) {
    QStringList lines;
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(wrap);
    layout.setTextOption(option);
    layout.beginLayout();
    while (true) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) {
            break;
        }
        line.setLineWidth(width);
        if (lines.size() == maxLines - 1) {
            const QString rest = text.mid(line.textStart()).simplified();
            lines << QFontMetricsF(font).elidedText(rest, Qt::ElideRight, width);
            break;
        }
        lines << text.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    return lines;
}

// Paints the track, the knob and, when asked, a focus ring. The ring lies outside `track`, so the
// caller must leave room around it: its 1.5-point pen, centred 1.5 points out, reaches 2.25 points
// beyond the edge.
void paintSwitch(QPainter& painter, const QRectF& track, bool on, Qt::LayoutDirection direction, bool focused) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const double radius = track.height() / 2;
    painter.setPen(Qt::NoPen);
    painter.setBrush(on ? Brand::accent().current() : Brand::chipEdge().current());
    painter.drawRoundedRect(track, radius, radius);
    // Two points of track show around the knob: a track 16 high gets a knob of 12.
    const double knob = track.height() - 4;
    // True means the right-hand end, whatever the direction. Left to right, "on" puts the knob at
    // the right; right to left, "on" puts it at the left and "off" at the right.
    const bool atTrailing = on != (direction == Qt::RightToLeft);
    const double x = atTrailing ? track.right() - 2 - knob : track.left() + 2;
    painter.setBrush(Qt::white);
    painter.drawEllipse(QRectF(x, track.top() + 2, knob, knob));
    if (focused) {
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(Brand::accentStroke().current(), 1.5));
        painter.drawRoundedRect(track.adjusted(-1.5, -1.5, 1.5, 1.5), radius + 1.5, radius + 1.5);
    }
    painter.restore();
}

namespace {
constexpr double cardCornerRadius = 12;
} // namespace

// strokeInside changes the pen and the brush, so the painter's state is saved and given back to
// the caller.
void paintCardSurface(QPainter& painter, const QRectF& rect) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const CornerShape card{cardCornerRadius};
    painter.fillPath(card.path(rect), Brand::cardFill().current());
    strokeInside(
        painter, rect, [&](const QRectF& r) { return card.path(r); }, Brand::cardStroke().current());
    painter.restore();
}

void paintCardSurface(QPainter& painter, const QRect& rect, const QRect& repainted) {
    // A repaint wholly inside the corners and the border (a child's animation,
    // frame by frame) needs only the fill there: the same pixels, without
    // tracing the whole outline for them.
    const int inset = static_cast<int>(std::ceil(cardCornerRadius));
    // The inset equals the corner radius of 12, which also clears the 1-point border. On a 300 by
    // 100 card the plain inner area is 276 by 76; a repaint that reaches even one pixel outside it
    // takes the full path below.
    if (rect.adjusted(inset, inset, -inset, -inset).contains(repainted)) {
        painter.fillRect(repainted, Brand::cardFill().current());
        return;
    }
    paintCardSurface(painter, QRectF(rect));
}

// PageHeader

namespace {

constexpr double headerLeading = 28;
constexpr double headerTop = 20;
constexpr double headerBottom = 14;
constexpr double titleSpacing = 14;
constexpr double spacerMinimum = 16;

QFont titleFont() { return Typography::system(22, QFont::DemiBold); }
QFont subtitleFont() { return Typography::monospaced(11.5); }

} // namespace

// `trailing` may be null. Otherwise the header becomes its parent, and so its owner, and places it
// by hand in layoutParts instead of through a layout.
PageHeader::PageHeader(QString title, QString subtitle, QWidget* trailing, QWidget* parent)
    : QWidget(parent), title_(std::move(title)), subtitle_(std::move(subtitle)), trailing_(trailing) {
    if (trailing_) {
        trailing_->setParent(this);
    }
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    layoutParts();
}

// The getters lay out first, so their answers fit the current size even before the header has been
// painted.
QRectF PageHeader::titleRect() const {
    layoutParts();
    return titleRect_;
}

QRectF PageHeader::subtitleRect() const {
    layoutParts();
    return subtitleRect_;
}

QString PageHeader::shownSubtitle() const {
    layoutParts();
    return shownSubtitle_;
}

QRect PageHeader::trailingRect() const {
    layoutParts();
    return trailing_ != nullptr ? trailing_->geometry() : QRect();
}

// The row is as high as the taller of the title and the trailing widget: with a title of 26 and a
// trailing widget of 32, the header asks for 20 + 32 + 14 = 66.
QSize PageHeader::sizeHint() const {
    const QFontMetricsF title(titleFont());
    const QFontMetricsF subtitle(subtitleFont());
    const QSize trailing = trailing_ ? trailing_->sizeHint() : QSize();
    const double rowHeight = std::max(title.height(), static_cast<double>(trailing.height()));
    return ceilSize(headerLeading + title.horizontalAdvance(title_) + titleSpacing +
                        subtitle.horizontalAdvance(subtitle_) + spacerMinimum + trailing.width() + headerLeading,
                    headerTop + rowHeight + headerBottom);
}

// Leaves out the subtitle's width, because the subtitle is the part that gives way when room is
// short; the title and the trailing widget keep theirs.
QSize PageHeader::minimumSizeHint() const {
    const QFontMetricsF title(titleFont());
    const QSize trailing = trailing_ ? trailing_->sizeHint() : QSize();
    return {static_cast<int>(std::ceil(headerLeading + title.horizontalAdvance(title_) + titleSpacing + spacerMinimum +
                                       trailing.width() + headerLeading)),
            sizeHint().height()};
}

void PageHeader::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutParts();
}

void PageHeader::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LayoutDirectionChange || event->type() == QEvent::FontChange) {
        // An invalid size never equals the widget's own, so this makes layoutParts run again.
        // Without it a font change, which leaves size and direction as they were, would keep the
        // old boxes.
        laidOutFor_ = QSize();
        layoutParts();
        update();
    }
    QWidget::changeEvent(event);
}

// Works out the boxes and moves the trailing widget, but returns at once while size and direction
// match the last run. Anything else that should alter the boxes must clear laidOutFor_ first, as
// changeEvent does. It is const so that the getters can call it; the results are a cache.
void PageHeader::layoutParts() const {
    if (laidOutFor_ == size() && laidOutDirection_ == layoutDirection()) {
        return;
    }
    laidOutFor_ = size();
    laidOutDirection_ = layoutDirection();
    const QFontMetricsF title(titleFont());
    const QFontMetricsF subtitle(subtitleFont());
    const QSize trailingSize = trailing_ ? trailing_->sizeHint() : QSize(0, 0);
    const double width = this->width();
    const double rowHeight = std::max(title.height(), static_cast<double>(trailingSize.height()));
    const double rowTop = headerTop;
    // Title and subtitle share one baseline despite their different sizes. With a row of 32, a
    // title 26 high and an ascent of 20, it lies at 20 + 3 + 20 = 43; a subtitle with an ascent of
    // 10 then starts at 33.
    const double baseline = rowTop + (rowHeight - title.height()) / 2 + title.ascent();
    const bool rightToLeft = layoutDirection() == Qt::RightToLeft;

    // Laid out left to right, then mirrored for right-to-left languages.
    QRectF titleBox(headerLeading, baseline - title.ascent(), title.horizontalAdvance(title_), title.height());
    QRectF trailingBox(width - headerLeading - trailingSize.width(), rowTop + (rowHeight - trailingSize.height()) / 2,
                       trailingSize.width(), trailingSize.height());
    const double subtitleLeft = titleBox.right() + titleSpacing;
    // The subtitle gets what is left between the title and the trailing widget. In a header 600
    // wide with a title of 120 and a trailing widget of 100, it starts at 162 and may use 472 - 16
    // - 162 = 294. Zero room is the floor when the two already meet.
    const double subtitleRoom = std::max(0.0, trailingBox.left() - spacerMinimum - subtitleLeft);
    // The whole subtitle is the header's tooltip while it is cut.
    shownSubtitle_ = CutText::line(const_cast<PageHeader*>(this), subtitle_, subtitleFont(), subtitleRoom);
    QRectF subtitleBox(subtitleLeft, baseline - subtitle.ascent(),
                       std::min(subtitleRoom, subtitle.horizontalAdvance(shownSubtitle_)), subtitle.height());

    titleRect_ = mirrored(titleBox, width, rightToLeft);
    subtitleRect_ = mirrored(subtitleBox, width, rightToLeft);
    if (trailing_) {
        // Widgets sit on whole pixels; toAlignedRect rounds outward, so the trailing widget does
        // not end up smaller than the size it asked for.
        trailing_->setGeometry(mirrored(trailingBox, width, rightToLeft).toAlignedRect());
    }
}

void PageHeader::paintEvent(QPaintEvent*) {
    layoutParts();
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setLayoutDirection(layoutDirection());
    painter.setFont(titleFont());
    painter.setPen(Brand::label().current());
    // Not clipped to the line's box: an underscore or a letter of a fallback
    // font reaches below the font's own descent.
    painter.drawText(titleRect_, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine | Qt::TextDontClip, title_);
    if (!shownSubtitle_.isEmpty()) {
        painter.setFont(subtitleFont());
        painter.setPen(Brand::tertiaryLabel().current());
        painter.drawText(subtitleRect_, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine | Qt::TextDontClip,
                         shownSubtitle_);
    }
}

// CutText

namespace {
// The first property holds the whole texts cut in the last finished pass, the second gathers those
// of the pass under way, and the third remembers the tooltip set here, to tell it from one the
// widget set itself.
constexpr const char* cutTextsProperty = "deruzevCutTexts";
constexpr const char* cutPaintProperty = "deruzevCutPaint";
constexpr const char* cutTipProperty = "deruzevCutTip";
} // namespace

// A complete pass for a widget with a single text. Calling it twice in one paint would start the
// list over and lose the first text, so a widget with several texts calls begin, fitted and end
// itself.
QString CutText::line(QWidget* widget, const QString& text, const QFont& font, double width) {
    begin(widget);
    QString shown = fitted(widget, text, font, width);
    end(widget);
    return shown;
}

void CutText::begin(QWidget* widget) {
    if (widget != nullptr) {
        widget->setProperty(cutPaintProperty, QStringList());
    }
}

// Returns the text unchanged when it fits; otherwise notes the whole text for the tooltip and
// returns it elided. The slack applies to both steps: 100.3 points in a room of 100 stay whole. A
// null widget still gets the fitted text, without a note.
QString CutText::fitted(QWidget* widget, const QString& text, const QFont& font, double width) {
    const QFontMetricsF metrics(font);
    // Half a point of slack: a text measured as wide as its room fits.
    if (metrics.horizontalAdvance(text) <= width + 0.5) {
        return text;
    }
    note(widget, text);
    return metrics.elidedText(text, Qt::ElideRight, std::max(0.0, width) + 0.5);
}

void CutText::note(QWidget* widget, const QString& wholeText) {
    if (widget != nullptr) {
        QStringList texts = widget->property(cutPaintProperty).toStringList();
        // The same text cut in two places appears once in the tooltip.
        if (!texts.contains(wholeText)) {
            widget->setProperty(cutPaintProperty, texts << wholeText);
        }
    }
}

// Publishes the list gathered since begin and brings the tooltip in line with it. The list is
// stored before the tooltip check, so isCut and wholeTexts stay right for a widget that keeps its
// own tooltip.
void CutText::end(QWidget* widget) {
    if (widget == nullptr) {
        return;
    }
    const QStringList texts = widget->property(cutPaintProperty).toStringList();
    widget->setProperty(cutTextsProperty, texts);
    const QString ownTip = widget->property(cutTipProperty).toString();
    if (!widget->toolTip().isEmpty() && widget->toolTip() != ownTip) {
        return; // the widget's own tooltip stays
    }
    const QString tip = texts.join(QLatin1Char('\n'));
    widget->setProperty(cutTipProperty, tip);
    // Two texts cut give a tooltip of two lines; none cut gives an empty one, which removes the
    // tooltip set earlier. It is set only when it differs, since setToolTip sends the widget an
    // event and this runs during painting.
    if (widget->toolTip() != tip) {
        widget->setToolTip(tip);
    }
}

bool CutText::isCut(const QWidget* widget) { return !wholeTexts(widget).isEmpty(); }

// While a pass is under way this still answers with the list of the pass before, because end is
// what replaces it.
QStringList CutText::wholeTexts(const QWidget* widget) {
    return widget != nullptr ? widget->property(cutTextsProperty).toStringList() : QStringList();
}

// MonoLabel

namespace {
constexpr double monoLabelSpacing = 7;
constexpr double monoLabelSymbol = 11;
} // namespace

MonoLabel::MonoLabel(QString text, std::optional<QString> symbol, AppearanceColor tint, double tracking,
                     QWidget* parent)
    : QWidget(parent), text_(std::move(text)), symbol_(std::move(symbol)), tint_(std::move(tint)), tracking_(tracking) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

// The tracking depends on the text, so measuring and painting must both take their font from here
// or the widths would not agree.
QFont MonoLabel::labelFont() const {
    return Typography::tracked(Typography::monospaced(11, QFont::DemiBold), tracking_, text_);
}

QString MonoLabel::shownText() const { return Typography::upperCased(text_, locale()); }

QRectF MonoLabel::symbolRect() const {
    if (!symbol_) {
        return {};
    }
    const QRectF box(0, (height() - monoLabelSymbol) / 2, monoLabelSymbol, monoLabelSymbol);
    return mirrored(box, width(), layoutDirection() == Qt::RightToLeft);
}

// The box of the whole text at its natural width, even when the label is narrower; paintEvent cuts
// it down to the room there is.
QRectF MonoLabel::textRect() const {
    const QFontMetricsF metrics(labelFont());
    const double left = symbol_ ? monoLabelSymbol + monoLabelSpacing : 0;
    const QRectF box(left, (height() - metrics.height()) / 2, metrics.horizontalAdvance(shownText()), metrics.height());
    return mirrored(box, width(), layoutDirection() == Qt::RightToLeft);
}

QSize MonoLabel::sizeHint() const {
    const QFontMetricsF metrics(labelFont());
    const double symbol = symbol_ ? monoLabelSymbol + monoLabelSpacing : 0;
    return ceilSize(symbol + metrics.horizontalAdvance(shownText()), std::max(metrics.height(), monoLabelSymbol));
}

// Draws the label inside `rect` of another widget's painter and returns the width used, so the
// caller can place what follows. No widget is at hand here, so a cut text gets no tooltip.
double MonoLabel::paint(QPainter& painter, const QRectF& rect, const QString& text,
                        const std::optional<QString>& symbol, const QColor& tint, double tracking,
                        const QLocale& locale, Qt::LayoutDirection direction) {
    const auto font = Typography::tracked(Typography::monospaced(11, QFont::DemiBold), tracking, text);
    const QFontMetricsF metrics(font);
    const QString shown = Typography::upperCased(text, locale);
    const bool rightToLeft = direction == Qt::RightToLeft;
    const double left = symbol ? monoLabelSymbol + monoLabelSpacing : 0;
    const double textWidth = std::min(metrics.horizontalAdvance(shown), std::max(0.0, rect.width() - left));
    // Moves a box laid out from 0 into rect and flips it there when right to left. In a rect from
    // 10 to 110, a symbol at 0 to 11 first lands on 10 to 21 and then on 99 to 110.
    auto place = [&](QRectF box) {
        box.translate(rect.topLeft());
        return rightToLeft ? QRectF(rect.left() + rect.right() - box.right(), box.y(), box.width(), box.height()) : box;
    };
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    if (symbol) {
        Symbols::paint(painter,
                       place(QRectF(0, (rect.height() - monoLabelSymbol) / 2, monoLabelSymbol, monoLabelSymbol)),
                       *symbol, tint);
    }
    painter.setFont(font);
    painter.setPen(tint);
    // The half point of slack keeps a text measured exactly as wide as its room from being elided
    // by rounding.
    painter.drawText(place(QRectF(left, (rect.height() - metrics.height()) / 2, textWidth, metrics.height())),
                     Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine | Qt::TextDontClip,
                     metrics.elidedText(shown, Qt::ElideRight, textWidth + 0.5));
    painter.restore();
    return left + textWidth;
}

// The natural size of what `paint` draws; it must use the same font, upper-casing and symbol
// spacing. The height is at least the symbol's 11 points, with or without a symbol.
QSizeF MonoLabel::size(const QString& text, bool hasSymbol, double tracking, const QLocale& locale) {
    const auto font = Typography::tracked(Typography::monospaced(11, QFont::DemiBold), tracking, text);
    const QFontMetricsF metrics(font);
    const double symbol = hasSymbol ? monoLabelSymbol + monoLabelSpacing : 0;
    return {symbol + metrics.horizontalAdvance(Typography::upperCased(text, locale)),
            std::max(metrics.height(), monoLabelSymbol)};
}

void MonoLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor colour = tint_.current();
    if (symbol_) {
        Symbols::paint(painter, symbolRect(), *symbol_, colour);
    }
    painter.setFont(labelFont());
    painter.setPen(colour);
    // Cut at its end when the label is given less than its width.
    const double left = symbol_ ? monoLabelSymbol + monoLabelSpacing : 0;
    const double room = std::max(0.0, width() - left);
    const QString shown = CutText::line(this, shownText(), labelFont(), room);
    QRectF box = textRect();
    // textRect flips the box at its full width, which in a narrow right-to-left label would reach
    // past the left edge. With a symbol in a label 60 wide the room is 60 - 18 = 42, so a text of
    // 80 is given a box of 42 and flipped again.
    if (box.width() > room) {
        box = mirrored(QRectF(left, box.y(), room, box.height()), width(), layoutDirection() == Qt::RightToLeft);
    }
    painter.drawText(box, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine | Qt::TextDontClip, shown);
}

// MonoChip

namespace {
QFont chipFont() { return Typography::monospaced(10, QFont::Medium); }
} // namespace

MonoChip::MonoChip(QString text, std::optional<AppearanceColor> tint, QWidget* parent)
    : QWidget(parent), text_(std::move(text)), tint_(std::move(tint)) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QColor MonoChip::textColour() const { return (tint_ ? *tint_ : Brand::secondaryLabel()).current(); }

// A tint colours text and outline alike; without one the two take different colours, this one the
// chip edge and the text the secondary label.
QColor MonoChip::outlineColour() const { return (tint_ ? *tint_ : Brand::chipEdge()).current(); }

QSize MonoChip::sizeHint() const { return size(text_).toSize(); }

// The added 12 and 4 are the 6 points at each side and the 2 above and below that painting takes
// off again; the two have to change together.
QSizeF MonoChip::size(const QString& text) {
    const QFontMetricsF metrics(chipFont());
    return QSizeF(ceilSize(metrics.horizontalAdvance(text) + 12, metrics.height() + 4));
}

// Does not shorten the text, and TextDontClip lets a long one run past the outline, so `rect`
// should be as wide as `size` gives for the same text.
void MonoChip::paint(QPainter& painter, const QRectF& rect, const QString& text,
                     const std::optional<AppearanceColor>& tint) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setFont(chipFont());
    painter.setPen((tint ? *tint : Brand::secondaryLabel()).current());
    painter.drawText(rect.adjusted(6, 2, -6, -2), Qt::AlignCenter | Qt::TextSingleLine | Qt::TextDontClip, text);
    strokeInside(
        painter, rect, [](const QRectF& r) { return Brand::chip().path(r); },
        (tint ? *tint : Brand::chipEdge()).current());
    painter.restore();
}

void MonoChip::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setFont(chipFont());
    painter.setPen(textColour());
    painter.drawText(QRectF(rect()).adjusted(6, 2, -6, -2), Qt::AlignCenter | Qt::TextSingleLine | Qt::TextDontClip,
                     CutText::line(this, text_, chipFont(), width() - 12));
    // Drawn after the text, because strokeInside replaces the pen that the text needs.
    strokeInside(
        painter, rect(), [](const QRectF& r) { return Brand::chip().path(r); }, outlineColour());
}

// MonoFoot

namespace {
QFont footFont() { return Typography::monospaced(11); }
} // namespace

MonoFoot::MonoFoot(QString text, QWidget* parent) : QWidget(parent), text_(std::move(text)) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

QSize MonoFoot::sizeHint() const {
    const QFontMetricsF metrics(footFont());
    return ceilSize(metrics.horizontalAdvance(text_), metrics.height());
}

void MonoFoot::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // Called for its effect on the tooltip alone; the static paint below elides the text itself.
    CutText::line(this, text_, footFont(), width());
    paint(painter, QRectF(rect()), text_, layoutDirection());
}

void MonoFoot::paint(QPainter& painter, const QRectF& rect, const QString& text, Qt::LayoutDirection direction) {
    painter.save();
    painter.setFont(footFont());
    painter.setPen(Brand::secondaryLabel().current());
    const QFontMetricsF metrics(footFont());
    painter.setLayoutDirection(direction);
    // Leading alignment follows the painter's layout direction set above, so the text starts at
    // the right edge in right-to-left languages without a mirrored box.
    painter.drawText(rect, Qt::AlignLeading | Qt::AlignVCenter | Qt::TextSingleLine | Qt::TextDontClip,
                     metrics.elidedText(text, Qt::ElideRight, rect.width()));
    painter.restore();
}

double MonoFoot::lineHeight() { return QFontMetricsF(footFont()).height(); }

// Figure

namespace {
constexpr double figureSpacing = 3;
QFont valueFont(double scale) { return Typography::system(32 * scale, QFont::DemiBold); }
QFont unitFont(double scale) { return Typography::system(14 * scale, QFont::Medium); }
} // namespace

Figure::Figure(QString value, std::optional<QString> unit, QWidget* parent)
    : QWidget(parent), value_(std::move(value)), unit_(std::move(unit)) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

double Figure::naturalWidth() const { return naturalWidth(value_, unit_); }

// The width at full size: the value, then 3 points and the unit if there is one. `scale` compares
// this with the room available.
double Figure::naturalWidth(const QString& value, const std::optional<QString>& unit) {
    double width = QFontMetricsF(valueFont(1)).horizontalAdvance(value);
    if (unit) {
        width += figureSpacing + QFontMetricsF(unitFont(1)).horizontalAdvance(*unit);
    }
    return width;
}

double Figure::scale(double width) const { return scale(value_, unit_, width); }

// Shrinks a figure that is too wide, but not below minimumScale: a natural width of 200 in a room
// of 150 gives 0.75 if the minimum allows it. At the minimum the text may still be wider than its
// room. An empty figure has width 0 and answers 1, which avoids dividing by zero.
double Figure::scale(const QString& value, const std::optional<QString>& unit, double width) {
    const double natural = naturalWidth(value, unit);
    if (natural <= width || natural <= 0) {
        return 1.0;
    }
    return std::max(minimumScale, width / natural);
}

double Figure::lineHeight() { return QFontMetricsF(valueFont(1)).height(); }

// The height is that of the unscaled value, so a figure that shrinks to fit does not change the
// height of its row.
QSize Figure::sizeHint() const { return ceilSize(naturalWidth(), lineHeight()); }

void Figure::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paint(painter, QRectF(rect()), value_, unit_, layoutDirection());
}

void Figure::paint(QPainter& painter, const QRectF& rect, const QString& valueText,
                   const std::optional<QString>& unitText, Qt::LayoutDirection direction) {
    painter.save();
    painter.setRenderHint(QPainter::TextAntialiasing);
    const double factor = scale(valueText, unitText, rect.width());
    const QFontMetricsF value(valueFont(factor));
    const QFontMetricsF unit(unitFont(factor));
    // Value and unit stand on one baseline, taken from the value's font after scaling and measured
    // from the top of rect.
    const double baseline = (rect.height() - value.height()) / 2 + value.ascent();
    const bool rightToLeft = direction == Qt::RightToLeft;
    QRectF valueBox(0, baseline - value.ascent(), value.horizontalAdvance(valueText), value.height());
    painter.setFont(valueFont(factor));
    painter.setPen(Brand::label().current());
    // The flip works in a space that starts at 0, so the move to rect's corner comes after it.
    painter.drawText(mirrored(valueBox, rect.width(), rightToLeft).translated(rect.topLeft()),
                     Qt::AlignLeft | Qt::AlignTop, valueText);
    if (unitText) {
        // The gap shrinks by the same factor as the fonts, so the whole figure narrows in
        // proportion, as `scale` assumes.
        QRectF unitBox(valueBox.right() + figureSpacing * factor, baseline - unit.ascent(),
                       unit.horizontalAdvance(*unitText), unit.height());
        painter.setFont(unitFont(factor));
        painter.setPen(Brand::secondaryLabel().current());
        painter.drawText(mirrored(unitBox, rect.width(), rightToLeft).translated(rect.topLeft()),
                         Qt::AlignLeft | Qt::AlignTop, *unitText);
    }
    painter.restore();
}

// Meter

Meter::Meter(double fraction, AppearanceColor tint, double height, QWidget* parent)
    : QWidget(parent), fraction_(fraction), tint_(std::move(tint)), height_(height), shownFraction_(fraction),
      animation_(new QVariantAnimation(this)) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(static_cast<int>(std::ceil(height_)));
    animation_->setDuration(Brand::settle().durationMilliseconds);
    animation_->setEasingCurve(Brand::settle().curve);
    // Each animation step moves the shown fraction and leaves fraction_, the target, as it is.
    connect(animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        shownFraction_ = value.toDouble();
        update();
    });
}

// Turns a fraction into the width of the fill. Above zero the fill is at least as wide as it is
// high, so a tiny share still shows as a full circle: 0.01 of 200 points at height 6 gives 6, not
// 2. Anything over 1 fills the track.
double Meter::fillWidth(double fraction, double width, double height) {
    if (!(fraction > 0)) { // zero, negative and not-a-number alike
        return 0;
    }
    if (fraction > 1) {
        return std::max(width, height);
    }
    return std::max(fraction * width, height);
}

// Starts from the fraction on show, not from the old target, so a new value that comes in
// mid-animation continues without a jump: halfway from 0.2 to 0.6 the next run starts near where
// the bar stands.
void Meter::setFraction(double fraction) {
    const double from = std::isfinite(shownFraction_) ? std::clamp(shownFraction_, 0.0, 1.0) : 0.0;
    fraction_ = fraction;
    animation_->stop();
    // A hidden meter takes the new value at once, so it does not play an old change when it is
    // shown.
    if (!isVisible()) {
        shownFraction_ = fraction;
        update();
        return;
    }
    // Moves between clamped fractions; the fill rule applies at each step.
    animation_->setStartValue(from);
    animation_->setEndValue(std::isfinite(fraction) ? std::clamp(fraction, 0.0, 1.0) : 0.0);
    animation_->start();
}

double Meter::targetFillWidth() const { return fillWidth(fraction_, width(), height_); }

// At rest the width comes from the target itself; the animated fraction counts only while the
// animation runs.
double Meter::shownFillWidth() const {
    if (animation_->state() != QAbstractAnimation::Running) {
        return targetFillWidth();
    }
    return fillWidth(shownFraction_, width(), height_);
}

QSize Meter::sizeHint() const { return ceilSize(100, height_); }

void Meter::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    update();
}

// Draws a still meter anywhere in another widget. The fill is flipped in a space that starts at 0
// and then moved to the track.
void Meter::paint(QPainter& painter, const QRectF& track, double fraction, const AppearanceColor& tint,
                  Qt::LayoutDirection direction) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(capsule(track), Brand::meterTrack().current());
    const double fill = fillWidth(fraction, track.width(), track.height());
    if (fill > 0) {
        const QRectF local = mirrored(QRectF(0, 0, fill, track.height()), track.width(), direction == Qt::RightToLeft);
        painter.fillPath(capsule(local.translated(track.topLeft())), tint.current());
    }
    painter.restore();
}

void Meter::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF track(0, 0, width(), height_);
    painter.fillPath(capsule(track), Brand::meterTrack().current());
    const double fill = shownFillWidth();
    if (fill > 0) {
        painter.fillPath(capsule(mirrored(QRectF(0, 0, fill, height_), width(), layoutDirection() == Qt::RightToLeft)),
                         tint_.current());
    }
}

// Card

Card::Card(double padding, QWidget* content, QWidget* parent) : QWidget(parent) {
    // Adding the content to this layout makes the card its parent, and so its owner. The padding
    // is rounded to whole pixels, 12.5 to 13.
    auto* layout = new QHBoxLayout(this);
    const int margin = static_cast<int>(std::lround(padding));
    layout->setContentsMargins(margin, margin, margin, margin);
    layout->addWidget(content, 1, Qt::AlignLeading | Qt::AlignTop);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

void Card::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    // Passing the repainted part on allows the short path, a plain fill, when only something
    // inside the card changes.
    paintCardSurface(painter, rect(), event->rect());
}

// StatusChip

namespace {
QFont statusFont() { return Typography::monospaced(10.5, QFont::Medium); }
constexpr double statusDot = 6;
} // namespace

StatusChip::StatusChip(QString label, AppearanceColor tint, QWidget* parent)
    : QWidget(parent), label_(std::move(label)), tint_(std::move(tint)) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

// From edge to edge: 9 points, the dot of 6, a gap of 6, the label and 9 points. A label 40 wide
// makes a chip 70 wide.
QSize StatusChip::sizeHint() const {
    const QFontMetricsF metrics(statusFont());
    return ceilSize(9 + statusDot + 6 + metrics.horizontalAdvance(label_) + 9,
                    5 + std::max(metrics.height(), statusDot) + 5);
}

void StatusChip::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool rightToLeft = layoutDirection() == Qt::RightToLeft;
    const QFontMetricsF metrics(statusFont());
    const QRectF dot(9, (height() - statusDot) / 2, statusDot, statusDot);
    painter.setPen(Qt::NoPen);
    painter.setBrush(tint_.current());
    painter.drawEllipse(mirrored(dot, width(), rightToLeft));
    // Placed from the dot's box before it is flipped; each box is then mirrored by itself, which
    // keeps the gap between them in both directions.
    const QRectF text(dot.right() + 6, (height() - metrics.height()) / 2, metrics.horizontalAdvance(label_),
                      metrics.height());
    painter.setFont(statusFont());
    painter.setPen(Brand::secondaryLabel().current());
    painter.drawText(mirrored(text, width(), rightToLeft), Qt::AlignLeft | Qt::AlignVCenter, label_);
    strokeInside(painter, rect(), capsule, Brand::chipEdge().current());
}

// CapsuleButton

namespace {
QFont capsuleFont() { return Typography::system(13, QFont::DemiBold); }
constexpr double capsuleSymbol = 13;
constexpr double capsuleSymbolSpacing = 6;
} // namespace

CapsuleButton::CapsuleButton(QString text, CapsuleStyle style, QWidget* parent)
    : QAbstractButton(parent), style_(style) {
    setText(text);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

// Disabled is checked first, so a button disabled while held down shows the disabled look.
double CapsuleButton::bodyOpacity(bool isEnabled, bool isPressed) {
    if (!isEnabled) {
        return 0.45;
    }
    return isPressed ? 0.84 : 1.0;
}

void CapsuleButton::setCapsuleStyle(CapsuleStyle style) {
    if (style != style_) {
        style_ = style;
        update();
    }
}

// The symbol changes the width the button asks for, so the layout is told as well as the painter.
void CapsuleButton::setSymbol(std::optional<QString> name) {
    symbol_ = std::move(name);
    updateGeometry();
    update();
}

QSize CapsuleButton::sizeHint() const {
    const QFontMetricsF metrics(capsuleFont());
    const double symbol = symbol_ ? capsuleSymbol + capsuleSymbolSpacing : 0;
    return ceilSize(20 + symbol + metrics.horizontalAdvance(text()) + 20, 10 + metrics.height() + 10);
}

// The half point moves the test from the pixel's corner to its centre, and clicks in the corners
// beyond the rounded ends miss the button.
bool CapsuleButton::hitButton(const QPoint& position) const {
    return capsule(QRectF(rect())).contains(QPointF(position) + QPointF(0.5, 0.5));
}

void CapsuleButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(bodyOpacity(isEnabled(), isDown()));
    const QRectF body(rect());
    if (style_ == CapsuleStyle::primary || style_ == CapsuleStyle::destructive) {
        painter.fillPath(capsule(body),
                         (style_ == CapsuleStyle::destructive ? Brand::danger() : Brand::accent()).current());
        painter.setPen(Brand::onTint().current());
    } else {
        // The order matters: the outline leaves its own pen behind, and the label colour set next
        // is used for both the text and the symbol.
        strokeInside(painter, body, capsule, Brand::chipEdge().current());
        painter.setPen(Brand::label().current());
    }
    painter.setFont(capsuleFont());
    if (symbol_) {
        // The symbol and the text, centred together; the symbol leads.
        const QFontMetricsF metrics(capsuleFont());
        // The room is the width less 20 points at each end, the symbol and its gap: 120 - 40 - 13
        // - 6 = 61 in a button 120 wide. A shorter text keeps its own width, so the pair can be
        // centred as one group.
        const double textWidth = std::min(metrics.horizontalAdvance(text()),
                                          std::max(0.0, body.width() - 40 - capsuleSymbol - capsuleSymbolSpacing));
        const double group = capsuleSymbol + capsuleSymbolSpacing + textWidth;
        const double start = body.center().x() - group / 2;
        const bool rightToLeft = layoutDirection() == Qt::RightToLeft;
        const QRectF symbolRect =
            mirrored(QRectF(start, body.center().y() - capsuleSymbol / 2, capsuleSymbol, capsuleSymbol), body.width(),
                     rightToLeft);
        const QRectF textRect =
            mirrored(QRectF(start + capsuleSymbol + capsuleSymbolSpacing, body.top(), textWidth, body.height()),
                     body.width(), rightToLeft);
        Symbols::paint(painter, symbolRect, *symbol_, painter.pen().color());
        painter.drawText(textRect, Qt::AlignCenter | Qt::TextSingleLine,
                         CutText::line(this, text(), capsuleFont(), textWidth));
    } else {
        painter.drawText(body, Qt::AlignCenter | Qt::TextSingleLine,
                         CutText::line(this, text(), capsuleFont(), body.width() - 40));
    }
    // Drawn last and at full opacity, so the ring stays strong on a pressed button. Its 1.5-point
    // line, centred 1 point inside the edge, covers 0.25 to 1.75 points and is not clipped by the
    // widget.
    if (hasFocus()) {
        painter.setOpacity(1);
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(Brand::accentStroke().current(), 1.5));
        painter.drawPath(capsule(body.adjusted(1, 1, -1, -1)));
    }
}

// SegmentedControl

namespace {
constexpr double segmentHeight = 24;
} // namespace

QFont SegmentedControl::segmentFont() { return Typography::system(12, QFont::Medium); }

// Widths for the titles, in their order. An `available` of 0 or less means no limit, which is how
// naturalWidth asks for the full widths.
std::vector<double> SegmentedControl::segmentWidths(const QStringList& titles, double available) {
    const QFontMetricsF metrics(segmentFont());
    std::vector<double> widths;
    double total = 0;
    for (const auto& title : titles) {
        widths.push_back(std::ceil(metrics.horizontalAdvance(title)) + 2 * segmentTextPadding);
        total += widths.back();
    }
    // Narrower than the titles need (long titles, a narrow window): every
    // segment gives up the same share and its title is cut at its end.
    if (available > 0 && total > available) {
        for (auto& w : widths) {
            // Segments of 100 and 60 in a room of 120 become 75 and 45. Rounding down keeps their
            // sum within the room, at the price of a few unused points at the trailing end.
            w = std::floor(w * available / total);
        }
    }
    return widths;
}

double SegmentedControl::naturalWidth(const QStringList& titles) {
    const auto widths = segmentWidths(titles, 0);
    return std::accumulate(widths.begin(), widths.end(), 0.0);
}

SegmentedControl::SegmentedControl(QStringList titles, QWidget* parent) : QWidget(parent), titles_(std::move(titles)) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
}

// Changes the shown choice without emitting `chosen`. An index outside the titles clears the
// selection to -1.
void SegmentedControl::setSelectedIndex(int index) {
    const int next = index >= 0 && index < titles_.size() ? index : -1;
    if (next != selected_) {
        selected_ = next;
        update();
    }
}

// The path for mouse and keyboard: it selects and then emits, so a receiver already sees the new
// selection. Choosing the segment that is already selected emits again.
void SegmentedControl::choose(int index) {
    if (!isEnabled() || index < 0 || index >= titles_.size()) {
        return;
    }
    setSelectedIndex(index);
    emit chosen(index);
}

// Painting and clicks both take their boxes from here, so they cannot drift apart. An index
// outside the titles gives an empty box.
QRectF SegmentedControl::segmentRect(int index) const {
    if (index < 0 || index >= titles_.size()) {
        return {};
    }
    const auto widths = segmentWidths(titles_, width());
    double x = 0;
    for (int i = 0; i < index; ++i) {
        x += widths[static_cast<std::size_t>(i)];
    }
    const QRectF box(x, (height() - segmentHeight) / 2, widths[static_cast<std::size_t>(index)], segmentHeight);
    return mirrored(box, width(), layoutDirection() == Qt::RightToLeft);
}

QSize SegmentedControl::sizeHint() const { return ceilSize(naturalWidth(titles_), segmentHeight); }

// Three paddings per title: the two that surround it and one more as the least width for a
// shortened text.
QSize SegmentedControl::minimumSizeHint() const {
    return ceilSize(static_cast<double>(titles_.size()) * 3 * segmentTextPadding, segmentHeight);
}

void SegmentedControl::mousePressEvent(QMouseEvent* event) {
    for (int i = 0; i < titles_.size(); ++i) {
        // Both edges count as inside, so a point on the border between two segments goes to the
        // lower index.
        if (segmentRect(i).contains(event->position())) {
            choose(i);
            return;
        }
    }
    QWidget::mousePressEvent(event);
}

// The arrows follow what is seen: right to left, the segments are mirrored, so Right moves to the
// previous index. At either end the selection stays put instead of wrapping round, and the key is
// still consumed.
void SegmentedControl::keyPressEvent(QKeyEvent* event) {
    const bool rightToLeft = layoutDirection() == Qt::RightToLeft;
    int step = 0;
    if (event->key() == Qt::Key_Right) {
        step = rightToLeft ? -1 : 1;
    } else if (event->key() == Qt::Key_Left) {
        step = rightToLeft ? 1 : -1;
    }
    if (step == 0 || titles_.isEmpty()) {
        QWidget::keyPressEvent(event);
        return;
    }
    // With nothing selected, the start lies just outside the row, so one step lands on an end: of
    // three segments, Right goes from -1 to 0 and Left from 3 to 2.
    const int from = selected_ < 0 ? (step > 0 ? -1 : static_cast<int>(titles_.size())) : selected_;
    const int next = from + step;
    if (next >= 0 && next < titles_.size()) {
        choose(next);
    }
}

void SegmentedControl::paintEvent(QPaintEvent*) {
    if (titles_.isEmpty()) {
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(isEnabled() ? 1.0 : 0.45);
    painter.setFont(segmentFont());
    // The segments touch, so the first and last boxes together span the whole row, in either
    // direction.
    const QRectF whole = segmentRect(0).united(segmentRect(static_cast<int>(titles_.size()) - 1));
    const CornerShape shape{segmentHeight / 2 - 4};
    painter.fillPath(shape.path(whole), Brand::trackFill().current());
    // The titles share one pass. Calling CutText::line for each would start the list over every
    // time and leave only the last title in the tooltip.
    CutText::begin(this);
    for (int i = 0; i < titles_.size(); ++i) {
        const QRectF box = segmentRect(i);
        if (i == selected_) {
            // The selected fill stands 2 points inside its segment and takes the tint of the
            // nearest ancestor that has one.
            painter.fillPath(shape.path(box.adjusted(2, 2, -2, -2)), TabTint::of(this).current());
            painter.setPen(Brand::onTint().current());
        } else {
            painter.setPen(Brand::label().current());
        }
        // Takes off one padding, not two, so a segment made narrower gives up part of its margins
        // before its title is cut.
        painter.drawText(box, Qt::AlignCenter | Qt::TextSingleLine,
                         CutText::fitted(this, titles_[i], segmentFont(), box.width() - segmentTextPadding));
    }
    CutText::end(this);
}

} // namespace deruzev
