#include "Interface/Shell/AppResources.h"

#include "Support/CleanerLog.h"

namespace deruzev::AppResources {

const std::optional<duruzivoza::ResourceBundle>& bundle() {
    static const std::optional<duruzivoza::ResourceBundle> found =
        duruzivoza::ResourceBundleLocator::locate(bundleName, duruzivoza::ResourceBundle::main());
    return found;
}

std::optional<std::filesystem::path> imagePath(const std::string& name,
                                               const std::optional<duruzivoza::ResourceBundle>& in) {
    if (in) {
        const auto folder = in->resourceFolder.value_or(in->folder);
        for (const char* extension : {".svg", ".png"}) {
            auto candidate = folder / (name + extension);
            std::error_code error;
            if (std::filesystem::is_regular_file(candidate, error)) {
                return candidate;
            }
        }
    }
    duruzivoza::CleanerLog::app().error("%{public}s missing from the app's resource bundle", {name});
    return std::nullopt;
}

std::optional<QIcon> image(const std::string& name) {
    auto path = imagePath(name);
    if (!path) {
        return std::nullopt;
    }
    return QIcon(QString::fromStdString(path->string()));
}

} // namespace deruzev::AppResources
