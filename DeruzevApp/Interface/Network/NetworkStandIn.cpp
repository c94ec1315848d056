#include "Interface/Network/NetworkStandIn.h"

#include "Interface/Design/Components.h"
#include "Store/Network/NetworkModel.h"
#include "Store/Text/QtText.h"
#include "Support/Localization.h"

namespace deruzev {

NetworkStandIn::NetworkStandIn(NetworkModel& model, QWidget* parent)
    : TokenLabel(QString(), Brand::secondaryLabel(), parent), model_(model) {
    setTextFormat(Qt::PlainText);
    setWordWrap(true);
    connect(&model_, &NetworkModel::failureChanged, this, &NetworkStandIn::refresh);
    refresh();
}

void NetworkStandIn::refresh() {
    if (const auto& failure = model_.failure()) {
        setText(QString::fromStdString(*failure));
        setFont(Typography::system(12));
        setColour(Brand::failure());
    } else {
        setText(localizedText("network.waiting"));
        setFont(Typography::monospaced(12));
        setColour(Brand::secondaryLabel());
    }
}

} // namespace deruzev

#include "moc_NetworkStandIn.cpp"
