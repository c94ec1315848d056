#include "Applications/ApplicationIcons.h"

#include "Modules/Memory/DesktopEntries.h"
#include "Platform/UserFolders.h"

#include <QFileIconProvider>
#include <QFileInfo>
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

struct Cache {
    ApplicationIcons::Lookup lookup = liveLookup();
    std::unordered_map<std::string, QIcon> icons;
};

Cache& cache() {
    static Cache shared;
    return shared;
}

bool isFile(const std::filesystem::path& path) {
    std::error_code error;
    return std::filesystem::is_regular_file(path, error);
}

// An Icon value as the icon it names: a file, a theme icon, or a picture in a
// "pixmaps" folder.
QIcon iconNamed(const std::string& value, const std::vector<std::filesystem::path>& dataFolders) {
    if (value.starts_with('/')) {
        return isFile(value) ? QIcon(QString::fromStdString(value)) : QIcon();
    }
    const QString name = QString::fromStdString(value);
    if (QIcon::hasThemeIcon(name)) {
        return QIcon::fromTheme(name);
    }
    static constexpr std::array<const char*, 4> extensions{"", ".png", ".svg", ".xpm"};
    for (const auto& folder : dataFolders) {
        for (const char* extension : extensions) {
            const auto file = folder / "pixmaps" / (value + extension);
            if (value.find('/') == std::string::npos && isFile(file)) {
                return QIcon(QString::fromStdString(file.string()));
            }
        }
    }
    return {};
}

} // namespace

QIcon ApplicationIcons::icon(const std::string& path) {
    auto& shared = cache();
    if (auto found = shared.icons.find(path); found != shared.icons.end()) {
        return found->second;
    }
    QIcon looked = shared.lookup(path);
    shared.icons.emplace(path, looked);
    return looked;
}

QIcon ApplicationIcons::lookUp(const std::string& path, const std::vector<std::filesystem::path>& dataFolders) {
    const std::filesystem::path file(path);
    std::optional<std::string> value;
    if (file.extension() == ".desktop" && isFile(file)) {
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
    return QFileIconProvider().icon(QFileInfo(QString::fromStdString(path)));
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
