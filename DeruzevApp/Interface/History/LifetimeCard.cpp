#include "Interface/History/LifetimeCard.h"

#include "Interface/Design/Components.h"
#include "Interface/Design/DesignTokens.h"
#include "Store/Text/QtText.h"
#include "Support/ByteCountText.h"
#include "Support/CurrentLocale.h"
#include "Support/Localization.h"

#include <unicode/datefmt.h>
#include <unicode/locid.h>

#include <QVBoxLayout>
#include <memory>

namespace deruzev {
namespace {

using duruzivoza::L;

QString lifetimeFileBytes(std::int64_t bytes) {
    return QString::fromStdString(duruzivoza::ByteCountText::file(bytes, duruzivoza::ByteCountText::Zero::digits));
}

} // namespace

LifetimeCard::LifetimeCard(duruzivoza::RemovalTotals totals, QWidget* parent)
    : QWidget(parent), totals_(std::move(totals)) {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* content = new QWidget;
    stack_ = new QVBoxLayout(content);
    stack_->setContentsMargins(0, 0, 0, 0);
    stack_->setSpacing(12);
    outer->addWidget(new Card(18, content));
    rebuild();
}

void LifetimeCard::setTotals(duruzivoza::RemovalTotals totals) {
    if (totals == totals_) {
        return;
    }
    totals_ = std::move(totals);
    rebuild();
}

std::optional<QString> LifetimeCard::figure(const duruzivoza::RemovalTotals& totals) {
    if (totals.itemCount == 0) {
        return std::nullopt;
    }
    return lifetimeFileBytes(totals.bytes);
}

QString LifetimeCard::facts(const duruzivoza::RemovalTotals& totals) {
    QStringList parts;
    parts << qtText(L("ui.item_count", static_cast<std::int64_t>(totals.itemCount)));
    if (totals.applicationCount > 0) {
        parts << qtText(L("overview.lifetime.apps", static_cast<std::int64_t>(totals.applicationCount)));
    }
    parts << qtText(L("overview.lifetime.month", lifetimeFileBytes(totals.bytesThisMonth).toStdString()));
    if (totals.firstRemoval) {
        parts << qtText(
            L("overview.lifetime.first", dateText(*totals.firstRemoval, DateStyle::longDate).toStdString()));
    }
    return parts.join(QStringLiteral(" \u00B7 "));
}

QString LifetimeCard::dateText(std::chrono::system_clock::time_point date, DateStyle style) {
    const icu::Locale locale(duruzivoza::currentLocaleIdentifier().c_str());
    std::unique_ptr<icu::DateFormat> format;
    switch (style) {
    case DateStyle::longDate:
        format.reset(icu::DateFormat::createDateInstance(icu::DateFormat::kLong, locale));
        break;
    case DateStyle::abbreviatedDate:
        format.reset(icu::DateFormat::createDateInstance(icu::DateFormat::kMedium, locale));
        break;
    case DateStyle::shortTime:
        format.reset(icu::DateFormat::createTimeInstance(icu::DateFormat::kShort, locale));
        break;
    }
    if (!format) {
        return {};
    }
    const auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(date.time_since_epoch()).count();
    icu::UnicodeString result;
    format->format(static_cast<UDate>(millis), result);
    std::string out;
    result.toUTF8String(out);
    return QString::fromStdString(out);
}

void LifetimeCard::rebuild() {
    while (auto* item = stack_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    stack_->addWidget(
        new MonoLabel(localizedText("overview.lifetime.title"), QStringLiteral("sparkles"), Brand::accent(), 1.4));
    if (auto value = figure(totals_)) {
        stack_->addWidget(new Figure(*value, std::nullopt));
        stack_->addWidget(new MonoFoot(facts(totals_)));
    } else {
        stack_->addWidget(new MonoFoot(localizedText("overview.lifetime.empty")));
    }
}

} // namespace deruzev

#include "moc_LifetimeCard.cpp"
