#pragma once

#include "Support/ResourceBundleLocator.h"

#include <QIcon>
#include <filesystem>
#include <optional>
#include <string>

namespace deruzev {

// The application's own resource bundle ("DuruzivOza_DeruzevApp.bundle" beside
// the program) and the images in it.
namespace AppResources {

inline constexpr const char* bundleName = "DuruzivOza_DeruzevApp";

// The bundle, found once.
const std::optional<duruzivoza::ResourceBundle>& bundle();

// The file of a named image in `bundle` ("<name>.svg", else "<name>.png");
// nothing, with an error line on the app log, when the bundle or the image is
// missing. Asked again, it looks again and logs again.
std::optional<std::filesystem::path> imagePath(const std::string& name,
                                               const std::optional<duruzivoza::ResourceBundle>& in = bundle());
// The image itself; nothing when imagePath finds none.
std::optional<QIcon> image(const std::string& name);

} // namespace AppResources
} // namespace deruzev
