#pragma once

#include "Store/Network/NetworkModel.h"
#include "Store/Network/NetworkSelection.h"

#include <QAbstractListModel>
#include <optional>
#include <string>
#include <vector>

namespace deruzev {

// The network tab's list of applications: the model's applications in the
// model's order, or, while a company is selected, those that talk to it. A row
// is highlighted when its application is selected, alone or through a flow.
class NetworkApplicationList : public QAbstractListModel {
    Q_OBJECT

public:
    explicit NetworkApplicationList(QObject* parent = nullptr);

    // A new sample or selection.
    void setValues(const std::vector<NetworkModel::Application>& applications,
                   const std::optional<NetworkSelection>& selection);
    const std::vector<NetworkModel::Application>& listed() const { return listed_; }
    const NetworkModel::Application* applicationAt(int row) const;
    bool isSelected(int row) const;

    // The applications shown for a selection: with a company, those having a
    // destination of exactly that name; otherwise all of them.
    static std::vector<NetworkModel::Application> listedFor(const std::vector<NetworkModel::Application>& applications,
                                                            const std::optional<NetworkSelection>& selection);
    // What a click on an application's row makes of the selection: the row's
    // own application selection is cleared; anything else selects it.
    static std::optional<NetworkSelection> afterPress(const std::optional<NetworkSelection>& selection,
                                                      const std::string& applicationId);
    // The row's second line: the first three companies, and how many more.
    static std::string destinationsText(const NetworkModel::Application& application);
    // The symbol of an application without bundle ("gearshape.2" for the
    // system, "terminal" otherwise); none with a bundle.
    static std::optional<std::string> symbolFor(const NetworkModel::Application& application);
    // "network.row.total" of the received and sent bytes.
    static std::string totalsText(const NetworkModel::Application& application);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    // Display and accessible text: name, companies, rates and totals.
    QVariant data(const QModelIndex& index, int role) const override;

private:
    std::vector<NetworkModel::Application> listed_;
    std::optional<NetworkSelection> selection_;
};

} // namespace deruzev
