#include "Store/Applications/SecretServiceReader.h"

#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QMap>
#include <QVariantMap>

namespace deruzev {

namespace {

const QString propertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");

} // namespace

SecretServiceReader::SecretServiceReader(QDBusConnection connection, int timeoutMilliseconds)
    : connection_(std::move(connection)), timeout_(timeoutMilliseconds) {}

std::shared_ptr<const SecretServiceReader> SecretServiceReader::session() {
    return std::make_shared<const SecretServiceReader>(QDBusConnection::sessionBus());
}

std::optional<std::vector<duruzivoza::SecretServiceItem>> SecretServiceReader::items() const {
    if (!connection_.isConnected() || connection_.interface() == nullptr) {
        return std::nullopt;
    }
    // Only a running service is asked: asking by name would start one.
    const auto owned = connection_.interface()->isServiceRegistered(QString::fromLatin1(service));
    if (!owned.isValid() || !owned.value()) {
        return std::nullopt;
    }

    auto property = [this](const QString& object, const char* interface, const char* name) -> std::optional<QVariant> {
        auto call = QDBusMessage::createMethodCall(QString::fromLatin1(service), object, propertiesInterface,
                                                   QStringLiteral("Get"));
        call << QString::fromLatin1(interface) << QString::fromLatin1(name);
        const auto reply = connection_.call(call, QDBus::Block, timeout_);
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
            return std::nullopt;
        }
        return qdbus_cast<QDBusVariant>(reply.arguments().constFirst()).variant();
    };
    auto objectPaths = [](const QVariant& value) {
        return value.userType() == qMetaTypeId<QDBusArgument>() ? qdbus_cast<QList<QDBusObjectPath>>(value)
                                                                : value.value<QList<QDBusObjectPath>>();
    };

    const auto collections = property(QString::fromLatin1(path), serviceInterface, "Collections");
    if (!collections) {
        return std::nullopt;
    }
    std::vector<duruzivoza::SecretServiceItem> found;
    for (const auto& collection : objectPaths(*collections)) {
        const auto items = property(collection.path(), collectionInterface, "Items");
        if (!items) {
            continue;
        }
        for (const auto& item : objectPaths(*items)) {
            auto call = QDBusMessage::createMethodCall(QString::fromLatin1(service), item.path(), propertiesInterface,
                                                       QStringLiteral("GetAll"));
            call << QString::fromLatin1(itemInterface);
            const auto reply = connection_.call(call, QDBus::Block, timeout_);
            if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
                continue;
            }
            const auto properties = qdbus_cast<QVariantMap>(reply.arguments().constFirst());
            duruzivoza::SecretServiceItem entry;
            entry.label = properties.value(QStringLiteral("Label")).toString().toStdString();
            const auto attributes = properties.value(QStringLiteral("Attributes"));
            const auto map = attributes.userType() == qMetaTypeId<QDBusArgument>()
                                 ? qdbus_cast<QMap<QString, QString>>(attributes)
                                 : attributes.value<QMap<QString, QString>>();
            for (auto it = map.constBegin(); it != map.constEnd(); ++it) {
                entry.attributes[it.key().toStdString()] = it.value().toStdString();
            }
            found.push_back(std::move(entry));
        }
    }
    return found;
}

} // namespace deruzev
