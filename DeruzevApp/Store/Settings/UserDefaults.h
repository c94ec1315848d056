#pragma once

#include <QSettings>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>

namespace deruzev {

// The application's one settings file: a QSettings in a JSON format of our
// own, so Booleans, integers (all 64 bits), numbers, texts, lists and maps
// come back with the type they were written with. Every write reaches the
// file before the call returns. A file that cannot be read as such is moved
// aside (its name followed by ".corrupt-" and the time) and logged, and the
// settings start empty; it is never overwritten in place.
//
// The readings follow the usual user-defaults rules: an absent key reads as
// false, 0, 0.0 or nothing. Main thread only.
class UserDefaults {
public:
    static constexpr const char* fileName = "settings.json";

    // The settings in `folder` (created when needed).
    explicit UserDefaults(const std::filesystem::path& folder);
    ~UserDefaults();
    UserDefaults(const UserDefaults&) = delete;
    UserDefaults& operator=(const UserDefaults&) = delete;

    // $XDG_CONFIG_HOME/deruzev (default ~/.config/deruzev).
    static std::filesystem::path standardFolder();

    // The QSettings format, registered once.
    static QSettings::Format format();
    // Whether a stored value is a number (an integer of any width or a
    // double; a Boolean or a text is not).
    static bool holdsNumber(const QVariant& value);

    const std::filesystem::path& filePath() const { return filePath_; }

    // The stored object as it was written; absent for a missing key.
    std::optional<QVariant> object(const QString& key) const;
    bool contains(const QString& key) const { return object(key).has_value(); }

    // A Boolean, or a number other than 0; false otherwise.
    bool boolValue(const QString& key) const;
    // An integer, a number cut to a whole one, or a Boolean as 0 or 1; 0 otherwise.
    std::int64_t integer(const QString& key) const;
    // Any number, or a Boolean as 0 or 1; 0.0 otherwise.
    double doubleValue(const QString& key) const;
    // A text (a number as its text); nothing otherwise.
    std::optional<QString> string(const QString& key) const;
    // A list made only of texts; nothing otherwise.
    std::optional<QStringList> stringArray(const QString& key) const;
    // A map; nothing otherwise.
    std::optional<QVariantMap> dictionary(const QString& key) const;

    void set(const QString& key, const QVariant& value);
    void remove(const QString& key);

private:
    void write();

    std::filesystem::path filePath_;
    std::unique_ptr<QSettings> settings_;
};

} // namespace deruzev
