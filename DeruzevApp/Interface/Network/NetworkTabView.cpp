#include "Interface/Network/NetworkTabView.h"

#include "Interface/Design/AppIcon.h"
#include "Interface/Design/Components.h"
#include "Interface/Design/DesignTokens.h"
#include "Interface/Design/Spacing.h"
#include "Interface/Design/Symbols.h"
#include "Interface/Design/TokenLabel.h"
#include "Interface/Design/WatchesWhileVisible.h"
#include "Interface/Frame/FocusScrollView.h"
#include "Interface/Frame/PageColumn.h"
#include "Interface/Network/NetworkFlowDiagram.h"
#include "Interface/Network/NetworkSelectionDetail.h"
#include "Interface/Network/NetworkStandIn.h"
#include "Interface/Readings/SparkLine.h"
#include "Store/Overview/RateText.h"
#include "Store/Text/QtText.h"
#include "Support/Localization.h"

#include <QFontMetricsF>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QVBoxLayout>
#include <cmath>

namespace deruzev {

using duruzivoza::L;
using Application = NetworkModel::Application;

namespace {

// A secondary, wrapping line that stands in an empty card.
QLabel* networkEmptyText(const QString& text, const char* name) {
    auto* label = new TokenLabel(text, Brand::secondaryLabel());
    label->setObjectName(QString::fromLatin1(name));
    label->setFont(Typography::system(12));
    label->setWordWrap(true);
    label->setHidden(true);
    return label;
}

constexpr double networkTracking = 1.4;

// Content padded on every edge and stretched to the full width, on the card surface.
class NetworkCardBox : public QWidget {
public:
    NetworkCardBox(double padding, QLayout* content) {
        auto* frame = new QVBoxLayout(this);
        const int margin = static_cast<int>(std::lround(padding));
        frame->setContentsMargins(margin, margin, margin, margin);
        frame->addLayout(content);
    }

    NetworkCardBox(int horizontal, int vertical, QWidget* content) {
        auto* frame = new QVBoxLayout(this);
        frame->setContentsMargins(horizontal, vertical, horizontal, vertical);
        frame->addWidget(content);
        // As tall as its content.
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    }

protected:
    void paintEvent(QPaintEvent* event) override {
        QPainter painter(this);
        paintCardSurface(painter, rect(), event->rect());
    }
};

// The company filter: a chip that clears the selection when pressed.
class NetworkFilterChip : public QAbstractButton {
public:
    NetworkFilterChip() {
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
        setToolTip(localizedText("network.filter.clear").toHtmlEscaped());
    }

    QSize sizeHint() const override {
        const QSizeF size = MonoChip::size(this->text());
        return {static_cast<int>(std::ceil(size.width())), static_cast<int>(std::ceil(size.height()))};
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        MonoChip::paint(painter, QRectF(rect()), this->text(), Brand::labelSky());
    }
};

QFont networkNameFont() { return Typography::system(13, QFont::DemiBold); }
QFont networkDestinationsFont() { return Typography::monospaced(11.5); }
QFont networkRateFont() { return Typography::monospaced(12); }
QFont networkTotalFont() { return Typography::monospaced(11); }

} // namespace

// NetworkRateCard

NetworkRateCard::NetworkRateCard(QString title, QString symbol, QWidget* parent) : QWidget(parent) {
    column_ = new QVBoxLayout;
    column_->setSpacing(12);
    column_->addWidget(new MonoLabel(std::move(title), std::move(symbol), Brand::labelSky(), networkTracking), 0,
                       Qt::AlignLeading);
    spark_ = new SparkLine({}, Brand::labelSky(), true);
    spark_->setFixedHeight(30);
    column_->addWidget(spark_);
    auto* frame = new QVBoxLayout(this);
    frame->setContentsMargins(0, 0, 0, 0);
    frame->addWidget(new NetworkCardBox(16, column_));
    setRate(0, {});
}

std::int64_t NetworkRateCard::shownRate(double bytesPerSecond) {
    // 2^63 is exactly representable; from there on a 64-bit count overflows.
    constexpr double limit = 9223372036854775808.0;
    if (!std::isfinite(bytesPerSecond) || bytesPerSecond >= limit || bytesPerSecond < -limit) {
        return 0;
    }
    return static_cast<std::int64_t>(std::trunc(bytesPerSecond));
}

void NetworkRateCard::setRate(double bytesPerSecond, const std::vector<double>& history) {
    spark_->setValues(history);
    const std::int64_t rate = shownRate(bytesPerSecond);
    if (rate_ == rate) {
        return;
    }
    rate_ = rate;
    const RateText shown(rate);
    delete figure_;
    figure_ = new Figure(qtText(shown.figure), qtText(shown.unit));
    column_->insertWidget(1, figure_);
}

// NetworkApplicationDelegate

namespace {
constexpr double networkIconBox = 26;
} // namespace

NetworkApplicationDelegate::NetworkApplicationDelegate(const NetworkApplicationList& rows, QObject* parent)
    : QStyledItemDelegate(parent), rows_(rows) {}

QSize NetworkApplicationDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const {
    return {option.rect.width(), static_cast<int>(rowHeight)};
}

void NetworkApplicationDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                       const QModelIndex& index) const {
    const Application* application = rows_.applicationAt(index.row());
    if (!application) {
        return;
    }
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QRectF area(option.rect);
    const bool rightToLeft = option.direction == Qt::RightToLeft;
    const auto place = [&](QRectF box) {
        box.translate(area.topLeft());
        return rightToLeft ? QRectF(area.left() + area.right() - box.right(), box.y(), box.width(), box.height()) : box;
    };
    const int leading = (rightToLeft ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter | Qt::TextSingleLine;
    const int trailing = (rightToLeft ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignVCenter | Qt::TextSingleLine;

    if (index.row() > 0) {
        QColor divider = Brand::chipEdge().current();
        divider.setAlphaF(divider.alphaF() * 0.5f);
        painter->fillRect(QRectF(area.left(), area.top(), area.width(), 1), divider);
    }
    const QRectF row(0, 1, area.width(), area.height() - 1);
    if (rows_.isSelected(index.row())) {
        painter->setPen(Qt::NoPen);
        painter->setBrush(Brand::rowSelected().current());
        painter->drawPath(Brand::row().path(place(row)));
    } else if (option.state & QStyle::State_MouseOver) {
        painter->setPen(Qt::NoPen);
        painter->setBrush(Brand::rowHover().current());
        painter->drawPath(Brand::row().path(place(row)));
    }
    if ((option.state & QStyle::State_HasFocus) && option.widget && option.widget->hasFocus()) {
        painter->setPen(QPen(Brand::accentStroke().current(), 1));
        painter->setBrush(Qt::NoBrush);
        painter->drawPath(Brand::row().path(place(row).adjusted(0.5, 0.5, -0.5, -0.5)));
    }

    double x = Spacing::extraSmall;
    const double middle = row.center().y();
    const QRectF icon(x, middle - networkIconBox / 2, networkIconBox, networkIconBox);
    if (application->bundlePath) {
        AppIcon::paint(*painter, place(icon), *application->bundlePath);
    } else if (const auto symbol = NetworkApplicationList::symbolFor(*application)) {
        Symbols::paint(*painter, place(icon.adjusted(5, 5, -5, -5)), qtText(*symbol),
                       Brand::secondaryLabel().current());
    }
    x += networkIconBox + 12;

    const QString rates = qtText(RateText::pair(application->rateIn, application->rateOut));
    const QString totals = qtText(NetworkApplicationList::totalsText(*application));
    const QFontMetricsF rateMetrics(networkRateFont());
    const QFontMetricsF totalMetrics(networkTotalFont());
    const double figuresWidth = std::max(rateMetrics.horizontalAdvance(rates), totalMetrics.horizontalAdvance(totals));
    const double figuresLeft = area.width() - Spacing::extraSmall - figuresWidth;
    const double textWidth = std::max(0.0, figuresLeft - 12 - x);

    const QFontMetricsF nameMetrics(networkNameFont());
    const QFontMetricsF destinationMetrics(networkDestinationsFont());
    const double blockHeight = nameMetrics.height() + 3 + destinationMetrics.height();
    const double top = middle - blockHeight / 2;
    const auto chip = application->aiTool
                          ? std::optional<QString>(qtText(
                                *application->aiTool == application->name ? L("network.ai") : *application->aiTool))
                          : std::nullopt;
    const QSizeF chipSize = chip ? MonoChip::size(*chip) : QSizeF();
    const double nameRoom = std::max(0.0, textWidth - (chip ? chipSize.width() + 8 : 0));
    const QString name = nameMetrics.elidedText(qtText(application->name), Qt::ElideRight, nameRoom);
    const double nameWidth = std::min(nameRoom, nameMetrics.horizontalAdvance(name));
    painter->setFont(networkNameFont());
    painter->setPen(Brand::label().current());
    painter->drawText(place(QRectF(x, top, nameWidth + 1, nameMetrics.height())), leading, name);
    if (chip) {
        const QRectF chipRect(x + nameWidth + 8, top + (nameMetrics.height() - chipSize.height()) / 2, chipSize.width(),
                              chipSize.height());
        MonoChip::paint(*painter, place(chipRect), *chip, Brand::accent());
    }
    painter->setFont(networkDestinationsFont());
    painter->setPen(Brand::secondaryLabel().current());
    const double destinationsTop = top + nameMetrics.height() + 3;
    painter->drawText(place(QRectF(x, destinationsTop, textWidth, destinationMetrics.height())), leading,
                      destinationMetrics.elidedText(qtText(NetworkApplicationList::destinationsText(*application)),
                                                    Qt::ElideRight, textWidth));

    const double figuresTop = middle - (rateMetrics.height() + 3 + totalMetrics.height()) / 2;
    painter->setFont(networkRateFont());
    painter->setPen(Brand::label().current());
    painter->drawText(place(QRectF(figuresLeft, figuresTop, figuresWidth, rateMetrics.height())), trailing, rates);
    painter->setFont(networkTotalFont());
    painter->setPen(Brand::tertiaryLabel().current());
    painter->drawText(
        place(QRectF(figuresLeft, figuresTop + rateMetrics.height() + 3, figuresWidth, totalMetrics.height())),
        trailing, totals);
    painter->restore();
}

// NetworkApplicationListView

NetworkApplicationListView::NetworkApplicationListView(QWidget* parent) : QListView(parent), delegate_(rows_) {
    setModel(&rows_);
    setItemDelegate(&delegate_);
    setUniformItemSizes(true);
    setSelectionMode(QAbstractItemView::NoSelection);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFrameShape(QFrame::NoFrame);
    setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(this, &QListView::clicked, this, [this](const QModelIndex& index) { emit pressed(index.row()); });
    // As tall as its rows: the tab scrolls, the list never does.
    const auto resize = [this] {
        setFixedHeight(sizeHint().height());
        scrollToTop();
    };
    connect(&rows_, &QAbstractItemModel::modelReset, this, resize);
    resize();
}

QSize NetworkApplicationListView::sizeHint() const {
    return {200, static_cast<int>(rows_.rowCount() * NetworkApplicationDelegate::rowHeight)};
}

void NetworkApplicationListView::keyPressEvent(QKeyEvent* event) {
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) &&
        currentIndex().isValid()) {
        emit pressed(currentIndex().row());
        event->accept();
        return;
    }
    QListView::keyPressEvent(event);
}

// NetworkTabView

NetworkTabView::NetworkTabView(CleanerStore& store, WindowState& windowState, NetworkModel& model, ActivityClock clock,
                               Timers& timers, QWidget* parent)
    : QWidget(parent), model_(model) {
    scroll_ = new FocusScrollView(windowState);
    auto* page = new PageColumn;
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(18);

    standIn_ = new NetworkStandIn(model_);
    column->addWidget(standIn_);

    content_ = new QWidget;
    auto* parts = new QVBoxLayout(content_);
    parts->setContentsMargins(0, 0, 0, 0);
    parts->setSpacing(18);

    rates_ = new QWidget;
    auto* grid = new QGridLayout(rates_);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(12);
    download_ = new NetworkRateCard(localizedText("network.download"), QStringLiteral("arrow.down"));
    upload_ = new NetworkRateCard(localizedText("network.upload"), QStringLiteral("arrow.up"));
    grid->addWidget(download_, 0, 0);
    grid->addWidget(upload_, 0, 1);
    parts->addWidget(rates_);

    auto* flow = new QVBoxLayout;
    flow->setSpacing(14);
    flow->addWidget(new MonoLabel(localizedText("network.flow.title"),
                                  QStringLiteral("point.3.connected.trianglepath.dotted"), Brand::labelSky(),
                                  networkTracking),
                    0, Qt::AlignLeading);
    diagram_ = new NetworkFlowDiagram(NetworkFlowDiagram::Mode::interactive, timers);
    connect(diagram_, &NetworkFlowDiagram::selectionChanged, this, [this] { setSelection(diagram_->selection()); });
    flow->addWidget(diagram_);
    // A card with nothing to draw says what it waits for.
    flowEmpty_ = networkEmptyText(localizedText("network.flow.empty"), "network.flow.empty");
    flow->addWidget(flowEmpty_);
    flowCard_ = new NetworkCardBox(16, flow);
    parts->addWidget(flowCard_);

    listSection_ = new QWidget;
    auto* list = new QVBoxLayout(listSection_);
    list->setContentsMargins(0, 0, 0, 0);
    list->setSpacing(10);
    auto* header = new QHBoxLayout;
    header->setSpacing(10);
    header->addWidget(new MonoLabel(localizedText("network.apps.title"),
                                    QStringLiteral("app.connected.to.app.below.fill"), Brand::secondaryLabel(),
                                    networkTracking),
                      0, Qt::AlignVCenter);
    chip_ = new NetworkFilterChip;
    connect(chip_, &QAbstractButton::clicked, this, [this] { setSelection(std::nullopt); });
    header->addWidget(chip_, 0, Qt::AlignVCenter);
    header->addStretch(1);
    list->addLayout(header);
    list_ = new NetworkApplicationListView;
    connect(list_, &NetworkApplicationListView::pressed, this, [this](int row) {
        if (const auto* application = list_->rows().applicationAt(row)) {
            setSelection(NetworkApplicationList::afterPress(selection_, application->id));
        }
    });
    auto* listColumn = new QVBoxLayout;
    listColumn->setContentsMargins(0, 0, 0, 0);
    listColumn->setSpacing(0);
    listColumn->addWidget(list_);
    listEmpty_ = networkEmptyText(localizedText("network.apps.empty"), "network.apps.empty");
    listEmpty_->setContentsMargins(0, 8, 0, 8);
    listColumn->addWidget(listEmpty_);
    auto* listBox = new QWidget;
    listBox->setLayout(listColumn);
    list->addWidget(new NetworkCardBox(14, 4, listBox));
    parts->addWidget(listSection_);

    column->addWidget(content_);
    column->addStretch(1);
    scroll_->setContent(page);

    scaffold_ = new TabScaffold(store, AppTab::network, {}, {}, nullptr, scroll_, nullptr, clock);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scaffold_);

    for (auto signal : {&NetworkModel::applicationsChanged, &NetworkModel::rateInChanged, &NetworkModel::rateOutChanged,
                        &NetworkModel::inHistoryChanged, &NetworkModel::outHistoryChanged,
                        &NetworkModel::hasSampleChanged, &NetworkModel::failureChanged}) {
        connect(&model_, signal, this, &NetworkTabView::scheduleRefresh);
    }
    watcher_ = new WatchesWhileVisible(
        this, [this] { model_.startWatching(); }, [this] { model_.stopWatching(); }, timers);
    refresh();
}

NetworkTabView::~NetworkTabView() { watcher_->finish(); }

bool NetworkTabView::showsContent() const { return !content_->isHidden(); }

void NetworkTabView::setSelection(std::optional<NetworkSelection> selection) {
    if (selection == selection_) {
        return;
    }
    selection_ = std::move(selection);
    showSelection();
}

void NetworkTabView::scheduleRefresh() {
    // One sample changes several members; they are read together once.
    if (refreshPending_) {
        return;
    }
    refreshPending_ = true;
    QMetaObject::invokeMethod(this, &NetworkTabView::refresh, Qt::QueuedConnection);
}

void NetworkTabView::refresh() {
    refreshPending_ = false;
    const bool content = model_.hasSample() && !model_.failure();
    content_->setHidden(!content);
    standIn_->setHidden(content);
    if (!content) {
        return;
    }
    download_->setRate(model_.rateIn(), model_.inHistory());
    upload_->setRate(model_.rateOut(), model_.outHistory());
    if (diagram_->applications() != model_.applications()) {
        diagram_->setApplications(model_.applications());
    }
    showSelection();
}

void NetworkTabView::showSelection() {
    const bool company = selection_ && selection_->kind == NetworkSelection::Kind::company;
    chip_->setText(company ? qtText(L("network.filter.company", selection_->company)) : QString());
    chip_->setVisible(company);
    chip_->updateGeometry();
    // The diagram may drop a selection that names nothing any more; it tells
    // of that through selectionChanged.
    diagram_->setSelection(selection_);
    list_->rows().setValues(model_.applications(), selection_);
    const bool none = model_.applications().empty();
    diagram_->setHidden(none);
    flowEmpty_->setVisible(none);
    list_->setHidden(none);
    listEmpty_->setVisible(none);
    list_->updateGeometry();
    list_->viewport()->update();
}

} // namespace deruzev

#include "moc_NetworkTabView.cpp"
