#pragma once

#include "Measurement/PathSpellings.h"

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace duruzivoza {

// The personal folders of a home (Documents, Desktop, Downloads, Music,
// Pictures, Movies, Videos — the last two are the same kind under two names),
// and every folder the user's "user-dirs.dirs" names for these kinds
// (translated names, folders elsewhere), which walks leave alone unless they
// start inside one.
//
// An instance describes one home: its roots are the standardized and the
// resolved path of each folder, computed when it is made. `live()` describes
// the current user's home and is computed once per process.
class ProtectedFolders {
public:
    static constexpr std::array<std::string_view, 7> folderNames{"Documents", "Desktop", "Downloads", "Music",
                                                                 "Pictures",  "Movies",  "Videos"};

    // The six kinds of personal folder as "user-dirs.dirs" keys, with the
    // English name a home has when the file does not name one.
    struct Kind {
        std::string_view key;
        std::string_view englishName;
    };
    static constexpr std::array<Kind, 6> kinds{Kind{"DOCUMENTS", "Documents"}, Kind{"DESKTOP", "Desktop"},
                                               Kind{"DOWNLOAD", "Downloads"},  Kind{"MUSIC", "Music"},
                                               Kind{"PICTURES", "Pictures"},   Kind{"VIDEOS", "Videos"}};

    explicit ProtectedFolders(const std::filesystem::path& home);

    // The current user's home (the live home folder), built once, safe under
    // concurrent first use.
    static const ProtectedFolders& live();

    const std::filesystem::path& home() const { return home_; }

    // Both spellings of each folder, without repeats.
    const std::vector<std::string>& roots() const { return roots_; }

    // The path's standardized or resolved spelling lies in one of the roots.
    bool contains(const std::filesystem::path& url) const;
    bool contains(PathSpellingsView spellings) const;

    // The folders of the English names under the given home, standardized, in
    // the order above, then the other folders "user-dirs.dirs" names.
    static std::vector<std::filesystem::path> folders(const std::filesystem::path& home);

    // One folder per kind, the one the user has: as "user-dirs.dirs" names it,
    // else the English name under the home; standardized, in the order of
    // `kinds`. What the access page and onboarding show and ask for.
    static std::vector<std::filesystem::path> personalFolders(const std::filesystem::path& home);

    // The first of the home's folders (in the order of `folders`) that holds the path.
    static std::optional<std::filesystem::path> root(const std::filesystem::path& url,
                                                     const std::filesystem::path& home);

    static bool contains(const std::filesystem::path& url, const std::filesystem::path& home);

private:
    bool isProtected(std::string_view path) const;

    std::filesystem::path home_;
    std::vector<std::string> roots_;
};

} // namespace duruzivoza
