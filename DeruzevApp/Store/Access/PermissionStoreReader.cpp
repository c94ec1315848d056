#include "Store/Access/PermissionStoreReader.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QMap>
#include <QString>
#include <QStringList>

namespace deruzev {

namespace {

using Permissions = QMap<QString, QStringList>;

} // namespace

PermissionStoreReader::PermissionStoreReader(QDBusConnection connection, int timeoutMilliseconds)
    : connection_(std::move(connection)), timeout_(timeoutMilliseconds) {
    qDBusRegisterMetaType<Permissions>();
}

std::shared_ptr<const PermissionStoreReader> PermissionStoreReader::session() {
    return std::make_shared<const PermissionStoreReader>(QDBusConnection::sessionBus());
}

std::optional<std::vector<duruzivoza::PermissionStoreEntry>>
PermissionStoreReader::lookup(const std::string& table, const std::string& resource) const {
    if (!connection_.isConnected()) {
        return std::nullopt;
    }
    auto call = QDBusMessage::createMethodCall(QString::fromLatin1(service), QString::fromLatin1(path),
                                               QString::fromLatin1(interface), QStringLiteral("Lookup"));
    call << QString::fromStdString(table) << QString::fromStdString(resource);
    const auto reply = connection_.call(call, QDBus::Block, timeout_);
    if (reply.type() == QDBusMessage::ErrorMessage && reply.errorName() == QLatin1String(notFoundError)) {
        return std::vector<duruzivoza::PermissionStoreEntry>{};
    }
    // No store on the bus, one that does not answer in time, or an answer
    // of another shape: the store was not read.
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        return std::nullopt;
    }
    const auto first = reply.arguments().constFirst();
    if (first.userType() != qMetaTypeId<QDBusArgument>()) {
        return std::nullopt;
    }
    const auto argument = qvariant_cast<QDBusArgument>(first);
    if (argument.currentSignature() != QLatin1String("a{sas}")) {
        return std::nullopt;
    }
    Permissions permissions;
    argument >> permissions;
    std::vector<duruzivoza::PermissionStoreEntry> entries;
    for (auto it = permissions.constBegin(); it != permissions.constEnd(); ++it) {
        duruzivoza::PermissionStoreEntry entry;
        entry.applicationID = it.key().toStdString();
        for (const auto& permission : it.value()) {
            entry.permissions.push_back(permission.toStdString());
        }
        entries.push_back(std::move(entry));
    }
    return entries;
}

} // namespace deruzev
