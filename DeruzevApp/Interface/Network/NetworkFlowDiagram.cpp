#include "Interface/Network/NetworkFlowDiagram.h"

#include "Interface/Design/AppIcon.h"
#include "Interface/Design/Components.h"
#include "Interface/Design/DesignTokens.h"
#include "Interface/Design/Spacing.h"
#include "Interface/Frame/SideDetailLayout.h"
#include "Interface/Network/NetworkFlowBandsView.h"
#include "Interface/Network/NetworkSelectionDetail.h"
#include "Store/Text/QtText.h"

#include <QEvent>
#include <QFocusEvent>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace deruzev {
namespace {

using FlowNode = NetworkFlowLayout::Node;
using FlowSpan = NetworkFlowLayout::Span;

constexpr double flowIconSide = 18;

QRectF flowMirrored(const QRectF& rect, double width, bool rightToLeft) {
    return rightToLeft ? QRectF(width - rect.x() - rect.width(), rect.y(), rect.width(), rect.height()) : rect;
}

// The chart's background: a single click on empty space (not on a node)
// picks the band under it, or nothing.
class FlowChart : public QWidget {
public:
    FlowChart(NetworkFlowDiagram* diagram, QWidget* parent) : QWidget(parent), diagram_(diagram) {
        setObjectName(QStringLiteral("NetworkFlowChart"));
    }

protected:
    void mousePressEvent(QMouseEvent* event) override {
        pressed_ = event->button() == Qt::LeftButton;
        event->accept();
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        const bool click =
            pressed_ && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
        pressed_ = false;
        event->accept();
        if (click) {
            diagram_->pick(event->position());
        }
    }

private:
    NetworkFlowDiagram* diagram_;
    bool pressed_ = false;
};

} // namespace

// NetworkFlowNodeButton

NetworkFlowNodeButton::NetworkFlowNodeButton(bool isApplicationSide, QWidget* parent)
    : QAbstractButton(parent), isApplicationSide_(isApplicationSide) {
    setObjectName(isApplicationSide ? QStringLiteral("NetworkFlowApplicationNode")
                                    : QStringLiteral("NetworkFlowCompanyNode"));
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
}

QString NetworkFlowNodeButton::shortTitle(const QString& title) {
    const auto characters = title.toUcs4();
    if (characters.size() <= titleLimit) {
        return title;
    }
    return QString::fromUcs4(reinterpret_cast<const char32_t*>(characters.constData()), titleKept) + QChar(0x2026);
}

QString NetworkFlowNodeButton::shownTitle() const { return shortTitle(qtText(node_.title)); }

void NetworkFlowNodeButton::setNode(const FlowNode& node, FlowSpan bar, FlowSpan slot) {
    const bool named = node.title != node_.title;
    node_ = node;
    bar_ = bar;
    slot_ = slot;
    if (named || accessibleName().isEmpty()) {
        const QString title = qtText(node.title);
        setAccessibleName(title);
        setToolTip(title.toHtmlEscaped());
    }
    setAccessibleDescription(qtText(node.detail));
    update();
}

void NetworkFlowNodeButton::setDimmed(bool dimmed) {
    if (dimmed != dimmed_) {
        dimmed_ = dimmed;
        update();
    }
}

void NetworkFlowNodeButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(dimmed_ ? dimmedOpacity : (isDown() ? 0.8 : 1.0));
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const double w = width();
    const double h = height();

    // The bar, where the layout put it within the slot, touching the bands.
    const double barTop = bar_.lower - slot_.lower;
    const double barLength = std::max(1.0, bar_.length());
    const QRectF bar(isApplicationSide_ ? w - barWidth : 0, barTop, barWidth, barLength);
    const auto& barColour = node_.highlighted    ? Brand::accent()
                            : isApplicationSide_ ? Brand::labelSky()
                                                 : Brand::neutralTint();
    painter.fillRect(flowMirrored(bar, w, rtl), barColour.current());

    // The label: title over byte count, beside the icon when there is one.
    double textStart = isApplicationSide_ ? 0 : barWidth + Spacing::small;
    double textEnd = isApplicationSide_ ? w - barWidth - Spacing::small : w;
    if (node_.bundlePath) {
        QRectF icon;
        if (isApplicationSide_) {
            icon = QRectF(textEnd - flowIconSide, (h - flowIconSide) / 2, flowIconSide, flowIconSide);
            textEnd -= flowIconSide + Spacing::extraSmall;
        } else {
            icon = QRectF(textStart, (h - flowIconSide) / 2, flowIconSide, flowIconSide);
            textStart += flowIconSide + Spacing::extraSmall;
        }
        AppIcon::paint(painter, flowMirrored(icon, w, rtl), *node_.bundlePath);
    }
    const QFont titleFont = Typography::system(12.5, QFont::DemiBold);
    const QFont detailFont = Typography::monospaced(10.5);
    const QFontMetricsF titleMetrics(titleFont);
    const QFontMetricsF detailMetrics(detailFont);
    const double textWidth = std::max(0.0, textEnd - textStart);
    const double blockHeight = titleMetrics.height() + 1 + detailMetrics.height();
    const double top = (h - blockHeight) / 2;
    // Aligned to the bar's side.
    const bool towardsEnd = isApplicationSide_ != rtl;
    const Qt::Alignment alignment = (towardsEnd ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter;
    const QRectF titleRect = flowMirrored(QRectF(textStart, top, textWidth, titleMetrics.height()), w, rtl);
    const QRectF detailRect =
        flowMirrored(QRectF(textStart, top + titleMetrics.height() + 1, textWidth, detailMetrics.height()), w, rtl);
    painter.setFont(titleFont);
    painter.setPen(Brand::label().current());
    painter.drawText(titleRect, alignment, titleMetrics.elidedText(shownTitle(), Qt::ElideRight, textWidth));
    painter.setFont(detailFont);
    painter.setPen(Brand::secondaryLabel().current());
    painter.drawText(detailRect, alignment, detailMetrics.elidedText(qtText(node_.detail), Qt::ElideRight, textWidth));

    if (hasFocus() && keyboardFocus_) {
        painter.setOpacity(1);
        painter.setPen(QPen(Brand::accentStroke().current(), 1.5));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(Brand::row().path(QRectF(rect()).adjusted(1, 1, -1, -1)));
    }
}

void NetworkFlowNodeButton::focusInEvent(QFocusEvent* event) {
    keyboardFocus_ = event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason ||
                     event->reason() == Qt::ShortcutFocusReason;
    QAbstractButton::focusInEvent(event);
}

// NetworkFlowDiagram

NetworkFlowDiagram::NetworkFlowDiagram(Mode mode, Timers& timers, QWidget* parent)
    : QWidget(parent), mode_(mode), timers_(timers) {
    setObjectName(QStringLiteral("NetworkFlowDiagram"));
    chart_ = new FlowChart(this, nullptr);
    bands_ = new NetworkFlowBandsView(timers_, chart_);
    bands_->setBeforeFrame([this] {
        if (glideTimer_ != 0) {
            glide();
        }
    });
    side_ = new SideDetailLayout(
        false, [](double) { return panelWidth; }, 0, [this] { choose(std::nullopt); }, chart_,
        [this]() -> QWidget* {
            if (!selection_) {
                return nullptr;
            }
            auto* detail = new NetworkSelectionDetail(
                *selection_, applications_, layout_,
                [this](const NetworkSelection& picked) {
                    // The panel may be inside its own click: take it later.
                    QMetaObject::invokeMethod(
                        this, [this, picked] { choose(picked); }, Qt::QueuedConnection);
                },
                timers_);
            detail_ = detail;
            return detail;
        },
        timers_, this);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(side_);
    connect(side_, &SideDetailLayout::widthsChanged, this, [this](double full, double) {
        fullWidth_ = full;
        placeChart();
    });
    if (mode_ == Mode::overview) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
    }
    setFixedHeight(0);
}

NetworkFlowDiagram::~NetworkFlowDiagram() { timers_.cancel(glideTimer_); }

QSize NetworkFlowDiagram::sizeHint() const { return {900, chartHeight()}; }

QSize NetworkFlowDiagram::minimumSizeHint() const { return {0, chartHeight()}; }

int NetworkFlowDiagram::chartHeight() const {
    return layout_.height > 0 ? static_cast<int>(std::ceil(layout_.height + 2 * rippleRoom)) : 0;
}

std::vector<NetworkFlowNodeButton*> NetworkFlowDiagram::leftNodes() const { return left_; }
std::vector<NetworkFlowNodeButton*> NetworkFlowDiagram::rightNodes() const { return right_; }

double NetworkFlowDiagram::chartWidth() const { return side_->mainWidth(); }

void NetworkFlowDiagram::setApplications(std::vector<NetworkModel::Application> applications) {
    const auto before = layout_.arrangement();
    applications_ = std::move(applications);
    layout_ = NetworkFlowLayout(applications_);
    frame_ = NetworkFlowFrame(layout_);
    const bool arrangementChanged = layout_.arrangement() != before;
    setFixedHeight(chartHeight());
    bool dropped = false;
    if (selection_ && !selection_->resolves(applications_, layout_)) {
        selection_.reset();
        dropped = true;
    }
    evaluate(arrangementChanged);
    if (dropped) {
        emit selectionChanged();
    }
}

void NetworkFlowDiagram::setSelection(std::optional<NetworkSelection> selection) {
    if (mode_ == Mode::overview) {
        return;
    }
    choose(std::move(selection));
}

void NetworkFlowDiagram::choose(std::optional<NetworkSelection> selection) {
    if (mode_ == Mode::overview || selection == selection_) {
        return;
    }
    selection_ = std::move(selection);
    evaluate(std::nullopt);
    emit selectionChanged();
}

void NetworkFlowDiagram::toggle(const NetworkSelection& selection) {
    choose(selection_ == selection ? std::nullopt : std::optional(selection));
}

NetworkSelection NetworkFlowDiagram::selectionFor(const FlowNode& node, bool isApplicationSide) {
    if (isApplicationSide) {
        return node.isOther ? NetworkSelection::otherApplications() : NetworkSelection::ofApplication(node.id);
    }
    return node.isOther ? NetworkSelection::otherCompanies() : NetworkSelection::ofCompany(node.id);
}

std::optional<std::set<std::string>> NetworkFlowDiagram::litKeys(const NetworkFlowLayout& layout,
                                                                 const std::optional<NetworkSelection>& selection) {
    if (!selection) {
        return std::nullopt;
    }
    using SelectionKind = NetworkSelection::Kind;
    std::set<std::string> lit;
    for (const auto& link : layout.links) {
        const auto& left = layout.left.at(static_cast<std::size_t>(link.left));
        const auto& right = layout.right.at(static_cast<std::size_t>(link.right));
        bool on = false;
        switch (selection->kind) {
        case SelectionKind::application:
            on = left.id == selection->application;
            break;
        case SelectionKind::company:
            on = right.id == selection->company;
            break;
        case SelectionKind::flow:
            on = left.id == selection->application && right.id == selection->company;
            break;
        case SelectionKind::otherApplications:
            on = left.isOther;
            break;
        case SelectionKind::otherCompanies:
            on = right.isOther;
            break;
        }
        if (on) {
            lit.insert(left.id + "|" + right.id);
        }
    }
    return lit;
}

bool NetworkFlowDiagram::isDimmedLeft(const FlowNode& node, const std::optional<NetworkSelection>& selection) {
    if (!selection) {
        return false;
    }
    using SelectionKind = NetworkSelection::Kind;
    switch (selection->kind) {
    case SelectionKind::application:
    case SelectionKind::flow:
        return node.id != selection->application;
    case SelectionKind::otherApplications:
        return !node.isOther;
    default:
        return false;
    }
}

bool NetworkFlowDiagram::isDimmedRight(const FlowNode& node, const std::optional<NetworkSelection>& selection) {
    if (!selection) {
        return false;
    }
    using SelectionKind = NetworkSelection::Kind;
    switch (selection->kind) {
    case SelectionKind::company:
    case SelectionKind::flow:
        return node.id != selection->company;
    case SelectionKind::otherCompanies:
        return !node.isOther;
    default:
        return false;
    }
}

void NetworkFlowDiagram::pick(QPointF point) {
    if (mode_ == Mode::overview) {
        return;
    }
    const double width = chart_->width();
    const double x = layoutDirection() == Qt::RightToLeft ? width - point.x() : point.x();
    const auto index = frame_.bandIndex(QPointF(x, point.y() - rippleRoom), applicationColumn, width - companyColumn);
    if (!index || static_cast<std::size_t>(*index) >= layout_.links.size()) {
        choose(std::nullopt);
        return;
    }
    const auto& link = layout_.links[static_cast<std::size_t>(*index)];
    toggle(NetworkSelection::forBand(layout_.left.at(static_cast<std::size_t>(link.left)),
                                     layout_.right.at(static_cast<std::size_t>(link.right))));
}

void NetworkFlowDiagram::evaluate(std::optional<bool> arrangementChanged) {
    side_->setOpen(selection_.has_value());
    if (detail_ && selection_) {
        detail_->setValues(*selection_, applications_, layout_);
    }
    if (arrangementChanged) {
        aimNodes(*arrangementChanged);
    }
    updateNodes();
    placeChart();
}

void NetworkFlowDiagram::aimNodes(bool arrangementChanged) {
    // Where every node is going, gliding from where it is drawn now when the
    // arrangement changed.
    const auto now = timers_.now();
    const auto& motion = Brand::glide();
    const double travelled = motion.durationMilliseconds > 0
                                 ? std::clamp(std::chrono::duration<double, std::milli>(now - glideStart_).count() /
                                                  motion.durationMilliseconds,
                                              0.0, 1.0)
                                 : 1.0;
    const double eased = motion.curve.valueForProgress(travelled);
    std::unordered_map<std::string, Place> next;
    const auto aim = [&](const std::string& key, double to) {
        Place place{to, to};
        if (arrangementChanged) {
            if (auto found = places_.find(key); found != places_.end()) {
                place.from = found->second.from + (found->second.to - found->second.from) * eased;
            }
        }
        next.emplace(key, place);
    };
    for (std::size_t index = 0; index < layout_.left.size(); ++index) {
        aim("L" + layout_.left[index].id, layout_.leftSlots[index].lower);
    }
    for (std::size_t index = 0; index < layout_.right.size(); ++index) {
        aim("R" + layout_.right[index].id, layout_.rightSlots[index].lower);
    }
    places_ = std::move(next);
    if (arrangementChanged) {
        glideStart_ = now;
        if (glideTimer_ == 0) {
            glideTimer_ = timers_.after(frameInterval, [this] { glideOnTimer(); });
        }
    }
}

void NetworkFlowDiagram::glide() {
    placeChart();
    // A step at or past the glide's end has put every node in its place.
    if (timers_.now() - glideStart_ >= std::chrono::milliseconds(Brand::glide().durationMilliseconds)) {
        timers_.cancel(glideTimer_);
        glideTimer_ = 0;
    }
}

void NetworkFlowDiagram::glideOnTimer() {
    // The bands' frames move the nodes while they run, so that the nodes and
    // the ends of their bands are painted at one moment, in one paint; the
    // timer only moves them where no frames run (no bands are left, the
    // window is hidden), so the nodes still end in place.
    glideTimer_ = timers_.after(frameInterval, [this] { glideOnTimer(); });
    if (!bands_->isTicking()) {
        glide();
    }
}

void NetworkFlowDiagram::updateNodes() {
    const auto fill = [this](std::vector<NetworkFlowNodeButton*>& buttons, const std::vector<FlowNode>& nodes,
                             const std::vector<FlowSpan>& bars, const std::vector<FlowSpan>& places,
                             bool applicationSide) {
        while (buttons.size() > nodes.size()) {
            buttons.back()->deleteLater();
            buttons.back()->hide();
            buttons.pop_back();
        }
        while (buttons.size() < nodes.size()) {
            auto* button = new NetworkFlowNodeButton(applicationSide, chart_);
            if (mode_ == Mode::overview) {
                button->setFocusPolicy(Qt::NoFocus);
            }
            connect(button, &QAbstractButton::clicked, this,
                    [this, button] { toggle(selectionFor(button->node(), button->isApplicationSide())); });
            button->show();
            buttons.push_back(button);
        }
        for (std::size_t index = 0; index < nodes.size(); ++index) {
            buttons[index]->setNode(nodes[index], bars[index], places[index]);
            buttons[index]->setDimmed(applicationSide ? isDimmedLeft(nodes[index], selection_)
                                                      : isDimmedRight(nodes[index], selection_));
        }
    };
    fill(left_, layout_.left, layout_.leftBars, layout_.leftSlots, true);
    fill(right_, layout_.right, layout_.rightBars, layout_.rightSlots, false);
}

void NetworkFlowDiagram::placeChart() {
    const double chartShown = chart_->width();
    bands_->setGeometry(0, 0, static_cast<int>(chartShown), chartHeight());
    bands_->setTopInset(rippleRoom);
    bands_->lower();
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const auto now = timers_.now();
    const auto& motion = Brand::glide();
    const double travelled = std::clamp(std::chrono::duration<double, std::milli>(now - glideStart_).count() /
                                            std::max(1, motion.durationMilliseconds),
                                        0.0, 1.0);
    const double eased = motion.curve.valueForProgress(travelled);
    const auto top = [&](const std::string& key, double fallback) {
        const auto found = places_.find(key);
        if (found == places_.end()) {
            return fallback;
        }
        return found->second.from + (found->second.to - found->second.from) * eased;
    };
    for (std::size_t index = 0; index < left_.size() && index < layout_.leftSlots.size(); ++index) {
        const auto& slot = layout_.leftSlots[index];
        const QRectF area(0, rippleRoom + top("L" + layout_.left[index].id, slot.lower), applicationColumn,
                          slot.length());
        left_[index]->setGeometry(flowMirrored(area, chartShown, rtl).toRect());
    }
    for (std::size_t index = 0; index < right_.size() && index < layout_.rightSlots.size(); ++index) {
        const auto& slot = layout_.rightSlots[index];
        const QRectF area(chartShown - companyColumn, rippleRoom + top("R" + layout_.right[index].id, slot.lower),
                          companyColumn, slot.length());
        right_[index]->setGeometry(flowMirrored(area, chartShown, rtl).toRect());
    }
    NetworkFlowBands inputs;
    inputs.frame = frame_;
    inputs.arrangement = layout_.arrangement();
    inputs.litKeys = litKeys(layout_, selection_);
    // Widths count from the first showing, once the side layout has taken
    // its stage: before it they are a default size, not the diagram's.
    const bool shown = appeared_;
    inputs.width = shown ? fullWidth_ : 0;
    inputs.chartWidth = shown ? side_->mainWidth() : 0;
    bands_->apply(inputs);
}

void NetworkFlowDiagram::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    appeared_ = true;
    placeChart();
}

void NetworkFlowDiagram::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LayoutDirectionChange) {
        placeChart();
    }
}

} // namespace deruzev

#include "moc_NetworkFlowDiagram.cpp"
