#include "Interface/Settings/SettingsCallout.h"

#include "Interface/Design/Components.h"
#include "Interface/Design/Symbols.h"
#include "Interface/Design/TokenLabel.h"
#include "Interface/Settings/SettingsForm.h"
#include "Store/Sessions/CleanerStore.h"
#include "Store/Sessions/CleanupSession.h"
#include "Store/Sessions/ScanSession.h"
#include "Store/Text/QtText.h"
#include "Support/Localization.h"

#include <QGridLayout>
#include <QPainter>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace deruzev {
namespace {

class CalloutSymbol : public QWidget {
public:
    CalloutSymbol(duruzivoza::RiskTier tier, QWidget* parent) : QWidget(parent), tier_(tier) {
        setFixedSize(SettingsCallout::symbolSize, SettingsCallout::symbolSize);
        setAttribute(Qt::WA_TranslucentBackground);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        Symbols::paint(painter, QRectF(rect()), SettingsCallout::symbolName(tier_),
                       SettingsCallout::colour(tier_).current());
    }

private:
    duruzivoza::RiskTier tier_;
};

} // namespace

QString SettingsCallout::symbolName(duruzivoza::RiskTier tier) {
    switch (tier) {
    case duruzivoza::RiskTier::on:
        return QStringLiteral("checkmark.circle.fill");
    case duruzivoza::RiskTier::off:
        return QStringLiteral("exclamationmark.triangle.fill");
    case duruzivoza::RiskTier::locked:
        return QStringLiteral("lock.fill");
    case duruzivoza::RiskTier::info:
        break;
    }
    return QStringLiteral("info.circle");
}

AppearanceColor SettingsCallout::colour(duruzivoza::RiskTier tier) {
    switch (tier) {
    case duruzivoza::RiskTier::on:
        return Brand::accent();
    case duruzivoza::RiskTier::off:
        return AppearanceColor(QColor(255, 149, 0), QColor(255, 159, 10));
    case duruzivoza::RiskTier::locked:
        return AppearanceColor(QColor(255, 59, 48), QColor(255, 69, 58));
    case duruzivoza::RiskTier::info:
        break;
    }
    return Brand::secondaryLabel();
}

SettingsCallout::SettingsCallout(duruzivoza::RiskTier tier, QString text, QWidget* action, QWidget* parent)
    : QWidget(parent), tier_(tier), action_(action) {
    setObjectName(QStringLiteral("settings.callout"));
    grid_ = new QGridLayout(this);
    grid_->setContentsMargins(padding, padding, padding, padding);
    grid_->setHorizontalSpacing(spacing);
    grid_->setVerticalSpacing(spacing);
    symbol_ = new CalloutSymbol(tier, this);
    // Level with the first line of the text.
    auto* symbolColumn = new QVBoxLayout;
    symbolColumn->setContentsMargins(0, 1, 0, 0);
    symbolColumn->addWidget(symbol_);
    symbolColumn->addStretch(1);
    grid_->addLayout(symbolColumn, 0, 0);
    text_ = new WrappingLabel(text, Brand::label(), this);
    grid_->addWidget(text_, 0, 1, Qt::AlignTop);
    grid_->setColumnStretch(1, 1);
    if (action_) {
        action_->setParent(this);
        place(false);
    }
    setAccessibleName(text_->text());
}

bool SettingsCallout::isActionBelow() const { return actionBelow_; }

void SettingsCallout::place(bool below) {
    if (below == actionBelow_ && grid_->indexOf(action_) >= 0) {
        return;
    }
    actionBelow_ = below;
    grid_->removeWidget(action_);
    if (below) {
        grid_->addWidget(action_, 1, 1, Qt::AlignLeft | Qt::AlignTop);
    } else {
        grid_->addWidget(action_, 0, 2, Qt::AlignTop);
    }
    updateGeometry();
}

void SettingsCallout::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (!action_) {
        return;
    }
    // Beside the text while the text keeps at least the action's own width;
    // narrower than that (a long label, a narrow window) the action moves
    // under the text instead of squeezing it into a column of single words.
    const int actionWidth = action_->sizeHint().width();
    const int textWidth = width() - 2 * padding - symbolSize - 2 * spacing - actionWidth;
    place(textWidth < actionWidth);
}

QString SettingsCallout::text() const { return text_->text(); }

void SettingsCallout::setText(const QString& text) {
    text_->setText(text);
    setAccessibleName(text);
}

QRect SettingsCallout::symbolRect() const { return symbol_->geometry(); }

void SettingsCallout::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    paintCardSurface(painter, QRectF(rect()));
}

SettingsRescanNotice::SettingsRescanNotice(CleanerStore& store, QWidget* parent) : QWidget(parent), store_(&store) {
    setObjectName(QStringLiteral("settings.rescan"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    button_ = new CapsuleButton(localizedText("ui.rescan"), CapsuleStyle::secondary);
    button_->setObjectName(QStringLiteral("settings.rescan.button"));
    button_->setAccessibleName(button_->text());
    callout_ = new SettingsCallout(duruzivoza::RiskTier::info, localizedText("settings.scan.applies_next_scan"),
                                   button_, this);
    layout->addWidget(callout_);
    connect(button_, &QAbstractButton::clicked, this, [this] { store_->scan().startRefresh(); });
    connect(&store_->scan(), &ScanSession::modulesChanged, this, &SettingsRescanNotice::refresh);
    connect(&store_->scan(), &ScanSession::isScanningChanged, this, &SettingsRescanNotice::refresh);
    connect(&store_->cleanup(), &CleanupSession::cleanupPhaseChanged, this, &SettingsRescanNotice::refresh);
    refresh();
}

void SettingsRescanNotice::refresh() {
    setVisible(!store_->scan().modules().empty());
    button_->setEnabled(store_->scan().canStartScan());
}

} // namespace deruzev

#include "moc_SettingsCallout.cpp"
