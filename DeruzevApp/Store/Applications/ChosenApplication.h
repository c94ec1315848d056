#pragma once

#include "Services/LinuxApplications/LinuxApplication.h"
#include "Store/Applications/InstalledApplicationIndex.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace deruzev {

// What a file chosen in the uninstaller's dialog, or dropped onto its pane,
// stands for: the installed application it is, named by the desktop entry the
// picker lists it under, so that it becomes the target exactly as its row
// would; or why it cannot be uninstalled here. Three things are taken: a
// desktop entry (".desktop"), an AppImage (its name ends in ".AppImage", or
// the file carries the AppImage mark) and an application's folder of the
// home folder (in ~/Applications, ~/.local/opt or ~/opt). An AppImage that
// no desktop entry names is taken as it is: the file is the target. A folder
// is no application because of its name.
struct ChosenApplication {
    enum class Refusal {
        // Neither a desktop entry, an AppImage nor an application's folder.
        notAnApplication,
        // One of those, but no installed application of the user is it.
        notInstalled,
        // This program itself.
        itself,
    };

    // The target (the application's desktop entry, or its AppImage), when one.
    std::optional<std::filesystem::path> target;
    Refusal refusal = Refusal::notAnApplication;
    // The chosen file's name, for the refusal.
    std::string name;

    // Which installed application (of `installed`, the picker's list) the
    // chosen path is: the entry itself or one of the same desktop id; an
    // entry whose program is an application's program, AppImage or lies in
    // its folder; the AppImage or folder of an application; an AppImage
    // no entry names, as itself. Paths are
    // compared with links resolved. `home` names the user-local folders.
    static ChosenApplication resolve(const std::filesystem::path& chosen,
                                     const std::vector<duruzivoza::LinuxApplication>& installed,
                                     const InstalledApplicationIndex::OwnApplication& own,
                                     const std::filesystem::path& home);

    // Whether a file is an AppImage: by its name, or by the mark ("AI" and
    // its type) an AppImage carries in its header.
    static bool isAppImage(const std::filesystem::path& file);

    // The sentence that says why the chosen file cannot be uninstalled.
    std::string refusalText() const;
};

} // namespace deruzev
