#pragma once

#include "Interface/Design/TokenLabel.h"

namespace deruzev {

class NetworkModel;

// What stands in for the traffic figures while there are none: the traffic
// reader's failure (plain text, in the failure colour) when there is one,
// otherwise the wait for the first reading ("network.waiting"), in the
// 12-point monospaced face. Follows the model by itself.
class NetworkStandIn : public TokenLabel {
    Q_OBJECT

public:
    explicit NetworkStandIn(NetworkModel& model, QWidget* parent = nullptr);

    void refresh();

private:
    NetworkModel& model_;
};

} // namespace deruzev
