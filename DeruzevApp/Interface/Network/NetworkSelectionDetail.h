#pragma once

#include "Store/Network/NetworkDetailContent.h"

#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

class QVBoxLayout;

namespace deruzev {

class MonoLabel;
class NetworkDetailList;
class SideDetailHeader;
class Timers;

// The panel's two rows of figures: the rates now and the totals, each after
// its small label.
class NetworkDetailFigures : public QWidget {
    Q_OBJECT

public:
    explicit NetworkDetailFigures(QWidget* parent = nullptr);

    void setFigures(double rateIn, double rateOut, std::int64_t bytesIn, std::int64_t bytesOut);
    // The value texts: the rate pair, then the in/out bytes.
    QString nowText() const { return now_; }
    QString totalText() const { return total_; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double labelColumnWidth() const;

    QString now_;
    QString total_;
};

// The side panel of the network diagram: what the selection is, its figures
// and its destinations, applications or endpoints (an application, a
// company, a flow), or the applications and companies gathered under "Other",
// whose rows select what they name. Everything is derived afresh from the
// values given at each sample; the panel keeps only which accordions are open,
// by entry id, for as long as the same selection stays shown.
class NetworkSelectionDetail : public QWidget {
    Q_OBJECT

public:
    using OnSelect = std::function<void(const NetworkSelection&)>;

    NetworkSelectionDetail(NetworkSelection selection, const std::vector<NetworkModel::Application>& applications,
                           const NetworkFlowLayout& layout, OnSelect onSelect, Timers& timers,
                           QWidget* parent = nullptr);

    // A new sample or another selection (which closes every accordion).
    void setValues(const NetworkSelection& selection, const std::vector<NetworkModel::Application>& applications,
                   const NetworkFlowLayout& layout);

    const NetworkSelection& selection() const { return selection_; }
    const NetworkDetailContent& content() const;

    // None while the panel is empty.
    SideDetailHeader* header() const { return header_; }
    NetworkDetailFigures* figures() const { return figures_; }
    MonoLabel* sectionLabel() const { return sectionLabel_; }
    NetworkDetailList* list() const { return list_; }

private:
    void present(const NetworkDetailContent& content, bool keepExpanded);

    NetworkSelection selection_;
    QVBoxLayout* column_;
    SideDetailHeader* header_ = nullptr;
    NetworkDetailFigures* figures_;
    MonoLabel* sectionLabel_ = nullptr;
    NetworkDetailList* list_;
    // What the header and label were built from.
    std::optional<std::tuple<std::string, std::optional<std::string>, std::optional<std::string>>> headerShown_;
    std::string sectionShown_;
};

} // namespace deruzev
