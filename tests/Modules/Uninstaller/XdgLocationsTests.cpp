/*
 * Runs tables of literal paths through XdgLocations to pin down three lexical rules: which path
 * counts as inside a folder, where a path lands once the root is applied, and which path a package
 * would know it by. Containment is a static question about two strings, while the two mappings
 * need an object built from a home and a root. No row creates a file, so the expected results
 * depend on spelling alone and not on what the disk holds.
 */
#include "Services/LinuxApplications/XdgLocations.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace duruzivoza;
namespace fs = std::filesystem;

// Containment is lexical: "." and ".." parts, doubled and trailing slashes
// count as their normal form would, and a relative path is never inside an
// absolute folder (nor the other way round).
TEST(XdgLocations, IsInsideComparesTheNormalFormsOfPaths) {
    struct Case {
        std::string path;
        std::string folder;
        bool inside;
    };
    // Containment is strict, so a folder is never inside itself, however it is spelled: "/a/b/.."
    // normalises to the folder "/a". Whole parts are compared, which keeps "/ab" out of "/a". A
    // ".." above the filesystem root vanishes, but a leading ".." in a relative path stays, so
    // "../a" is not in "a". An empty folder holds the relative "a", but neither "/a/b" nor an
    // empty path.
    const std::vector<Case> cases{
        {"/a/b", "/a", true},      {"/a/b/c", "/a", true},    {"/a", "/a", false},      {"/ab", "/a", false},
        {"/a", "/ab", false},      {"/a/b", "/a/b/c", false}, {"/a", "/", true},        {"/", "/", false},
        {"/a/", "/a", false},      {"/a/b/", "/a", true},     {"/a/b", "/a/", true},    {"/a//b", "/a", true},
        {"/a/./b", "/a", true},    {"/a/b/..", "/a", false},  {"/a/../b", "/a", false}, {"/a/b", "/a/./", true},
        {"/a/b", "/c/../a", true}, {"/../a/b", "/a", true},   {"a/b", "a", true},       {"a/b", "/a", false},
        {"/a/b", "a", false},      {"../a/b", "../a", true},  {"../a", "a", false},     {"", "/a", false},
        {"", "", false},           {"/a/b", "", false},       {"a", "", true},
    };
    for (const auto& expected : cases) {
        EXPECT_EQ(XdgLocations::isInside(expected.path, expected.folder), expected.inside)
            << "\"" << expected.path << "\" in \"" << expected.folder << "\"";
    }
}

// A path as the user's system sees it (rooted) and as a package installed it
// (installedPath), for plain and oddly spelled paths, roots and homes. The
// results are compared as text: a trailing slash or a relative path must come
// out exactly as before.
TEST(XdgLocations, RootedAndInstalledPathsOfPlainAndOddPaths) {
    // An empty installed value means the path has no installed form, because it is outside the
    // root or is the root itself.
    struct Case {
        std::string home;
        std::string root;
        std::string path;
        std::string rooted;
        std::string installed;
    };
    // Paths already under the root or home keep their place and are only normalised; others get
    // the root in front. "/srv/rootless/tool" merely shares leading text with "/srv/root", so it
    // is prefixed too. A trailing slash on the home matters: with "/home/u/", the path "/home/u"
    // no longer counts as home and becomes "/srv/root/home/u".
    const std::vector<Case> cases{
        {"/home/u", "/srv/root", "/usr/bin/tool", "/srv/root/usr/bin/tool", ""},
        {"/home/u", "/srv/root", "/srv/root/usr/bin/tool", "/srv/root/usr/bin/tool", "/usr/bin/tool"},
        {"/home/u", "/srv/root", "/home/u/bin/tool", "/home/u/bin/tool", ""},
        {"/home/u", "/srv/root", "/home/u", "/home/u", ""},
        {"/home/u", "/srv/root", "/srv/root", "/srv/root", ""},
        {"/home/u", "/srv/root", "/srv/rootless/tool", "/srv/root/srv/rootless/tool", ""},
        {"/home/u", "/srv/root", "/usr//bin/./tool", "/srv/root/usr/bin/tool", ""},
        {"/home/u", "/srv/root", "/../usr/bin/tool", "/srv/root/usr/bin/tool", ""},
        {"/home/u", "/srv/root", "/usr/bin/", "/srv/root/usr/bin/", ""},
        {"/home/u", "/srv/root", "/", "/srv/root/", ""},
        {"/home/u", "/srv/root", "", "/srv/root/", ""},
        {"/home/u", "/srv/root", "relative/tool", "/srv/root/relative/tool", ""},
        {"/home/u", "/srv/root", "/srv/root/usr/", "/srv/root/usr/", "/usr/"},
        {"/home/u", "/srv/root", "/srv/root/./usr/../bin//tool", "/srv/root/bin/tool", "/bin/tool"},
        {"/home/u", "/srv/./root/", "/usr/bin/tool", "/srv/root/usr/bin/tool", ""},
        {"/home/u", "/srv/./root/", "/srv/root/usr/bin/tool", "/srv/root/usr/bin/tool", "/usr/bin/tool"},
        {"/home/u/", "/srv/root", "/home/u/bin/tool", "/home/u/bin/tool", ""},
        {"/home/u/", "/srv/root", "/home/u", "/srv/root/home/u", ""},
        {"/home/u", "/", "/usr/bin/tool", "/usr/bin/tool", "/usr/bin/tool"},
        {"/home/u", "/", "/usr//bin/./tool/", "/usr/bin/tool/", "/usr/bin/tool/"},
        {"/home/u", "/", "relative/tool", "relative/tool", ""},
        {"/home/u", "", "/usr/bin/tool", "/usr/bin/tool", "/usr/bin/tool"},
        {"home/u", "rel/root", "/usr/bin/tool", "rel/root/usr/bin/tool", ""},
        {"home/u", "rel/root", "rel/root/usr/bin/tool", "rel/root/usr/bin/tool", "/usr/bin/tool"},
        {"home/u", "rel/root", "home/u/bin/tool", "home/u/bin/tool", ""},
        {"home/u", "../rel/./root", "../rel/root/usr/bin/tool", "../rel/root/usr/bin/tool", "/usr/bin/tool"},
    };
    for (const auto& expected : cases) {
        const XdgLocations locations(expected.home, expected.root, {});
        const auto label =
            "\"" + expected.path + "\" with home \"" + expected.home + "\" and root \"" + expected.root + "\"";
        // Comparing native text is stricter than comparing fs::path values, whose equality would
        // overlook a doubled separator.
        EXPECT_EQ(locations.rooted(expected.path).native(), expected.rooted) << label;
        EXPECT_EQ(locations.installedPath(expected.path), expected.installed) << label;
    }
}
