#include "Interface/Design/ApplicationIcons.h"

#include "Interface/Design/Symbols.h"
#include "Modules/Memory/DesktopEntries.h"
#include "Platform/RegularFile.h"
#include "Platform/UserFolders.h"

#include <QBuffer>
#include <QImageReader>
#include <QPixmap>
#include <array>
#include <memory>
#include <optional>
#include <unordered_map>

namespace deruzev {
namespace {

std::vector<std::filesystem::path> liveDataFolders() {
    return {duruzivoza::UserFolders::dataHome(), "/usr/local/share", "/usr/share"};
}

ApplicationIcons::Lookup liveLookup() {
    return [](const std::string& path) { return ApplicationIcons::lookUp(path, liveDataFolders()); };
}

struct IconEntry {
    QIcon icon;
    // The path's modification time when it was looked up (for current()).
    std::optional<std::filesystem::file_time_type> modified;
};

struct Cache {
    ApplicationIcons::Lookup lookup = liveLookup();
    std::unordered_map<std::string, IconEntry> icons;
};

Cache& cache() {
    static Cache shared;
    return shared;
}

std::optional<std::filesystem::file_time_type> modifiedTime(const std::string& path) {
    std::error_code error;
    auto time = std::filesystem::last_write_time(path, error);
    return error ? std::nullopt : std::optional(time);
}

bool hasParentStep(const std::filesystem::path& path) {
    for (const auto& piece : path) {
        if (piece == "..") {
            return true;
        }
    }
    return false;
}

// A picture file decoded once: every picture it holds (an ICNS file holds one
// per size) becomes one size of the icon.
QIcon decodedPicture(const std::filesystem::path& file) {
    // At most 16 MB of a regular file, opened without blocking.
    const auto contents = duruzivoza::RegularFile::read(
        file, {.maxBytes = 16 * 1024 * 1024, .oversize = duruzivoza::RegularFile::Oversize::fail});
    if (!contents) {
        return {};
    }
    QByteArray bytes = QByteArray::fromStdString(*contents);
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    QIcon icon;
    do {
        const QImage image = reader.read();
        if (!image.isNull()) {
            icon.addPixmap(QPixmap::fromImage(image));
        }
    } while (reader.jumpToNextImage());
    return icon;
}

// An Icon value as the icon it names: an absolute file, a theme icon, or a
// picture in a "pixmaps" folder. The value is outside text: a name holding
// "/" or "..", or a file path with a ".." step, names nothing.
QIcon iconNamed(const std::string& value, const std::vector<std::filesystem::path>& dataFolders) {
    if (value.starts_with('/')) {
        return hasParentStep(value) ? QIcon() : decodedPicture(value);
    }
    if (value.empty() || value.find('/') != std::string::npos || value.find("..") != std::string::npos) {
        return {};
    }
    const QString name = QString::fromStdString(value);
    if (QIcon::hasThemeIcon(name)) {
        return QIcon::fromTheme(name);
    }
    static constexpr std::array<const char*, 4> extensions{"", ".png", ".svg", ".xpm"};
    for (const auto& folder : dataFolders) {
        for (const char* extension : extensions) {
            QIcon picture = decodedPicture(folder / "pixmaps" / (value + extension));
            if (!picture.isNull()) {
                return picture;
            }
        }
    }
    return {};
}

} // namespace

QIcon ApplicationIcons::icon(const std::string& path) {
    auto& shared = cache();
    if (auto found = shared.icons.find(path); found != shared.icons.end()) {
        return found->second.icon;
    }
    QIcon looked = shared.lookup(path);
    shared.icons.emplace(path, IconEntry{looked, modifiedTime(path)});
    return looked;
}

QIcon ApplicationIcons::current(const std::string& path) {
    auto& shared = cache();
    const auto modified = modifiedTime(path);
    if (auto found = shared.icons.find(path); found != shared.icons.end() && found->second.modified == modified) {
        return found->second.icon;
    }
    QIcon looked = shared.lookup(path);
    shared.icons.insert_or_assign(path, IconEntry{looked, modified});
    return looked;
}

QIcon ApplicationIcons::neutral() {
    static const QIcon symbol = [] {
        QIcon made;
        for (const double size : {32.0, 128.0}) {
            made.addPixmap(QPixmap::fromImage(Symbols::image("app.dashed", size, QColor(128, 128, 128))));
        }
        return made;
    }();
    return symbol;
}

QIcon ApplicationIcons::lookUp(const std::string& path, const std::vector<std::filesystem::path>& dataFolders) {
    const std::filesystem::path file(path);
    std::error_code error;
    std::optional<std::string> value;
    if (file.extension() == ".desktop" && std::filesystem::is_regular_file(file, error)) {
        value = duruzivoza::DesktopEntries::iconOfEntry(file);
    } else {
        value = duruzivoza::DesktopEntries(dataFolders, "/").icon(file);
    }
    if (value) {
        QIcon named = iconNamed(*value, dataFolders);
        if (!named.isNull()) {
            return named;
        }
    }
    return neutral();
}

ApplicationIcons::Override::Override(Lookup lookup) {
    cache().lookup = std::move(lookup);
    cache().icons.clear();
}

ApplicationIcons::Override::~Override() {
    cache().lookup = liveLookup();
    cache().icons.clear();
}

} // namespace deruzev
