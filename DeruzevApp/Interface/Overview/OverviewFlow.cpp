#include "Interface/Overview/OverviewFlow.h"

#include "Interface/Design/Components.h"
#include "Interface/Design/Symbols.h"
#include "Interface/Design/WatchesWhileVisible.h"
#include "Interface/Network/NetworkFlowDiagram.h"
#include "Interface/Network/NetworkSelectionDetail.h"
#include "Interface/Network/NetworkStandIn.h"
#include "Store/Network/NetworkModel.h"
#include "Store/Overview/RateText.h"
#include "Store/Shell/WindowState.h"
#include "Store/Text/QtText.h"
#include "Support/Localization.h"

#include <QFontMetricsF>
#include <QKeyEvent>
#include <QPainter>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace deruzev {
namespace {

QString overviewFlowTitle() { return localizedText("tab.network"); }
QFont overviewFlowRatesFont() { return Typography::monospaced(11.5); }
const QString overviewFlowSymbol = QStringLiteral("point.3.connected.trianglepath.dotted");

} // namespace

OverviewFlow::OverviewFlow(NetworkModel& model, WindowState& windowState, Timers& timers, QWidget* parent)
    : QAbstractButton(parent), model_(model), windowState_(windowState) {
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(padding, padding, padding, padding);
    column->setSpacing(spacing);
    // The header is painted in the room kept here.
    column->addSpacing(static_cast<int>(std::ceil(headerHeight())));
    // The diagram shows the picture only: no selection, clicks pass through.
    diagram_ = new NetworkFlowDiagram(NetworkFlowDiagram::Mode::overview, timers);
    column->addWidget(diagram_);
    standIn_ = new NetworkStandIn(model_);
    standIn_->setAttribute(Qt::WA_TransparentForMouseEvents);
    column->addWidget(standIn_);

    connect(this, &QAbstractButton::clicked, this, [this] {
        windowState_.setFocus(std::nullopt);
        windowState_.setSidebarSelection(SidebarSelection::ofTab(AppTab::network));
    });
    for (auto signal : {&NetworkModel::applicationsChanged, &NetworkModel::rateInChanged, &NetworkModel::rateOutChanged,
                        &NetworkModel::hasSampleChanged, &NetworkModel::failureChanged}) {
        connect(&model_, signal, this, &OverviewFlow::refresh);
    }
    watching_ = new WatchesWhileVisible(
        this, [model = &model_] { model->startWatching(); }, [model = &model_] { model->stopWatching(); }, timers);
    refresh();
}

OverviewFlow::~OverviewFlow() { watching_->finish(); }

bool OverviewFlow::showsDiagram() const { return model_.hasSample() && !model_.failure(); }

QString OverviewFlow::ratesText() const {
    return model_.hasSample() ? qtText(RateText::pair(model_.rateIn(), model_.rateOut())) : QString();
}

double OverviewFlow::headerHeight() const {
    return std::max({MonoLabel::size(overviewFlowTitle(), true, tracking, locale()).height(),
                     QFontMetricsF(overviewFlowRatesFont()).height(), chevronSize});
}

QRectF OverviewFlow::headerRect() const {
    return {padding, padding, std::max(0.0, width() - 2 * padding), headerHeight()};
}

void OverviewFlow::refresh() {
    const bool diagram = showsDiagram();
    diagram_->setHidden(!diagram);
    standIn_->setHidden(diagram);
    if (diagram && diagram_->applications() != model_.applications()) {
        diagram_->setApplications(model_.applications());
    }
    QString name = overviewFlowTitle();
    if (const QString rates = ratesText(); !rates.isEmpty()) {
        name += QStringLiteral(", ") + rates;
    }
    setText(name);
    setAccessibleName(name);
    setAccessibleDescription(diagram ? QString() : standIn_->text());
    update();
}

bool OverviewFlow::hitButton(const QPoint& position) const { return rect().contains(position); }

void OverviewFlow::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        click();
        event->accept();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

void OverviewFlow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    paintCardSurface(painter, rect());
    painter.setOpacity(isDown() ? 0.7 : 1.0);
    const QRectF header = headerRect();
    const bool rightToLeft = layoutDirection() == Qt::RightToLeft;
    // Trailing: the chevron, then the rates before it.
    const QRectF chevron(rightToLeft ? header.left() : header.right() - chevronSize,
                         header.center().y() - chevronSize / 2, chevronSize, chevronSize);
    painter.save();
    if (rightToLeft) {
        painter.translate(chevron.center());
        painter.scale(-1, 1);
        painter.translate(-chevron.center());
    }
    Symbols::paint(painter, chevron, QStringLiteral("chevron.forward"), Brand::secondaryLabel().current());
    painter.restore();
    double trailing = chevronSize + headerSpacing;
    const QString rates = ratesText();
    if (!rates.isEmpty()) {
        const QFontMetricsF metrics(overviewFlowRatesFont());
        const double ratesWidth = std::min(metrics.horizontalAdvance(rates), header.width() / 2);
        const QRectF box(rightToLeft ? header.left() + trailing : header.right() - trailing - ratesWidth, header.top(),
                         ratesWidth, header.height());
        painter.setFont(overviewFlowRatesFont());
        painter.setPen(Brand::secondaryLabel().current());
        painter.drawText(box, Qt::AlignVCenter | Qt::AlignHCenter | Qt::TextSingleLine,
                         metrics.elidedText(rates, Qt::ElideRight, ratesWidth));
        trailing += ratesWidth + headerSpacing;
    }
    const double labelWidth = std::max(0.0, header.width() - trailing);
    const QRectF label(rightToLeft ? header.right() - labelWidth : header.left(), header.top(), labelWidth,
                       header.height());
    painter.save();
    painter.setClipRect(label);
    MonoLabel::paint(painter, label, overviewFlowTitle(), overviewFlowSymbol, Brand::labelSky().current(), tracking,
                     locale(), layoutDirection());
    painter.restore();
}

} // namespace deruzev

#include "moc_OverviewFlow.cpp"
