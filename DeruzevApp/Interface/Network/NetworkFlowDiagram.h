#pragma once

#include "Store/Network/NetworkFlowFrame.h"
#include "Store/Network/NetworkFlowLayout.h"
#include "Store/Network/NetworkModel.h"
#include "Store/Network/NetworkSelection.h"
#include "Store/Threads/Timers.h"

#include <QAbstractButton>
#include <QPointer>
#include <QWidget>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

namespace deruzev {

class NetworkFlowBandsView;
class NetworkSelectionDetail;
class SideDetailLayout;

// One node of the flow diagram as a real button: its title and byte count
// beside its bar, application nodes (205 points wide) with the bar at their
// trailing edge, company nodes (125 points) with the bar at their leading
// edge. Named and tipped by its full title; dimmed nodes are drawn at 45 %.
class NetworkFlowNodeButton : public QAbstractButton {
    Q_OBJECT

public:
    static constexpr double dimmedOpacity = 0.45;
    static constexpr double barWidth = 5;
    // Longer titles are cut to `titleKept` characters and an ellipsis.
    static constexpr int titleLimit = 24;
    static constexpr int titleKept = 23;

    NetworkFlowNodeButton(bool isApplicationSide, QWidget* parent = nullptr);

    // The node, its bar and slot (from the layout, downwards from the top).
    void setNode(const NetworkFlowLayout::Node& node, NetworkFlowLayout::Span bar, NetworkFlowLayout::Span slot);
    void setDimmed(bool dimmed);

    const NetworkFlowLayout::Node& node() const { return node_; }
    bool isDimmed() const { return dimmed_; }
    bool isApplicationSide() const { return isApplicationSide_; }
    // The title as shown.
    QString shownTitle() const;

    static QString shortTitle(const QString& title);

protected:
    void paintEvent(QPaintEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;

private:
    bool isApplicationSide_;
    // Focus reached by the keyboard shows a ring.
    bool keyboardFocus_ = false;
    NetworkFlowLayout::Node node_;
    NetworkFlowLayout::Span bar_;
    NetworkFlowLayout::Span slot_;
    bool dimmed_ = false;
};

// The two-sided flow picture of the network tab: applications on the left,
// the companies they talk to on the right, animated bands between them, and
// a side panel explaining the selection. The layout and band frame are worked
// out once per sample (setApplications) and shared by bands, nodes and panel.
//
// Clicks on a node or a band select it, a second click on the same one or a
// click on empty space deselects; a selection that stops naming anything
// present is dropped. The selection belongs to the caller: the diagram tells
// of every change it makes and takes changes through setSelection.
//
// In overview mode the diagram shows the same picture with no selection and
// passes every click through to what lies around it.
class NetworkFlowDiagram : public QWidget {
    Q_OBJECT

public:
    enum class Mode { interactive, overview };

    static constexpr double applicationColumn = 205;
    static constexpr double companyColumn = 125;
    static constexpr double panelWidth = 296;
    // Room above the first band and below the last for their ripple (the
    // largest swell a band takes), so the top band's wave is not cut off.
    static constexpr double rippleRoom = 6;
    // Frames of the nodes' glide when the bands' frames do not run; while
    // they run, the nodes move with them, in the same paint.
    static constexpr std::chrono::milliseconds frameInterval{33};

    explicit NetworkFlowDiagram(Mode mode, Timers& timers, QWidget* parent = nullptr);
    ~NetworkFlowDiagram() override;

    void setApplications(std::vector<NetworkModel::Application> applications);
    const std::vector<NetworkModel::Application>& applications() const { return applications_; }
    const NetworkFlowLayout& layout() const { return layout_; }
    const NetworkFlowFrame& frame() const { return frame_; }

    const std::optional<NetworkSelection>& selection() const { return selection_; }
    // Ignored in overview mode.
    void setSelection(std::optional<NetworkSelection> selection);

    // The keys of the bands that belong to a selection; none without one.
    static std::optional<std::set<std::string>> litKeys(const NetworkFlowLayout& layout,
                                                        const std::optional<NetworkSelection>& selection);
    static bool isDimmedLeft(const NetworkFlowLayout::Node& node, const std::optional<NetworkSelection>& selection);
    static bool isDimmedRight(const NetworkFlowLayout::Node& node, const std::optional<NetworkSelection>& selection);
    // What a node's button selects.
    static NetworkSelection selectionFor(const NetworkFlowLayout::Node& node, bool isApplicationSide);

    // A click on the chart's background at a point of the chart.
    void pick(QPointF point);

    QWidget* chart() const { return chart_; }
    NetworkFlowBandsView* bands() const { return bands_; }
    SideDetailLayout* sideLayout() const { return side_; }
    NetworkSelectionDetail* detail() const { return detail_; }
    std::vector<NetworkFlowNodeButton*> leftNodes() const;
    std::vector<NetworkFlowNodeButton*> rightNodes() const;
    // The width the node columns use: narrower while the panel is open.
    double chartWidth() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void selectionChanged();

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void choose(std::optional<NetworkSelection> selection);
    void toggle(const NetworkSelection& selection);
    // With a new sample, whether its arrangement changed; none when only the
    // selection did.
    void evaluate(std::optional<bool> arrangementChanged);
    void aimNodes(bool arrangementChanged);
    // One step of the nodes' glide, ending it after the last; and the
    // glide's timer, which takes the step where the bands' frames do not.
    void glide();
    void glideOnTimer();
    void updateNodes();
    void placeChart();
    // The layout's height with the ripple's room above and below; none
    // without bands.
    int chartHeight() const;

    Mode mode_;
    Timers& timers_;
    std::vector<NetworkModel::Application> applications_;
    NetworkFlowLayout layout_;
    NetworkFlowFrame frame_;
    std::optional<NetworkSelection> selection_;

    SideDetailLayout* side_;
    QWidget* chart_;
    NetworkFlowBandsView* bands_;
    QPointer<NetworkSelectionDetail> detail_;
    std::vector<NetworkFlowNodeButton*> left_;
    std::vector<NetworkFlowNodeButton*> right_;

    // Where each node is drawn, by column and id, while the nodes glide to
    // their new places.
    struct Place {
        double from = 0;
        double to = 0;
    };
    std::unordered_map<std::string, Place> places_;
    Timers::Clock::time_point glideStart_;
    // Set while the nodes glide.
    Timers::Handle glideTimer_ = 0;
    double fullWidth_ = 0;
    bool appeared_ = false;
};

} // namespace deruzev
