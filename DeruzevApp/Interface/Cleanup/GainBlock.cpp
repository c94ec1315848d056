#include "Interface/Cleanup/GainBlock.h"

#include "Interface/Design/CleanupText.h"
#include "Interface/Design/Components.h"
#include "Interface/Design/TokenLabel.h"
#include "Support/ByteCountText.h"
#include "Support/Localization.h"

#include <QVBoxLayout>
#include <QVariantAnimation>
#include <cmath>

namespace deruzev {

using duruzivoza::L;

namespace {

// Byte figures of the result: zero in digits, a loss with its minus sign.
std::string bytesText(std::int64_t bytes) {
    return duruzivoza::ByteCountText::file(bytes, duruzivoza::ByteCountText::Zero::digits);
}

enum class Style { figure, title, callout, calloutMedium, caption };

TokenLabel* gainLine(const std::string& text, Style style, AppearanceColor colour, bool wraps = false) {
    auto* label = new TokenLabel(QString::fromStdString(text), std::move(colour));
    label->setTextFormat(Qt::PlainText);
    switch (style) {
    case Style::figure:
        label->setFont(Typography::system(30, QFont::DemiBold));
        break;
    case Style::title:
        label->setFont(Typography::system(15, QFont::DemiBold));
        break;
    case Style::callout:
        label->setFont(CleanupText::callout());
        break;
    case Style::calloutMedium: {
        QFont medium = CleanupText::callout();
        medium.setWeight(QFont::Medium);
        label->setFont(medium);
        break;
    }
    case Style::caption:
        label->setFont(CleanupText::caption());
        break;
    }
    label->setWordWrap(wraps);
    return label;
}

} // namespace

GainBlock::GainBlock(const duruzivoza::RemovalRunResult& result, QWidget* parent) : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);

    // Only what the run freed is shown as gained: a run that removed nothing
    // for good (it failed, or only moved things to the Trash) gained nothing,
    // whatever other programs did to the free space meanwhile.
    const bool freed = result.freedAnything();
    if (const auto gain = result.singleGain()) {
        if (!gain->gainBytes) {
            column->addWidget(
                gainLine(L("result.gain.unknown", gain->failure.value_or("")), Style::callout, Brand::label(), true));
        } else if (!freed || *gain->gainBytes <= 0) {
            column->addWidget(gainLine(L("result.gain.none"), Style::title, Brand::label()));
            column->addWidget(
                gainLine(L("result.gain.delta", bytesText(*gain->gainBytes)), Style::caption, Brand::secondaryLabel()));
        } else {
            showsFigure_ = true;
            figureBytes_ = *gain->gainBytes;
            figure_ = gainLine(bytesText(figureBytes_), Style::figure, Brand::accent());
            column->addWidget(figure_);
            column->addWidget(gainLine(L("result.gain.label"), Style::callout, Brand::secondaryLabel()));
            column->addWidget(gainLine(L("result.gain.caption"), Style::caption, Brand::secondaryLabel(), true));
        }
    } else if (!freed) {
        column->addWidget(gainLine(L("result.gain.none"), Style::title, Brand::label()));
    } else {
        auto* volumes = new QWidget;
        auto* list = new QVBoxLayout(volumes);
        list->setContentsMargins(0, 0, 0, 0);
        list->setSpacing(4);
        list->addWidget(gainLine(L("result.gain.label"), Style::callout, Brand::secondaryLabel()));
        for (const auto& volume : result.gains) {
            if (volume.gainBytes) {
                list->addWidget(gainLine(L("result.gain.volume", volume.displayName(), bytesText(*volume.gainBytes)),
                                         Style::calloutMedium, Brand::label()));
            } else {
                list->addWidget(
                    gainLine(L("result.gain.volume_unknown", volume.displayName(), volume.failure.value_or("")),
                             Style::callout, Brand::label(), true));
            }
        }
        list->addWidget(gainLine(L("result.gain.per_volume"), Style::caption, Brand::secondaryLabel(), true));
        column->addWidget(volumes);
    }
    if (result.recordedBytes() >= 1) {
        column->addWidget(gainLine(L("result.recorded_total", bytesText(result.recordedBytes())), Style::callout,
                                   Brand::secondaryLabel()));
    }
    if (result.removedAnythingThroughACall()) {
        column->addWidget(gainLine(L("result.removed_by_call"), Style::caption, Brand::secondaryLabel(), true));
    }
    if (result.movedAnythingToTheTrash()) {
        column->addWidget(gainLine(L("plan.trash.note"), Style::caption, Brand::secondaryLabel(), true));
    }
}

bool GainBlock::isCounting() const { return count_ != nullptr && count_->state() == QAbstractAnimation::Running; }

void GainBlock::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (figure_ == nullptr || count_ != nullptr) {
        return;
    }
    // Counts up once, from zero to the gain; the last frame is the exact text.
    count_ = new QVariantAnimation(this);
    count_->setDuration(Brand::settle().durationMilliseconds);
    count_->setEasingCurve(Brand::settle().curve);
    count_->setStartValue(0.0);
    count_->setEndValue(1.0);
    connect(count_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        const auto shown =
            static_cast<std::int64_t>(std::llround(value.toDouble() * static_cast<double>(figureBytes_)));
        figure_->setText(QString::fromStdString(bytesText(shown)));
    });
    connect(count_, &QVariantAnimation::finished, this,
            [this] { figure_->setText(QString::fromStdString(bytesText(figureBytes_))); });
    figure_->setText(QString::fromStdString(bytesText(0)));
    count_->start();
}

QStringList GainBlock::texts() const {
    QStringList shown;
    for (const auto* label : findChildren<TokenLabel*>()) {
        shown.push_back(label->text());
    }
    return shown;
}

} // namespace deruzev

#include "moc_GainBlock.cpp"
