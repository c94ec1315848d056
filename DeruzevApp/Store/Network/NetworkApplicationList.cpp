#include "Store/Network/NetworkApplicationList.h"

#include "Store/Network/NetworkDetailContent.h"
#include "Store/Overview/RateText.h"
#include "Support/ByteCountText.h"
#include "Support/Localization.h"

#include <QStringList>
#include <algorithm>

namespace deruzev {

using duruzivoza::L;
using Application = NetworkModel::Application;

NetworkApplicationList::NetworkApplicationList(QObject* parent) : QAbstractListModel(parent) {}

std::vector<Application> NetworkApplicationList::listedFor(const std::vector<Application>& applications,
                                                           const std::optional<NetworkSelection>& selection) {
    if (!selection || selection->kind != NetworkSelection::Kind::company) {
        return applications;
    }
    std::vector<Application> listed;
    for (const auto& application : applications) {
        if (std::any_of(application.destinations.begin(), application.destinations.end(),
                        [&](const NetworkModel::Destination& d) { return d.id == selection->company; })) {
            listed.push_back(application);
        }
    }
    return listed;
}

std::optional<NetworkSelection> NetworkApplicationList::afterPress(const std::optional<NetworkSelection>& selection,
                                                                   const std::string& applicationId) {
    const auto own = NetworkSelection::ofApplication(applicationId);
    if (selection == own) {
        return std::nullopt;
    }
    return own;
}

std::string NetworkApplicationList::destinationsText(const Application& application) {
    if (application.destinations.empty()) {
        return L("network.row.no_connections");
    }
    const std::string joined = NetworkDetailContent::firstDestinations(application, 3);
    if (application.destinations.size() > 3) {
        return L("network.row.destinations.more", joined, static_cast<int>(application.destinations.size() - 3));
    }
    return joined;
}

std::optional<std::string> NetworkApplicationList::symbolFor(const Application& application) {
    if (application.bundlePath) {
        return std::nullopt;
    }
    return application.isSystem ? "gearshape.2" : "terminal";
}

std::string NetworkApplicationList::totalsText(const Application& application) {
    return L("network.row.total", duruzivoza::ByteCountText::numericFile(application.bytesIn),
             duruzivoza::ByteCountText::numericFile(application.bytesOut));
}

void NetworkApplicationList::setValues(const std::vector<Application>& applications,
                                       const std::optional<NetworkSelection>& selection) {
    auto listed = listedFor(applications, selection);
    const bool sameRows = std::equal(listed.begin(), listed.end(), listed_.begin(), listed_.end(),
                                     [](const Application& a, const Application& b) { return a.id == b.id; });
    if (sameRows) {
        listed_ = std::move(listed);
        selection_ = selection;
        if (!listed_.empty()) {
            emit dataChanged(index(0), index(static_cast<int>(listed_.size()) - 1));
        }
        return;
    }
    beginResetModel();
    listed_ = std::move(listed);
    selection_ = selection;
    endResetModel();
}

const Application* NetworkApplicationList::applicationAt(int row) const {
    return row >= 0 && static_cast<std::size_t>(row) < listed_.size() ? &listed_[static_cast<std::size_t>(row)]
                                                                      : nullptr;
}

bool NetworkApplicationList::isSelected(int row) const {
    const auto* application = applicationAt(row);
    if (!application || !selection_) {
        return false;
    }
    return (selection_->kind == NetworkSelection::Kind::application ||
            selection_->kind == NetworkSelection::Kind::flow) &&
           selection_->application == application->id;
}

int NetworkApplicationList::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(listed_.size());
}

QVariant NetworkApplicationList::data(const QModelIndex& index, int role) const {
    const auto* application = applicationAt(index.row());
    if (!application || (role != Qt::DisplayRole && role != Qt::AccessibleTextRole)) {
        return {};
    }
    return QStringList{QString::fromStdString(application->name),
                       QString::fromStdString(destinationsText(*application)),
                       QString::fromStdString(RateText::pair(application->rateIn, application->rateOut)),
                       QString::fromStdString(totalsText(*application))}
        .join(QStringLiteral(", "));
}

} // namespace deruzev

#include "moc_NetworkApplicationList.cpp"
