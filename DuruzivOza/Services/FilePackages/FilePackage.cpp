#include "Services/FilePackages/FilePackage.h"

#include "Support/AsciiText.h"

namespace duruzivoza::FilePackage {

const std::unordered_set<std::string>& extensions() {
    static const std::unordered_set<std::string> set{
        "app",        "framework",     "dsym",          "xcframework",     "appex",       "bundle",
        "kext",       "plugin",        "xpc",           "systemextension", "qlgenerator", "prefpane",
        "mdimporter", "component",     "photoslibrary", "musiclibrary",    "tvlibrary",   "aplibrary",
        "fcpbundle",  "imovielibrary", "theater",       "logicx",          "band",        "sparsebundle",
        "rtfd",       "scptd",         "pages",         "numbers",         "key",
    };
    return set;
}

bool isPackageName(std::string_view name) {
    const auto dot = name.rfind('.');
    // A name that is only a dot and an extension (".app") has no extension,
    // as a hidden file's name has none.
    if (dot == std::string_view::npos || dot == 0) {
        return false;
    }
    const std::string extension = asciiLowered(name.substr(dot + 1));
    return !extension.empty() && extensions().contains(extension);
}

bool isPackage(const std::filesystem::path& path) {
    std::string text = path.native();
    while (text.size() > 1 && text.back() == '/') {
        text.pop_back();
    }
    const auto slash = text.rfind('/');
    return isPackageName(slash == std::string::npos ? std::string_view(text)
                                                    : std::string_view(text).substr(slash + 1));
}

} // namespace duruzivoza::FilePackage
