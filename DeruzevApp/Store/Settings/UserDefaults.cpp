#include "Store/Settings/UserDefaults.h"

#include "Platform/UserFolders.h"
#include "Support/CleanerLog.h"
#include "Support/SettingsDocument.h"

#include <nlohmann/json.hpp>

#include <QFile>
#include <QIODevice>
#include <chrono>
#include <ctime>
#include <system_error>

namespace deruzev {
namespace {

using Json = nlohmann::json;

QVariant toVariant(const Json& value) {
    switch (value.type()) {
    case Json::value_t::boolean:
        return QVariant(value.get<bool>());
    case Json::value_t::number_integer:
        return QVariant(static_cast<qlonglong>(value.get<std::int64_t>()));
    case Json::value_t::number_unsigned: {
        const auto number = value.get<std::uint64_t>();
        return number <= static_cast<std::uint64_t>(INT64_MAX) ? QVariant(static_cast<qlonglong>(number))
                                                               : QVariant(static_cast<qulonglong>(number));
    }
    case Json::value_t::number_float:
        return QVariant(value.get<double>());
    case Json::value_t::string:
        return QVariant(QString::fromStdString(value.get<std::string>()));
    case Json::value_t::array: {
        QVariantList list;
        for (const auto& element : value) {
            list.append(toVariant(element));
        }
        return list;
    }
    case Json::value_t::object: {
        QVariantMap map;
        for (const auto& [key, element] : value.items()) {
            map.insert(QString::fromStdString(key), toVariant(element));
        }
        return map;
    }
    default:
        return {};
    }
}

Json toJson(const QVariant& value) {
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool();
    case QMetaType::Int:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::Char:
    case QMetaType::SChar:
        return static_cast<std::int64_t>(value.toLongLong());
    case QMetaType::UInt:
    case QMetaType::ULong:
    case QMetaType::ULongLong:
    case QMetaType::UShort:
    case QMetaType::UChar:
        return static_cast<std::uint64_t>(value.toULongLong());
    case QMetaType::Double:
    case QMetaType::Float:
        return value.toDouble();
    case QMetaType::QStringList: {
        Json list = Json::array();
        for (const auto& text : value.toStringList()) {
            list.push_back(text.toStdString());
        }
        return list;
    }
    case QMetaType::QVariantList: {
        Json list = Json::array();
        for (const auto& element : value.toList()) {
            list.push_back(toJson(element));
        }
        return list;
    }
    case QMetaType::QVariantMap: {
        Json map = Json::object();
        const auto source = value.toMap();
        for (auto it = source.begin(); it != source.end(); ++it) {
            map[it.key().toStdString()] = toJson(it.value());
        }
        return map;
    }
    case QMetaType::UnknownType:
        return nullptr;
    default:
        return value.toString().toStdString();
    }
}

std::optional<Json> parse(const QByteArray& contents) {
    return duruzivoza::SettingsDocument::parse(
        std::string_view(contents.constData(), static_cast<std::size_t>(contents.size())));
}

bool readJson(QIODevice& device, QSettings::SettingsMap& map) {
    auto document = parse(device.readAll());
    if (!document) {
        return false;
    }
    for (const auto& [key, value] : document->items()) {
        if (!value.is_null()) {
            map.insert(QString::fromStdString(key), toVariant(value));
        }
    }
    return true;
}

bool writeJson(QIODevice& device, const QSettings::SettingsMap& map) {
    Json document = Json::object();
    for (auto it = map.begin(); it != map.end(); ++it) {
        document[it.key().toStdString()] = toJson(it.value());
    }
    const std::string text = document.dump(2) + "\n";
    return device.write(text.data(), static_cast<qint64>(text.size())) == static_cast<qint64>(text.size());
}

std::string timeStamp() {
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    std::tm parts{};
    ::gmtime_r(&seconds, &parts);
    char text[32];
    std::strftime(text, sizeof text, "%Y%m%dT%H%M%S", &parts);
    const auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    char withMillis[48];
    std::snprintf(withMillis, sizeof withMillis, "%s.%03lldZ", text, static_cast<long long>(millis));
    return withMillis;
}

// A settings file that exists but cannot be read as ours is moved aside.
void setAsideIfUnreadable(const std::filesystem::path& file) {
    std::error_code error;
    if (!std::filesystem::exists(std::filesystem::symlink_status(file, error))) {
        return;
    }
    QFile handle(QString::fromStdString(file.string()));
    bool readable = false;
    if (std::filesystem::is_regular_file(file, error) && handle.open(QIODevice::ReadOnly)) {
        readable = parse(handle.readAll()).has_value();
        handle.close();
    }
    if (readable) {
        return;
    }
    auto aside = file;
    aside += ".corrupt-" + timeStamp();
    std::filesystem::rename(file, aside, error);
    if (error) {
        duruzivoza::CleanerLog::app().error("settings file %{private}s unreadable and not set aside: %{public}s",
                                            {file, error.message()});
    } else {
        duruzivoza::CleanerLog::app().error("settings file unreadable; set aside as %{private}s, defaults used",
                                            {aside});
    }
}

} // namespace

UserDefaults::UserDefaults(const std::filesystem::path& folder) : filePath_(folder / fileName) {
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    setAsideIfUnreadable(filePath_);
    settings_ = std::make_unique<QSettings>(QString::fromStdString(filePath_.string()), format());
    settings_->setFallbacksEnabled(false);
}

UserDefaults::~UserDefaults() = default;

std::filesystem::path UserDefaults::standardFolder() { return duruzivoza::UserFolders::configHome() / "deruzev"; }

QSettings::Format UserDefaults::format() {
    static const QSettings::Format registered = QSettings::registerFormat("json", &readJson, &writeJson);
    return registered;
}

std::optional<QVariant> UserDefaults::object(const QString& key) const {
    QVariant value = settings_->value(key);
    if (!value.isValid()) {
        return std::nullopt;
    }
    return value;
}

bool UserDefaults::holdsNumber(const QVariant& value) {
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::Double:
        return true;
    default:
        return false;
    }
}

bool UserDefaults::boolValue(const QString& key) const {
    auto value = object(key);
    if (!value) {
        return false;
    }
    if (value->typeId() == QMetaType::Bool) {
        return value->toBool();
    }
    return holdsNumber(*value) && value->toDouble() != 0;
}

std::int64_t UserDefaults::integer(const QString& key) const {
    auto value = object(key);
    if (!value) {
        return 0;
    }
    if (value->typeId() == QMetaType::Bool) {
        return value->toBool() ? 1 : 0;
    }
    if (value->typeId() == QMetaType::Double) {
        const double number = value->toDouble();
        return number >= -9.2e18 && number <= 9.2e18 ? static_cast<std::int64_t>(number) : 0;
    }
    return holdsNumber(*value) ? value->toLongLong() : 0;
}

double UserDefaults::doubleValue(const QString& key) const {
    auto value = object(key);
    if (!value) {
        return 0;
    }
    if (value->typeId() == QMetaType::Bool) {
        return value->toBool() ? 1 : 0;
    }
    return holdsNumber(*value) ? value->toDouble() : 0;
}

std::optional<QString> UserDefaults::string(const QString& key) const {
    auto value = object(key);
    if (!value || (value->typeId() != QMetaType::QString && !holdsNumber(*value))) {
        return std::nullopt;
    }
    return value->toString();
}

std::optional<QStringList> UserDefaults::stringArray(const QString& key) const {
    auto value = object(key);
    if (!value || (value->typeId() != QMetaType::QVariantList && value->typeId() != QMetaType::QStringList)) {
        return std::nullopt;
    }
    QStringList texts;
    for (const auto& element : value->toList()) {
        if (element.typeId() != QMetaType::QString) {
            return std::nullopt;
        }
        texts.append(element.toString());
    }
    return texts;
}

std::optional<QVariantMap> UserDefaults::dictionary(const QString& key) const {
    auto value = object(key);
    if (!value || value->typeId() != QMetaType::QVariantMap) {
        return std::nullopt;
    }
    return value->toMap();
}

void UserDefaults::set(const QString& key, const QVariant& value) {
    settings_->setValue(key, value);
    write();
}

void UserDefaults::remove(const QString& key) {
    settings_->remove(key);
    write();
}

void UserDefaults::write() {
    settings_->sync();
    if (settings_->status() != QSettings::NoError) {
        duruzivoza::CleanerLog::app().error("settings not written to %{private}s (status %{public}d)",
                                            {filePath_, static_cast<int>(settings_->status())});
    }
}

} // namespace deruzev
