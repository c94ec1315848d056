#include "Store/Network/NetworkFlowBands.h"

#include <algorithm>

namespace deruzev {

NetworkFlowBands::Plan NetworkFlowBands::plan(const NetworkFlowBands& before, const NetworkFlowBands& after,
                                              bool resizing) {
    Plan plan;
    const bool widthChanged = after.width != before.width;
    const bool chartWidthChanged = after.chartWidth != before.chartWidth;
    const bool firstWidth = before.width == 0;
    if (after.arrangement != before.arrangement) {
        plan.redraw = resizing ? Plan::Redraw::jump : Plan::Redraw::move;
    } else if (after.frame.bands != before.frame.bands || firstWidth) {
        plan.redraw = Plan::Redraw::jump;
    }
    if (plan.redraw != Plan::Redraw::none) {
        if (widthChanged || firstWidth) {
            plan.squeeze = Plan::Squeeze::jump;
        } else if (chartWidthChanged) {
            plan.squeeze = Plan::Squeeze::move;
        }
    } else if (widthChanged) {
        plan.rebuildWhenSettled = true;
        plan.squeeze = Plan::Squeeze::jump;
    } else if (chartWidthChanged) {
        plan.squeeze = Plan::Squeeze::move;
    }
    plan.recolour = after.litKeys != before.litKeys;
    return plan;
}

std::optional<double> NetworkFlowBands::squeezeFactor(double builtWidth, double chartWidth) {
    const double span = builtWidth - companyColumn - applicationColumn;
    if (!(span > 0)) {
        return std::nullopt;
    }
    return std::max(chartWidth - companyColumn - applicationColumn, 0.0) / span;
}

} // namespace deruzev
