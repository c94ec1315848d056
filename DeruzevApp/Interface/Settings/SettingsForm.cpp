#include "Interface/Settings/SettingsForm.h"

#include "Interface/Design/Components.h"
#include "Interface/Design/Spacing.h"
#include "Interface/Design/Symbols.h"
#include "Interface/Design/TokenLabel.h"
#include "Interface/Motion/Disclosure.h"

#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QVBoxLayout>

namespace deruzev {
namespace {

constexpr int formSymbolSize = 16;
constexpr int formGap = static_cast<int>(Spacing::small);

// A section's surface: the card look of the design.
class SectionSurface : public QWidget {
public:
    explicit SectionSurface(QWidget* parent) : QWidget(parent) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        paintCardSurface(painter, QRectF(rect()));
    }
};

} // namespace

WrappingLabel::WrappingLabel(const QString& text, AppearanceColor colour, QWidget* parent)
    : TokenLabel(text, std::move(colour), parent) {
    setWordWrap(true);
    setAlignment(Qt::AlignLeading | Qt::AlignTop);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

QSize WrappingLabel::minimumSizeHint() const {
    const QMargins margins = contentsMargins();
    return QSize(40 + margins.left() + margins.right(), fontMetrics().lineSpacing() + margins.top() + margins.bottom());
}

SettingsSwitch::SettingsSwitch(const QString& title, std::optional<QString> symbol, QWidget* parent)
    : QCheckBox(title, parent), symbol_(std::move(symbol)) {
    setAccessibleName(title);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void SettingsSwitch::showOn(bool on) {
    const QSignalBlocker quiet(this);
    setChecked(on);
}

QRect SettingsSwitch::titleRect(int width) const {
    const int leading = symbol_ ? formSymbolSize + formGap : 0;
    const int textWidth = std::max(1, width - leading - formGap - trackWidth);
    const QRect bounds = fontMetrics().boundingRect(QRect(0, 0, textWidth, 10000), Qt::TextWordWrap, text());
    return QRect(leading, 0, textWidth, std::max(bounds.height(), trackHeight));
}

int SettingsSwitch::heightForWidth(int width) const { return titleRect(width).height() + 4; }

QSize SettingsSwitch::sizeHint() const {
    const int leading = symbol_ ? formSymbolSize + formGap : 0;
    const int width = leading + fontMetrics().horizontalAdvance(text()) + formGap + trackWidth + 2;
    return QSize(width, heightForWidth(width));
}

QSize SettingsSwitch::minimumSizeHint() const { return QSize(trackWidth + formGap + 80, trackHeight + 4); }

QRect SettingsSwitch::trackRect() const {
    QRect track(width() - trackWidth, (height() - trackHeight) / 2, trackWidth, trackHeight);
    return QStyle::visualRect(layoutDirection(), rect(), track);
}

bool SettingsSwitch::hitButton(const QPoint& position) const { return rect().contains(position); }

void SettingsSwitch::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double opacity = isEnabled() ? 1.0 : 0.45;
    painter.setOpacity(opacity);
    QRect title = titleRect(width());
    title.moveTop((height() - title.height()) / 2);
    if (symbol_) {
        const QRect symbol(0, (height() - formSymbolSize) / 2, formSymbolSize, formSymbolSize);
        Symbols::paint(painter, QRectF(QStyle::visualRect(layoutDirection(), rect(), symbol)), *symbol_,
                       Brand::secondaryLabel().current());
    }
    painter.setPen(Brand::label().current());
    painter.setFont(font());
    painter.drawText(QStyle::visualRect(layoutDirection(), rect(), title),
                     static_cast<int>(QStyle::visualAlignment(layoutDirection(), Qt::AlignLeading | Qt::AlignVCenter)) |
                         Qt::TextWordWrap,
                     text());
    paintSwitch(painter, QRectF(trackRect()).adjusted(0.5, 0.5, -0.5, -0.5), isChecked(), layoutDirection());
}

SettingsPicker::SettingsPicker(const QString& title, QWidget* parent) : QWidget(parent) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(formGap);
    title_ = new WrappingLabel(title, Brand::label(), this);
    box_ = new QComboBox(this);
    box_->setAccessibleName(title);
    // As wide as its longest choice: the title beside it wraps instead.
    box_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    layout->addWidget(title_, 1);
    layout->addWidget(box_, 0, Qt::AlignVCenter);
    connect(box_, &QComboBox::activated, this, [this](int index) { emit chosen(box_->itemData(index)); });
}

void SettingsPicker::addChoice(const QString& text, const QVariant& value) { box_->addItem(text, value); }

void SettingsPicker::addSeparator() { box_->insertSeparator(box_->count()); }

void SettingsPicker::select(const QVariant& value) {
    const QSignalBlocker quiet(box_);
    box_->setCurrentIndex(box_->findData(value));
}

QVariant SettingsPicker::value() const { return box_->currentData(); }

SettingsForm::SettingsForm(QWidget* parent) : QScrollArea(parent) {
    // Sized here rather than by the scroll area, which would leave the
    // content under a vertical scroll bar when it appears.
    setWidgetResizable(false);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFrameShape(QFrame::NoFrame);
    content_ = new QWidget;
    content_->setObjectName(QStringLiteral("settings.form"));
    sections_ = new QVBoxLayout(content_);
    sections_->setContentsMargins(16, 16, 16, 16);
    sections_->setSpacing(14);
    sections_->addStretch(1);
    setWidget(content_);
    viewport()->setAutoFillBackground(false);
    content_->setAutoFillBackground(false);
    viewport()->installEventFilter(this);
    content_->installEventFilter(this);
}

bool SettingsForm::eventFilter(QObject* watched, QEvent* event) {
    const bool viewportResized = watched == viewport() && event->type() == QEvent::Resize;
    const bool contentChanged = watched == content_ && event->type() == QEvent::LayoutRequest;
    const bool result = QScrollArea::eventFilter(watched, event);
    if (viewportResized || contentChanged) {
        fit();
    }
    return result;
}

void SettingsForm::fit() {
    const int width = viewport()->width();
    QLayout* layout = content_->layout();
    layout->activate();
    const int needed =
        layout->hasHeightForWidth() ? layout->totalHeightForWidth(width) : layout->totalSizeHint().height();
    const QSize size(width, std::max(needed, viewport()->height()));
    if (content_->size() != size) {
        content_->resize(size);
    }
}

QVBoxLayout* SettingsForm::addSection(const std::optional<QString>& header) {
    auto* section = new QWidget(content_);
    auto* column = new QVBoxLayout(section);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    if (header) {
        auto* title = new WrappingLabel(*header, Brand::secondaryLabel(), section);
        title->setFont(Typography::system(12, QFont::DemiBold));
        title->setAccessibleName(*header);
        column->addWidget(title);
    }
    auto* surface = new SectionSurface(section);
    auto* rows = new QVBoxLayout(surface);
    rows->setContentsMargins(12, 10, 12, 10);
    rows->setSpacing(8);
    column->addWidget(surface);
    sections_->insertWidget(sections_->count() - 1, section);
    return rows;
}

void SettingsForm::addWidget(QWidget* widget) {
    if (widget->parentWidget() != content_) {
        widget->setParent(content_);
    }
    sections_->insertWidget(sections_->count() - 1, widget);
}

QLabel* SettingsForm::detailLine(const QString& text, QWidget* parent) {
    auto* line = new WrappingLabel(text, Brand::secondaryLabel(), parent);
    line->setFont(Typography::system(11));
    return line;
}

void SettingsForm::setPresent(QWidget* row, bool present) { row->setVisible(present); }

Disclosure* SettingsForm::addUnfoldingRow(QVBoxLayout* rows, QWidget* line, QWidget* row, const Motion& motion,
                                          Timers& timers) {
    // The gap between the two is part of the room, so nothing jumps when it opens.
    auto* pair = new QVBoxLayout;
    pair->setContentsMargins(0, 0, 0, 0);
    pair->setSpacing(0);
    pair->addWidget(line);
    auto* room = new Disclosure(timers, false, motion, line->parentWidget());
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, rows->spacing(), 0, 0);
    column->setSpacing(0);
    column->addWidget(row);
    room->setBody(body);
    pair->addWidget(room);
    rows->addLayout(pair);
    return room;
}

} // namespace deruzev

#include "moc_SettingsForm.cpp"
