#pragma once

#include <array>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace duruzivoza {

// The program's own folders: its data (the removal log, the history), its
// settings, its state (its log, crash and problem reports) and its cache.
// They are known by name in each of the user's four XDG homes (as the
// environment names them and in their default places), whether the program
// is installed or runs from a build folder, and no module ever offers them,
// anything inside them or a folder holding them.
class ProgramFolders {
public:
    // The names the program's folders have in an XDG home.
    static constexpr std::array<std::string_view, 2> names{"com.zelbrantovik.deruzev", "deruzev"};

    // Each name in each of the four homes.
    static std::vector<std::filesystem::path> in(const std::filesystem::path& dataHome,
                                                 const std::filesystem::path& configHome,
                                                 const std::filesystem::path& stateHome,
                                                 const std::filesystem::path& cacheHome);

    // Each name in the four default homes below `home`: where the program's
    // folders are when nothing else is known.
    static std::vector<std::filesystem::path> byDefault(const std::filesystem::path& home);

    // The folders of the user whose home is `home`: each name in each of the
    // four homes as named, and in the four default homes below `home`, each
    // once. A home named elsewhere for a while leaves the program's folders
    // in the default place the program's all the same.
    static std::vector<std::filesystem::path> ofUser(const std::filesystem::path& home,
                                                     const std::filesystem::path& dataHome,
                                                     const std::filesystem::path& configHome,
                                                     const std::filesystem::path& stateHome,
                                                     const std::filesystem::path& cacheHome);

    // The same for the current user (UserFolders), read afresh.
    static ProgramFolders live();

    // The folders' real places are worked out once, here.
    explicit ProgramFolders(std::vector<std::filesystem::path> folders);

    const std::vector<std::filesystem::path>& folders() const { return folders_; }

    // Whether `place` is one of the folders, lies inside one or holds one,
    // comparing plain paths as written and with the links in them resolved.
    bool touches(const std::filesystem::path& place) const;

private:
    std::vector<std::filesystem::path> folders_;
    std::vector<std::string> spellings_;
};

} // namespace duruzivoza
