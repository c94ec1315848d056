#include "Interface/Frame/ScanFootnotes.h"

#include "Interface/Design/Components.h"
#include "Interface/Design/SymbolGlyph.h"
#include "Interface/Design/Symbols.h"
#include "Interface/Design/TokenLabel.h"
#include "Store/Modules/ScanModule.h"
#include "Store/Sessions/ScanSession.h"
#include "Store/Sessions/VolumeSession.h"
#include "Store/Settings/Preferences.h"
#include "Store/Text/QtText.h"
#include "Support/Localization.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <algorithm>
#include <cmath>

namespace deruzev {

using duruzivoza::L;

// ScanFootnoteAccessLine

ScanFootnoteAccessLine::ScanFootnoteAccessLine(QString countText, QString openText, QWidget* parent)
    : QAbstractButton(parent), countText_(std::move(countText)), openText_(std::move(openText)),
      fade_(new QVariantAnimation(this)) {
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setText(countText_ + QStringLiteral(" ") + openText_);
    setAccessibleName(openText_);
    setAccessibleDescription(countText_);
    fade_->setDuration(Brand::snap().durationMilliseconds);
    fade_->setEasingCurve(Brand::snap().curve);
    connect(fade_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        highlight_ = value.toDouble();
        update();
    });
}

QFont ScanFootnoteAccessLine::textFont() const { return Typography::system(10); }

void ScanFootnoteAccessLine::setHovering(bool hovering) {
    if (hovering == isHovering_) {
        return;
    }
    isHovering_ = hovering;
    fade_->stop();
    fade_->setStartValue(highlight_);
    fade_->setEndValue(hovering ? 1.0 : 0.0);
    fade_->start();
}

void ScanFootnoteAccessLine::enterEvent(QEnterEvent* event) {
    setHovering(true);
    QAbstractButton::enterEvent(event);
}

void ScanFootnoteAccessLine::leaveEvent(QEvent* event) {
    setHovering(false);
    QAbstractButton::leaveEvent(event);
}

void ScanFootnoteAccessLine::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        click();
        event->accept();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

QSize ScanFootnoteAccessLine::sizeHint() const {
    const QFontMetricsF metrics(textFont());
    const double width = horizontalPadding + symbolSize + spacing + metrics.horizontalAdvance(countText_) + spacing +
                         metrics.horizontalAdvance(openText_) + spacing + chevronSize + horizontalPadding;
    const double height = verticalPadding + std::max(metrics.height(), symbolSize) + verticalPadding;
    return {static_cast<int>(std::ceil(width)), static_cast<int>(std::ceil(height))};
}

void ScanFootnoteAccessLine::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF frame = QRectF(rect());
    if (highlight_ > 0) {
        QColor fill = Brand::cardFill().current();
        fill.setAlphaF(fill.alphaF() * highlight_);
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawRoundedRect(frame, radius, radius);
    }
    painter.setOpacity(isDown() ? 0.7 : 1.0);
    const bool rightToLeft = layoutDirection() == Qt::RightToLeft;
    const QFontMetricsF metrics(textFont());
    const double middle = frame.center().y();
    double x = horizontalPadding;
    // Places a piece `width` wide at the running position, mirrored right to left.
    const auto place = [&](double width, double height) {
        const QRectF piece(rightToLeft ? frame.width() - x - width : x, middle - height / 2, width, height);
        x += width + spacing;
        return piece;
    };
    const QColor secondary = Brand::secondaryLabel().current();
    Symbols::paint(painter, place(symbolSize, symbolSize), QStringLiteral("eye.slash"), secondary);
    painter.setFont(textFont());
    painter.setPen(secondary);
    painter.drawText(place(metrics.horizontalAdvance(countText_), metrics.height()),
                     Qt::AlignCenter | Qt::TextSingleLine, countText_);
    painter.setPen(Brand::accent().current());
    painter.drawText(place(metrics.horizontalAdvance(openText_), metrics.height()),
                     Qt::AlignCenter | Qt::TextSingleLine, openText_);
    const QRectF chevron = place(chevronSize, chevronSize);
    painter.save();
    if (rightToLeft) {
        painter.translate(chevron.center());
        painter.scale(-1, 1);
        painter.translate(-chevron.center());
    }
    Symbols::paint(painter, chevron, QStringLiteral("chevron.forward"), secondary);
    painter.restore();
}

// ScanFootnotes

ScanFootnotes::ScanFootnotes(CleanerStore& store, const Preferences* preferences, std::function<void()> onOpenAccess,
                             std::optional<std::vector<std::string>> moduleIDs, QWidget* parent)
    : QWidget(parent), store_(store), preferences_(preferences), onOpenAccess_(std::move(onOpenAccess)),
      moduleIDs_(std::move(moduleIDs)), column_(new QVBoxLayout(this)) {
    column_->setContentsMargins(0, 0, 0, 0);
    column_->setSpacing(6);
    connect(&store_.scan(), &ScanSession::modulesChanged, this, &ScanFootnotes::refresh);
    connect(&store_.scan(), &ScanSession::accessReportChanged, this, &ScanFootnotes::refresh);
    connect(&store_.volume(), &VolumeSession::lastErrorChanged, this, &ScanFootnotes::refresh);
    if (preferences_) {
        connect(preferences_, &Preferences::disabledModuleIDsChanged, this, &ScanFootnotes::refresh);
    }
    refresh();
}

bool ScanFootnotes::lists(const std::string& moduleID) const {
    return !moduleIDs_ || std::find(moduleIDs_->begin(), moduleIDs_->end(), moduleID) != moduleIDs_->end();
}

void ScanFootnotes::addLine(const QString& symbol, const QString& text) {
    auto* line = new QWidget;
    auto* row = new QHBoxLayout(line);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    row->addWidget(new SymbolGlyph(symbol, 11, Brand::secondaryLabel()), 0, Qt::AlignTop);
    auto* label = new TokenLabel(text, Brand::secondaryLabel());
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setFont(Typography::system(10));
    row->addWidget(label, 1);
    column_->addWidget(line);
    lineTexts_.push_back(text);
    lines_.push_back({symbol, text});
}

void ScanFootnotes::refresh() {
    // The access line stays while it has something to say, so that its
    // highlight does not blink when the modules change under the pointer.
    while (auto* item = column_->takeAt(0)) {
        if (item->widget() != accessButton_) {
            delete item->widget();
        }
        delete item;
    }
    lineTexts_.clear();
    lines_.clear();
    if (preferences_) {
        for (const auto module : preferences_->disabledModules()) {
            if (lists(ScanModules::id(module))) {
                addLine(QStringLiteral("minus.circle"), qtText(L("ui.module_disabled", ScanModules::title(module))));
            }
        }
    }
    for (const auto& module : store_.scan().modules()) {
        const auto reason = module.blockedReason();
        if (reason && lists(module.id)) {
            addLine(QStringLiteral("minus.circle"), qtText(L("ui.module_blocked", module.title, *reason)));
        }
    }
    const auto& report = store_.scan().accessReport();
    const auto count = report.isEmpty()
                           ? QString()
                           : qtText(L("ui.unreadable_roots", static_cast<long long>(report.obstacles.size())));
    if (accessButton_ && (report.isEmpty() || accessButton_->countText() != count)) {
        delete accessButton_;
        accessButton_ = nullptr;
    }
    if (!report.isEmpty()) {
        if (!accessButton_) {
            accessButton_ = new ScanFootnoteAccessLine(count, localizedText("access.open"));
            connect(accessButton_, &QAbstractButton::clicked, this, [this] {
                if (onOpenAccess_) {
                    onOpenAccess_();
                }
            });
        }
        column_->addWidget(accessButton_, 0, Qt::AlignLeading);
        lineTexts_.push_back(count);
        lines_.push_back({QStringLiteral("eye.slash"), count});
    }
    if (const auto& error = store_.volume().lastError()) {
        addLine(QStringLiteral("exclamationmark.triangle"), qtText(*error));
    }
    setHidden(lineTexts_.empty());
}

} // namespace deruzev

#include "moc_ScanFootnotes.cpp"
