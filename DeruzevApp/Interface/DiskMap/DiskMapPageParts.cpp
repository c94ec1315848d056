#include "Interface/DiskMap/DiskMapPageParts.h"

#include "Interface/Design/BlankLine.h"
#include "Interface/Design/Components.h"
#include "Interface/Design/DisplayPath.h"
#include "Interface/Design/SymbolGlyph.h"
#include "Interface/Design/Symbols.h"
#include "Interface/Design/TokenLabel.h"
#include "Interface/Motion/Disclosure.h"
#include "Store/DiskMap/DiskMapTexts.h"
#include "Store/Text/QtText.h"
#include "Support/ByteCountText.h"
#include "Support/Localization.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QMenu>
#include <QPainter>
#include <QScrollArea>
#include <QTextLayout>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <algorithm>
#include <cmath>

namespace deruzev::DiskMapPage {
namespace {

TokenLabel* diskMapLabel(const QString& text, const QFont& font, const AppearanceColor& colour,
                         QWidget* parent = nullptr) {
    auto* made = new TokenLabel(text, colour, parent);
    made->setFont(font);
    return made;
}

QPixmap symbolPixmap(const QString& name, double size, const QColor& colour, const QWidget* widget) {
    const double ratio = widget ? widget->devicePixelRatioF() : 1.0;
    QPixmap pixmap = QPixmap::fromImage(Symbols::image(name, size, colour, ratio));
    pixmap.setDevicePixelRatio(ratio);
    return pixmap;
}

QString symbolFor(duruzivoza::DiskMapRoot::Kind kind) {
    switch (kind) {
    case duruzivoza::DiskMapRoot::Kind::home:
        return QStringLiteral("house");
    case duruzivoza::DiskMapRoot::Kind::volume:
        return QStringLiteral("externaldrive");
    default:
        return QStringLiteral("folder");
    }
}

// The root picker's face in the design's colours: symbol, name, a small
// chevron; the menu opens on a press.
class PickerButton : public QToolButton {
public:
    PickerButton() {
        setAutoRaise(true);
        setPopupMode(QToolButton::InstantPopup);
        setFont(Fonts::headline());
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        setCursor(Qt::PointingHandCursor);
    }
    void setFace(QString symbol, QString name) {
        symbol_ = std::move(symbol);
        setText(name);
        updateGeometry();
        update();
    }
    QSize sizeHint() const override {
        const QFontMetricsF metrics(font());
        const double line = metrics.height();
        return QSize(static_cast<int>(std::ceil(line + 6 + metrics.horizontalAdvance(text()) + 6 + line * 0.6)) + 4,
                     static_cast<int>(std::ceil(line)) + 6);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QFontMetricsF metrics(font());
        const double line = metrics.height();
        const double top = (height() - line) / 2;
        const QColor colour = Brand::label().current();
        Symbols::paint(painter, QRectF(2, top, line, line), symbol_, colour);
        double x = 2 + line + 6;
        painter.setFont(font());
        painter.setPen(colour);
        const double width = metrics.horizontalAdvance(text());
        painter.drawText(QRectF(x, top, width + 1, line), Qt::AlignVCenter, text());
        x += width + 6;
        const double chevron = line * 0.6;
        painter.translate(x + chevron / 2, top + line / 2);
        painter.rotate(90);
        Symbols::paint(painter, QRectF(-chevron / 2, -chevron / 2, chevron, chevron), QStringLiteral("chevron.forward"),
                       Brand::secondaryLabel().current());
    }

private:
    QString symbol_;
};

// The list's header; its chevron turns with the list's disclosure.
class OmissionsHeader : public QAbstractButton {
public:
    explicit OmissionsHeader(QWidget* parent) : QAbstractButton(parent) { setCursor(Qt::PointingHandCursor); }

    void setCount(const QString& count) {
        count_ = count;
        // What it says, for assistive technology.
        setText(title() + QLatin1Char(' ') + count);
        updateGeometry();
        update();
    }
    void setChevronAngle(double degrees) {
        if (degrees != angle_) {
            angle_ = degrees;
            update();
        }
    }

    QSize sizeHint() const override {
        const QFontMetricsF metrics(Fonts::caption(QFont::DemiBold));
        const double width = metrics.height() + 6 + metrics.horizontalAdvance(title()) + 6 +
                             metrics.horizontalAdvance(count_) + 6 + metrics.height();
        return QSize(static_cast<int>(std::ceil(width)), static_cast<int>(std::ceil(metrics.height())) + 2);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QFont font = Fonts::caption(QFont::DemiBold);
        const QFontMetricsF metrics(font);
        const QColor colour = Brand::secondaryLabel().current();
        const double line = metrics.height();
        const double top = (height() - line) / 2;
        // Laid out from the leading edge: mirrored in a right-to-left layout,
        // where the closed chevron points to the left.
        const bool rightToLeft = layoutDirection() == Qt::RightToLeft;
        auto place = [&](double x, double w) {
            return rightToLeft ? QRectF(width() - x - w, top, w, line) : QRectF(x, top, w, line);
        };
        double x = 0;
        Symbols::paint(painter, place(x, line), QStringLiteral("eye.slash"), colour);
        x += line + 6;
        painter.setFont(font);
        painter.setPen(colour);
        const double titleWidth = metrics.horizontalAdvance(title()) + 1;
        painter.drawText(place(x, titleWidth), Qt::AlignVCenter | Qt::AlignHCenter, title());
        x += titleWidth - 1 + 6;
        const double countWidth = metrics.horizontalAdvance(count_) + 1;
        painter.drawText(place(x, countWidth), Qt::AlignVCenter | Qt::AlignHCenter, count_);
        x += countWidth - 1 + 6;
        painter.save();
        painter.translate(place(x, line).center());
        painter.rotate(rightToLeft ? 180 - angle_ : angle_);
        const double chevron = line * 0.8;
        Symbols::paint(painter, QRectF(-chevron / 2, -chevron / 2, chevron, chevron), QStringLiteral("chevron.forward"),
                       colour);
        painter.restore();
    }
    // The whole rectangle takes clicks.
    bool hitButton(const QPoint& position) const override { return rect().contains(position); }

private:
    static QString title() { return localizedText("map.omissions.title"); }

    QString count_;
    double angle_ = 0;
};

// A wrapped label that shows at most `maximumLines` lines: a longer text
// keeps its first ones. It is as tall as those lines are when laid out, not a
// multiple of its font's line spacing: a line drawn partly in a fallback font
// (another script, or the marks that keep a path's direction) is taller.
class FirstLinesLabel : public TokenLabel {
public:
    FirstLinesLabel(int maximumLines, const QFont& font, const AppearanceColor& colour)
        : TokenLabel({}, colour), maximumLines_(maximumLines) {
        setFont(font);
        setWordWrap(true);
    }

    int heightForWidth(int width) const override {
        const QMargins margins = contentsMargins();
        const int frame = 2 * margin();
        return linesHeight(width - margins.left() - margins.right() - frame) + margins.top() + margins.bottom() + frame;
    }
    QSize sizeHint() const override {
        QSize hint = TokenLabel::sizeHint();
        hint.setHeight(std::min(hint.height(), heightForWidth(hint.width())));
        return hint;
    }

private:
    // The height of the text's first lines at `width`, measured as they are drawn.
    int linesHeight(int width) const {
        const QString shown = text();
        if (shown.isEmpty() || width <= 0) {
            return 0;
        }
        QTextLayout layout(shown, font());
        QTextOption option;
        option.setWrapMode(QTextOption::WordWrap);
        layout.setTextOption(option);
        layout.beginLayout();
        qsizetype end = shown.size();
        for (int count = 1;; ++count) {
            QTextLine line = layout.createLine();
            if (!line.isValid()) {
                break;
            }
            line.setLineWidth(width);
            if (count == maximumLines_) {
                end = line.textStart() + line.textLength();
                break;
            }
        }
        layout.endLayout();
        return fontMetrics()
            .boundingRect(QRect(0, 0, width, QWIDGETSIZE_MAX), Qt::AlignLeading | Qt::AlignTop | Qt::TextWordWrap,
                          shown.left(end))
            .height();
    }

    int maximumLines_;
};

} // namespace

// Fonts

namespace Fonts {
QFont caption(QFont::Weight weight) { return Typography::system(10, weight); }
QFont callout(QFont::Weight weight) { return Typography::system(12, weight); }
QFont body() { return Typography::system(13); }
QFont headline() { return Typography::system(13, QFont::DemiBold); }
QFont title3() { return Typography::system(15, QFont::Medium); }
QFont figure() { return Typography::system(26, QFont::DemiBold); }
} // namespace Fonts

// LineText

LineText::LineText(QFont font, AppearanceColor colour, QWidget* parent)
    : QWidget(parent), font_(std::move(font)), colour_(std::move(colour)) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void LineText::setText(const QString& text) {
    if (text == text_) {
        return;
    }
    text_ = text;
    updateGeometry();
    update();
}

void LineText::setColour(const AppearanceColor& colour) {
    if (colour == colour_) {
        return;
    }
    colour_ = colour;
    update();
}

QString LineText::shownText() const {
    return QFontMetricsF(font_).elidedText(text_, Qt::ElideMiddle, std::max(0, width()));
}

QSize LineText::sizeHint() const {
    const QFontMetricsF metrics(font_);
    return QSize(static_cast<int>(std::ceil(metrics.horizontalAdvance(text_))),
                 static_cast<int>(std::ceil(metrics.height())));
}

QSize LineText::minimumSizeHint() const { return QSize(0, sizeHint().height()); }

void LineText::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setFont(font_);
    painter.setPen(colour_.current());
    painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, shownText());
}

// TextButton

TextButton::TextButton(QString text, QFont font, AppearanceColor colour, bool underlined, QWidget* parent)
    : QAbstractButton(parent), font_(std::move(font)), colour_(std::move(colour)), underlined_(underlined) {
    setText(text);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void TextButton::setLook(QFont font, AppearanceColor colour) {
    font_ = std::move(font);
    colour_ = std::move(colour);
    updateGeometry();
    update();
}

QSize TextButton::sizeHint() const {
    const QFontMetricsF metrics(font_);
    return QSize(static_cast<int>(std::ceil(metrics.horizontalAdvance(text()))) + 2,
                 static_cast<int>(std::ceil(metrics.height())));
}

void TextButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    QFont font = font_;
    font.setUnderline(underlined_);
    painter.setFont(font);
    painter.setPen(colour_.current());
    painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, text());
}

// HeaderCard

HeaderCard::HeaderCard(Timers& timers, QWidget* parent)
    : QWidget(parent), picker_(new PickerButton), menu_(new QMenu(this)),
      state_(new LineText(Fonts::caption(), Brand::secondaryLabel())), total_(new QWidget),
      totalValue_(diskMapLabel({}, Fonts::figure(), Brand::accent())),
      totalCaption_(diskMapLabel({}, Fonts::callout(), Brand::secondaryLabel())), free_(new QWidget),
      freeValue_(diskMapLabel({}, Fonts::title3(), Brand::label())),
      totalFigure_(
          timers, [](std::int64_t bytes) { return qtText(duruzivoza::ByteCountText::numericFile(bytes)); },
          [this] { totalValue_->setText(totalFigure_.text()); }),
      filesFigure_(
          timers, [](std::int64_t files) { return qtText(duruzivoza::L("map.files", files)); },
          [this] {
              if (showsFiles_) {
                  state_->setText(filesFigure_.text());
              }
          }) {
    totalFigure_.setShownTest([this] { return isVisible(); });
    filesFigure_.setShownTest([this] { return isVisible(); });
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(20, 20, 20, 20);
    row->setSpacing(20);

    auto* left = new QVBoxLayout;
    left->setSpacing(6);
    picker_->setAutoRaise(true);
    picker_->setPopupMode(QToolButton::InstantPopup);
    picker_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    picker_->setFont(Fonts::headline());
    picker_->setMenu(menu_);
    connect(menu_, &QMenu::aboutToShow, this, [this] { rebuildMenu(); });
    picker_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    left->addWidget(picker_, 0, Qt::AlignLeft);
    left->addWidget(state_);
    left->addStretch(1);
    row->addLayout(left, 1);

    auto* totalColumn = new QVBoxLayout(total_);
    totalColumn->setContentsMargins(0, 0, 0, 0);
    totalColumn->setSpacing(2);
    totalValue_->setAlignment(Qt::AlignRight);
    totalCaption_->setAlignment(Qt::AlignRight);
    totalColumn->addWidget(totalValue_);
    totalColumn->addWidget(totalCaption_);
    totalColumn->addStretch(1);
    row->addWidget(total_, 0, Qt::AlignTop);

    auto* freeColumn = new QVBoxLayout(free_);
    freeColumn->setContentsMargins(0, 0, 0, 0);
    freeColumn->setSpacing(2);
    freeValue_->setAlignment(Qt::AlignRight);
    auto* freeCaption = diskMapLabel(localizedText("ui.free_now"), Fonts::callout(), Brand::secondaryLabel());
    freeCaption->setAlignment(Qt::AlignRight);
    freeColumn->addWidget(freeValue_);
    freeColumn->addWidget(freeCaption);
    freeColumn->addStretch(1);
    row->addWidget(free_, 0, Qt::AlignTop);
    total_->hide();
    free_->hide();
}

void HeaderCard::setRoots(const std::vector<duruzivoza::DiskMapRoot>& roots,
                          const std::optional<duruzivoza::DiskMapRoot>& current,
                          std::function<void(const duruzivoza::DiskMapRoot&)> onSelect,
                          std::function<void()> onChoose) {
    pickerSymbol_ = current ? symbolFor(current->kind) : QStringLiteral("folder");
    const QString name = current ? qtText(current->name) : localizedText("map.root.home");
    static_cast<PickerButton*>(picker_)->setFace(pickerSymbol_, name);
    onSelect_ = std::move(onSelect);
    onChoose_ = std::move(onChoose);
    // The header follows every tree a walk publishes; the menu changes only
    // with the roots it offers.
    if (roots == roots_ && (menuPending_ || !menu_->isEmpty())) {
        return;
    }
    roots_ = roots;
    // Never rebuilt from inside one of its own actions: the menu is made
    // afresh on the next turn of the event loop, or when it opens.
    if (!menuPending_) {
        menuPending_ = true;
        QMetaObject::invokeMethod(
            this, [this] { rebuildMenu(); }, Qt::QueuedConnection);
    }
}

void HeaderCard::rebuildMenu() {
    if (!menuPending_) {
        return;
    }
    menuPending_ = false;
    const QColor colour = Brand::label().current();
    menu_->clear();
    for (const auto& root : roots_) {
        // A root named by its mount point reads from the left in a right-to-left menu too.
        const QString name = root.name == root.url.string()
                                 ? DisplayPath::leftToRightIsolate(DisplayPath::visible(root.name))
                                 : qtText(root.name);
        QAction* action = menu_->addAction(QIcon(symbolPixmap(symbolFor(root.kind), 16, colour, this)), name);
        action->setData(qtText(root.id()));
        QObject::connect(action, &QAction::triggered, this, [this, root] {
            if (onSelect_) {
                onSelect_(root);
            }
        });
    }
    menu_->addSeparator();
    QAction* choose = menu_->addAction(localizedText("map.choose"));
    QObject::connect(choose, &QAction::triggered, this, [this] {
        if (onChoose_) {
            onChoose_();
        }
    });
}

void HeaderCard::setState(std::optional<QString> text, bool isCount) {
    showsFiles_ = false;
    state_->setVisible(text.has_value());
    state_->setText(text.value_or(QString()));
    state_->setColour(isCount ? Brand::accent() : Brand::secondaryLabel());
}

void HeaderCard::setTotal(std::optional<QString> value, QString caption) {
    total_->setVisible(value.has_value());
    totalValue_->setText(value.value_or(QString()));
    totalCaption_->setText(caption);
}

void HeaderCard::countTotal(std::optional<std::int64_t> bytes, QString caption) {
    if (!bytes) {
        setTotal(std::nullopt, std::move(caption));
        return;
    }
    // A total that was not shown appears at once; a shown one counts to its new value.
    totalFigure_.setValue(*bytes, total_->isVisible());
    setTotal(totalFigure_.text(), std::move(caption));
}

void HeaderCard::countFiles(std::int64_t files) {
    const bool wasCounting = showsFiles_;
    filesFigure_.setValue(files, wasCounting);
    setState(filesFigure_.text(), true);
    showsFiles_ = true;
}

void HeaderCard::setFree(std::optional<QString> value) {
    free_->setVisible(value.has_value());
    freeValue_->setText(value.value_or(QString()));
}

void HeaderCard::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paintCardSurface(painter, QRectF(rect()));
}

// Trail

Trail::Trail(QWidget* parent) : QWidget(parent), row_(new QHBoxLayout) {
    setFixedHeight(height);
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidgetResizable(true);
    scroll->viewport()->setAutoFillBackground(false);
    auto* content = new QWidget;
    content->setLayout(row_);
    row_->setContentsMargins(0, 0, 0, 0);
    row_->setSpacing(4);
    row_->addStretch(1);
    scroll->setWidget(content);
    content->setAutoFillBackground(false);
    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(scroll);
}

void Trail::setCrumbs(const std::vector<QString>& names, std::function<void(int depth)> onJump) {
    onJump_ = std::move(onJump);
    if (names == names_) {
        return;
    }
    names_ = names;
    for (QWidget* piece : pieces_) {
        piece->hide();
        piece->deleteLater();
    }
    pieces_.clear();
    crumbs_.clear();
    const int current = static_cast<int>(names.size()) - 1;
    for (int depth = 0; depth <= current; ++depth) {
        if (depth > 0) {
            auto* chevron = new QLabel;
            chevron->setPixmap(
                symbolPixmap(QStringLiteral("chevron.forward"), 9, Brand::tertiaryLabel().current(), this));
            row_->insertWidget(row_->count() - 1, chevron);
            pieces_.push_back(chevron);
        }
        const bool isCurrent = depth == current;
        auto* crumb = new TextButton(names[static_cast<std::size_t>(depth)],
                                     Fonts::callout(isCurrent ? QFont::DemiBold : QFont::Normal),
                                     isCurrent ? Brand::label() : Brand::secondaryLabel());
        crumb->setEnabled(!isCurrent);
        connect(crumb, &QAbstractButton::clicked, this, [this, depth] {
            if (onJump_) {
                onJump_(depth);
            }
        });
        row_->insertWidget(row_->count() - 1, crumb);
        pieces_.push_back(crumb);
        crumbs_.push_back(crumb);
    }
}

// EmptyMap

EmptyMap::EmptyMap(QWidget* parent)
    : QWidget(parent), symbolView_(new QLabel), title_(diskMapLabel({}, Fonts::headline(), Brand::label())),
      description_(diskMapLabel({}, Fonts::callout(), Brand::secondaryLabel())),
      start_(new CapsuleButton(localizedText("map.action.start"), CapsuleStyle::secondary)) {
    setMinimumHeight(140);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 16, 24, 16);
    column->setSpacing(8);
    column->addStretch(1);
    symbolView_->setAlignment(Qt::AlignHCenter);
    title_->setAlignment(Qt::AlignHCenter);
    description_->setAlignment(Qt::AlignHCenter);
    description_->setWordWrap(true);
    column->addWidget(symbolView_);
    column->addWidget(title_);
    column->addWidget(description_);
    start_->setFixedSize(start_->sizeHint());
    column->addWidget(start_, 0, Qt::AlignHCenter);
    column->addStretch(1);
}

void EmptyMap::setState(QString title, QString symbol, QString description, bool showsStart, bool startEnabled) {
    if (symbol != symbol_) {
        symbol_ = symbol;
        symbolView_->setPixmap(symbolPixmap(symbol_, 28, Brand::secondaryLabel().current(), this));
    }
    title_->setText(title);
    description_->setText(description);
    start_->setVisible(showsStart);
    start_->setEnabled(startEnabled);
}

void EmptyMap::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paintCardSurface(painter, QRectF(rect()));
}

// SelectionCard

SelectionCard::SelectionCard(QWidget* parent)
    : QWidget(parent),
      none_(diskMapLabel(localizedText("map.selection.none"), Fonts::callout(), Brand::secondaryLabel())),
      title_(diskMapLabel({}, Fonts::callout(QFont::DemiBold), Brand::label())),
      detail_(new FirstLinesLabel(2, Fonts::caption(), Brand::secondaryLabel())),
      blank_(new BlankLine(Fonts::caption(), Qt::AlignLeft, nullptr)), actions_(new QWidget),
      enter_(new CapsuleButton(localizedText("map.enter"), CapsuleStyle::secondary)),
      reveal_(new CapsuleButton(localizedText("map.reveal"), CapsuleStyle::secondary)),
      trash_(new CapsuleButton(localizedText("map.action.trash"), CapsuleStyle::primary)),
      handover_(new CapsuleButton({}, CapsuleStyle::secondary)),
      notListed_(diskMapLabel(localizedText("map.handover.none"), Fonts::caption(), Brand::secondaryLabel())) {
    setMinimumHeight(minimumHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(14, 14, 14, 14);
    row->setSpacing(12);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    title_->setTextFormat(Qt::PlainText);
    // At most two lines: a longer detail keeps its first two, top-aligned, and
    // reads whole in its tooltip.
    detail_->setAlignment(Qt::AlignLeading | Qt::AlignTop);
    texts->addWidget(none_);
    texts->addWidget(title_);
    texts->addWidget(detail_);
    texts->addWidget(blank_);
    texts->addStretch(1);
    row->addLayout(texts, 1);

    auto* buttons = new QHBoxLayout(actions_);
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(8);
    for (CapsuleButton* button : {enter_, reveal_, trash_, handover_}) {
        button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        buttons->addWidget(button, 0, Qt::AlignVCenter);
    }
    notListed_->setWordWrap(true);
    notListed_->setMaximumWidth(220);
    notListed_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    buttons->addWidget(notListed_, 0, Qt::AlignVCenter);
    row->addWidget(actions_, 0, Qt::AlignTop);
    showNone();
}

void SelectionCard::showNone() {
    highlighted_ = false;
    none_->show();
    title_->hide();
    title_->clear();
    detail_->hide();
    blank_->show();
    actions_->hide();
    update();
}

void SelectionCard::showNode(QString title, QString detail, const Actions& actions) {
    highlighted_ = true;
    none_->hide();
    title_->show();
    title_->setText(QFontMetricsF(title_->font()).elidedText(title, Qt::ElideMiddle, std::max(120, title_->width())));
    title_->setToolTip(plainToolTip(title));
    detail_->setToolTip(plainToolTip(detail));
    detail_->setText(detail);
    detail_->show();
    blank_->hide();
    enter_->setVisible(actions.enter);
    reveal_->setVisible(actions.reveal);
    trash_->setVisible(actions.trash);
    trash_->setEnabled(actions.trashEnabled);
    handover_->setVisible(actions.handover.has_value());
    if (actions.handover) {
        handover_->setText(qtText(duruzivoza::L("map.handover.open", actions.handover->first.toStdString())));
        handover_->setToolTip(actions.handover->second);
    }
    notListed_->setVisible(actions.notListed);
    for (CapsuleButton* button : {enter_, reveal_, trash_, handover_}) {
        button->setFixedSize(button->sizeHint());
    }
    actions_->show();
    update();
}

void SelectionCard::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const CornerShape card{12};
    const QRectF bounds(rect());
    painter.fillPath(card.path(bounds), Brand::cardFill().current());
    painter.setPen(QPen((highlighted_ ? Brand::accentStroke() : Brand::cardStroke()).current(), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(card.path(bounds.adjusted(0.5, 0.5, -0.5, -0.5)));
}

// TrashNoteLine

TrashNoteLine::TrashNoteLine(QWidget* parent) : QWidget(parent), row_(new QHBoxLayout(this)) {
    row_->setContentsMargins(14, 8, 14, 0);
    row_->setSpacing(8);
    row_->addStretch(1);
    hide();
}

void TrashNoteLine::setNote(const std::optional<DiskMapModel::TrashNote>& note) {
    std::vector<std::pair<QString, bool>> wanted;
    if (note) {
        if (note->kind == DiskMapModel::TrashNote::Kind::gone) {
            wanted.emplace_back(qtText(duruzivoza::L("map.trash.gone", note->name)), false);
            wanted.emplace_back(localizedText("map.trash.stale"), false);
            if (note->logFailure) {
                wanted.emplace_back(qtText(*note->logFailure), true);
            }
        } else {
            wanted.emplace_back(qtText(duruzivoza::L("map.trash.refused", note->reason)), true);
        }
    }
    if (wanted == texts()) {
        return;
    }
    for (QLabel* shown : labels_) {
        shown->hide();
        shown->deleteLater();
    }
    labels_.clear();
    failures_.clear();
    for (const auto& [text, failure] : wanted) {
        auto* line = diskMapLabel(text, Fonts::caption(), failure ? Brand::failure() : Brand::secondaryLabel());
        line->setTextFormat(Qt::PlainText);
        // A reason may be long: it wraps in the room the note has left.
        line->setWordWrap(failure);
        row_->insertWidget(row_->count() - 1, line, failure ? 1 : 0, Qt::AlignTop);
        labels_.push_back(line);
        failures_.push_back(failure);
    }
    setVisible(!wanted.empty());
}

std::vector<std::pair<QString, bool>> TrashNoteLine::texts() const {
    std::vector<std::pair<QString, bool>> result;
    for (std::size_t i = 0; i < labels_.size(); ++i) {
        result.emplace_back(labels_[i]->text(), failures_[i]);
    }
    return result;
}

// Footnotes

Footnotes::Footnotes(std::function<void()> onOpenAccess, Timers& timers, QWidget* parent)
    : QWidget(parent), onOpenAccess_(std::move(onOpenAccess)),
      files_(new LineText(Fonts::caption(), Brand::secondaryLabel())), header_(new OmissionsHeader(nullptr)),
      disclosure_(new Disclosure(timers)), list_(new QWidget), rows_(new QVBoxLayout), unreadable_(new QWidget),
      unreadableText_(diskMapLabel({}, Fonts::caption(), Brand::secondaryLabel())),
      access_(new TextButton(localizedText("access.open"), Fonts::caption(), Brand::accent(), true)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    column->addWidget(files_);
    auto* omissions = new QVBoxLayout;
    omissions->setSpacing(4);
    omissions->addWidget(header_, 0, Qt::AlignLeft);
    list_->setLayout(rows_);
    rows_->setContentsMargins(0, 0, 0, 0);
    rows_->setSpacing(4);
    auto* unreadableRow = new QHBoxLayout(unreadable_);
    unreadableRow->setContentsMargins(0, 0, 0, 0);
    unreadableRow->setSpacing(8);
    unreadableRow->addWidget(unreadableText_);
    unreadableRow->addWidget(access_);
    unreadableRow->addStretch(1);
    rows_->addWidget(unreadable_);
    disclosure_->setBody(list_);
    omissions->addWidget(disclosure_);
    column->addLayout(omissions);
    connect(disclosure_, &Disclosure::moved, this,
            [this] { static_cast<OmissionsHeader*>(header_)->setChevronAngle(disclosure_->chevronAngle()); });
    connect(header_, &QAbstractButton::clicked, this, [this] { toggle(); });
    connect(access_, &QAbstractButton::clicked, this, [this] {
        if (onOpenAccess_) {
            onOpenAccess_();
        }
    });
    hide();
}

void Footnotes::setTree(const std::optional<duruzivoza::DiskMapTree>& tree, const std::filesystem::path& home) {
    tree_ = tree;
    home_ = home;
    if (!tree_) {
        hide();
        return;
    }
    files_->setText(qtText(duruzivoza::L("map.files", tree_->filesCounted)));
    files_->setToolTip(qtText(DiskMapTexts::countingNotes(*tree_)));
    header_->setVisible(!tree_->omissions.empty());
    // A place left out by the privacy choice is no unreadable entry, yet it
    // was left out: the header counts it too, so a list of such places never
    // sits under "Left out 0".
    const auto chosen = std::count_if(tree_->omissions.begin(), tree_->omissions.end(), [](const auto& omission) {
        return omission.reason.reasonCase == duruzivoza::DiskMapOmission::Reason::Case::privacyChoice;
    });
    static_cast<OmissionsHeader*>(header_)->setCount(
        qtText(DiskMapTexts::count(tree_->unreadableCount + static_cast<std::int64_t>(chosen))));
    rebuildList();
    show();
}

void Footnotes::toggle() {
    isShowingOmissions_ = !isShowingOmissions_;
    rebuildList();
}

void Footnotes::rebuildList() {
    const bool shows = tree_ && !tree_->omissions.empty() && isShowingOmissions_;
    disclosure_->setOpen(shows, isVisible());
    if (!tree_) {
        return;
    }
    const std::size_t listed = std::min(listedOmissions, tree_->omissions.size());
    while (rowViews_.size() > listed) {
        rowViews_.back().first->parentWidget()->hide();
        rowViews_.back().first->parentWidget()->deleteLater();
        rowViews_.pop_back();
    }
    while (rowViews_.size() < listed) {
        auto* row = new QWidget;
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(6);
        auto* place = new LineText(Fonts::caption(), Brand::label());
        auto* reason = diskMapLabel({}, Fonts::caption(), Brand::tertiaryLabel());
        line->addWidget(place, 1);
        line->addWidget(reason, 0);
        rows_->insertWidget(static_cast<int>(rowViews_.size()), row);
        rowViews_.emplace_back(place, reason);
    }
    for (std::size_t i = 0; i < listed; ++i) {
        const auto& omission = tree_->omissions[i];
        rowViews_[i].first->setText(qtText(DiskMapTexts::displayPath(omission.url, home_)));
        const bool privacy = omission.reason.reasonCase == duruzivoza::DiskMapOmission::Reason::Case::privacyChoice;
        rowViews_[i].second->setText(localizedText(privacy ? "map.omission.privacy" : "map.omission.denied"));
    }
    const bool more = static_cast<std::int64_t>(listed) < tree_->unreadableCount;
    unreadable_->setVisible(more);
    if (more) {
        unreadableText_->setText(qtText(duruzivoza::L("ui.unreadable_roots", tree_->unreadableCount)));
    }
}

std::vector<std::pair<QString, QString>> Footnotes::omissionRows() const {
    std::vector<std::pair<QString, QString>> rows;
    for (const auto& [place, reason] : rowViews_) {
        rows.emplace_back(place->text(), reason->text());
    }
    return rows;
}

// ActionBar

ActionBar::ActionBar(std::function<void()> onPress, QWidget* parent)
    : QWidget(parent), count_(diskMapLabel({}, Fonts::body(), Brand::secondaryLabel())),
      button_(new CapsuleButton(localizedText("map.action.start"), CapsuleStyle::primary)) {
    line_ = new BlankLine(Fonts::body(), Qt::AlignLeft | Qt::AlignVCenter, count_);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(24, 12, 24, 12);
    row->setSpacing(12);
    row->addWidget(line_, 0, Qt::AlignVCenter);
    row->addStretch(1);
    row->addWidget(button_, 0, Qt::AlignVCenter);
    connect(button_, &QAbstractButton::clicked, this, [onPress = std::move(onPress)] {
        if (onPress) {
            onPress();
        }
    });
}

void ActionBar::setCount(std::optional<QString> text) {
    count_->setVisible(text.has_value());
    count_->setText(text.value_or(QString()));
    count_->adjustSize();
}

void ActionBar::setButton(QString text, bool enabled) {
    if (button_->text() != text) {
        button_->setText(text);
        button_->setFixedSize(button_->sizeHint());
    }
    button_->setEnabled(enabled);
}

void ActionBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // The bar's surface, with a hairline along its top edge.
    painter.fillRect(rect(), Brand::cardFill().current());
    painter.fillRect(QRectF(0, 0, width(), 1), Brand::cardStroke().current());
}

} // namespace deruzev::DiskMapPage

#include "moc_DiskMapPageParts.cpp"
