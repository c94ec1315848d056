#pragma once

#include <QIcon>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace deruzev {

// The icons of applications (or of any file), held for the life of the
// process by path, so that a list redrawn many times looks each path up once.
// A path is looked up once and its answer kept as it is, even when nothing
// existed there then. What has no icon of its own shows the neutral symbol,
// never an icon of its file type.
class ApplicationIcons {
public:
    // How a path becomes an icon.
    using Lookup = std::function<QIcon(const std::string& path)>;

    // The icon of the path, looked up on the first call for exactly this text
    // and kept. GUI thread only.
    static QIcon icon(const std::string& path);
    // The same, looked up again when the path's modification time changed
    // since (an application updated in place). GUI thread only.
    static QIcon current(const std::string& path);
    // The symbol shown for what has no icon.
    static QIcon neutral();

    // The live lookup with its folders: a desktop entry file gives its own
    // Icon; any other file or folder the Icon of the desktop entry (in
    // `dataFolders`' "applications") whose program lies inside it; an Icon
    // is a file path or a name of the icon theme, else of a "pixmaps" folder.
    // Names are outside text: one holding "/" or "..", a file that is not
    // regular or is over 16 MB gives the neutral symbol, as does no icon.
    // Picture files are decoded once, every size they hold.
    static QIcon lookUp(const std::string& path, const std::vector<std::filesystem::path>& dataFolders);

    // Puts another lookup in place, with an empty cache, while it lives.
    class Override;

private:
    ApplicationIcons() = delete;
};

class ApplicationIcons::Override {
public:
    explicit Override(Lookup lookup);
    ~Override();
    Override(const Override&) = delete;
    Override& operator=(const Override&) = delete;
};

} // namespace deruzev
