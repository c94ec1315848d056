#include "Interface/Frame/ScanPlaceholder.h"

#include "Interface/Design/Components.h"
#include "Interface/Design/Symbols.h"
#include "Interface/Design/TokenLabel.h"
#include "Store/Sessions/CleanupSession.h"
#include "Store/Sessions/ScanSession.h"
#include "Store/Text/QtText.h"
#include "Support/Localization.h"

#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace deruzev {

using duruzivoza::L;

namespace {
constexpr int placeholderSymbolSize = 44;
}

ScanPlaceholder::ScanPlaceholder(CleanerStore& store, QString restingSymbolName, QWidget* parent)
    : QWidget(parent), store_(store), restingSymbolName_(std::move(restingSymbolName)),
      title_(new TokenLabel(QString(), Brand::label())),
      description_(new TokenLabel(QString(), Brand::secondaryLabel())),
      button_(new CapsuleButton(QString(), CapsuleStyle::primary)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(8);
    column->addStretch(1);
    column->addSpacing(placeholderSymbolSize + 8);
    title_->setFont(Typography::system(17, QFont::DemiBold));
    title_->setAlignment(Qt::AlignHCenter);
    description_->setFont(Typography::system(13));
    description_->setAlignment(Qt::AlignHCenter);
    description_->setWordWrap(true);
    column->addWidget(title_);
    column->addWidget(description_);
    column->addSpacing(6);
    column->addWidget(button_, 0, Qt::AlignHCenter);
    column->addStretch(1);
    connect(button_, &QAbstractButton::clicked, this, [this] { store_.scan().startRefresh(); });
    connect(&store_.scan(), &ScanSession::isScanningChanged, this, &ScanPlaceholder::refresh);
    connect(&store_.scan(), &ScanSession::hasScannedChanged, this, &ScanPlaceholder::refresh);
    connect(&store_.cleanup(), &CleanupSession::cleanupPhaseChanged, this, &ScanPlaceholder::refresh);
    refresh();
}

QString ScanPlaceholder::title() const { return title_->text(); }
QString ScanPlaceholder::description() const { return description_->text(); }

void ScanPlaceholder::refresh() {
    const bool scanning = store_.scan().isScanning();
    title_->setText(localizedText(scanning ? "ui.scan_in_progress" : "ui.no_scan_yet"));
    description_->setText(localizedText(scanning ? "ui.scan_in_progress.detail" : "ui.no_scan_yet.detail"));
    button_->setVisible(!scanning);
    button_->setText(localizedText(store_.scan().hasScanned() ? "ui.rescan" : "ui.scan_now"));
    button_->setFixedSize(button_->sizeHint());
    button_->setEnabled(store_.scan().canStartScan());
}

void ScanPlaceholder::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double top = title_->geometry().top() - 8 - placeholderSymbolSize;
    Symbols::paint(painter,
                   QRectF((width() - placeholderSymbolSize) / 2.0, top, placeholderSymbolSize, placeholderSymbolSize),
                   restingSymbolName_, Brand::secondaryLabel().current());
}

} // namespace deruzev

#include "moc_ScanPlaceholder.cpp"
