// Folders named from outside the program (the environment, "user-dirs.dirs",
// a preference) pass one check before they are searched or removed from:
// a refused one falls back to its default and is logged once.
#include "Measurement/ScanContainment.h"
#include "Modules/Cache/CacheCleaner.h"
#include "Modules/Cache/OtherPlatform/DerivedDataDiscovery.h"
#include "Platform/OutsideFolder.h"
#include "Platform/UserFolders.h"
#include "Services/AITools/AIResidueCatalogue.h"
#include "Services/LinuxApplications/XdgLocations.h"
#include "Services/StartupReaders/LinuxStartupSources.h"
#include "Support/LogSink.h"
#include "TestSupport/LogCapture.h"
#include "TestSupport/TemporaryFolder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <functional>

using namespace duruzivoza;
using duruzivoza::test::TemporaryFolder;

namespace {

namespace fs = std::filesystem;
using Refusal = OutsideFolder::Refusal;
using Kind = OutsideFolder::Kind;

// Sets an environment variable for a block and puts the old value back.
class Variable {
public:
    // The old value is copied before setenv, which may invalidate the pointer getenv returned.
    Variable(const char* name, const std::string& value) : name_(name) {
        if (const char* old = std::getenv(name)) {
            old_ = old;
        }
        ::setenv(name, value.c_str(), 1);
    }
    // A variable that was unset is removed again rather than left empty, since the two states
    // differ for a reader.
    ~Variable() {
        if (old_) {
            ::setenv(name_, old_->c_str(), 1);
        } else {
            ::unsetenv(name_);
        }
    }
    // A copy would put the old value back a second time, perhaps over a newer one.
    Variable(const Variable&) = delete;
    Variable& operator=(const Variable&) = delete;

private:
    // Only the pointer is kept, so the name must outlive the object; the callers pass string
    // literals.
    const char* name_;
    std::optional<std::string> old_;
};

// Answers every status call with the given owner and mode (a folder), or as
// absent.
class OwnedBy final : public FileSystemCalls {
public:
    // An owner of nullopt stands for a path that does not exist; the mode is then never reported.
    OwnedBy(std::optional<uid_t> owner, mode_t mode = S_IFDIR | 0755) : owner_(owner), mode_(mode) {}
    // The path is ignored, so a folder and its parents all look alike. Failure is a negative errno
    // returned directly, not through the global errno.
    int statFollowing(const char*, EntryStatus& status) const override {
        if (!owner_) {
            return -ENOENT;
        }
        status.owner = *owner_;
        status.mode = mode_;
        return 0;
    }

private:
    std::optional<uid_t> owner_;
    mode_t mode_;
};

// Counts the lines that refuse a value from one source, whatever the reason given. The match runs
// up to "is ", with the path already replaced by <private>, so the count cannot tell two values of
// the same source apart.
std::size_t linesIgnoring(const test::LogCapture& capture, const std::string& source) {
    const auto entries = capture.entries("measurement");
    return static_cast<std::size_t>(std::count_if(entries.begin(), entries.end(), [&](const LogEntry& entry) {
        return entry.message.starts_with("ignoring " + source + ": <private> is ");
    }));
}

} // namespace

TEST(RemovalScopeOutsideFolder, TheRulesAsWrittenAndWhereTheFolderLeads) {
    TemporaryFolder folder;
    const fs::path home = folder.folder("home/ada");
    folder.folder("home/ada/.cache");
    // Gives the home an entry whose written path lies inside it but which leads to /etc, so a
    // check of the text alone would accept it.
    fs::create_directory_symlink("/etc", home / "settings");
    const OutsideFolder check(home);
    struct Case {
        std::string value;
        std::optional<Refusal> refusal;
    };
    // Some rules reach below the folder they name and some do not: /etc/ssl is refused like /etc,
    // while /mnt is refused and /mnt/data/cache is accepted. The value with a null byte is given
    // its length, 9, because a plain literal would end at the null and become the ordinary path
    // "/data/a". Folders not made yet are accepted, so a missing target is no reason to refuse.
    const Case cases[] = {
        {"/", Refusal::root},
        {"//", Refusal::root},
        {home.string(), Refusal::home},
        {home.string() + "/", Refusal::home},
        {home.parent_path().string(), Refusal::homeAncestor},
        {"/etc", Refusal::systemFolder},
        {"/etc/ssl", Refusal::systemFolder},
        {"/usr/local/share", Refusal::systemFolder},
        {"/var/tmp", Refusal::systemFolder},
        {"/run/user/1000", Refusal::systemFolder},
        {"/opt/models", Refusal::systemFolder},
        {"/snap/x", Refusal::systemFolder},
        {"/srv/cache", Refusal::systemFolder},
        {"/proc/self", Refusal::systemFolder},
        {"/mnt", Refusal::systemFolder},
        {"/media", Refusal::systemFolder},
        {"relative/cache", Refusal::notPlain},
        {"", Refusal::notPlain},
        {"/data/../etc", Refusal::notPlain},
        {std::string("/data/a\0b", 9), Refusal::notPlain},
        // A link inside the home is judged where it leads.
        {(home / "settings").string(), Refusal::systemFolder},
        {(home / "settings/apt").string(), Refusal::systemFolder},
        {(home / ".cache").string(), std::nullopt},
        {(home / "not/made/yet").string(), std::nullopt},
        {"/mnt/data/cache", std::nullopt},
        {"/data/models", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(check.refusal(c.value, Kind::usersOwn), c.refusal) << c.value;
    }
    // A home below a system folder: its own folders are the user's to name.
    const OutsideFolder service("/var/lib/service");
    // The exception covers the home only: its neighbour /var/lib/other is still refused as a
    // system folder.
    EXPECT_EQ(service.refusal("/var/lib/service/.cache", Kind::usersOwn), std::nullopt);
    EXPECT_EQ(service.refusal("/var/lib/other", Kind::usersOwn), Refusal::systemFolder);
}

TEST(RemovalScopeOutsideFolder, WhoseTheFolderIs) {
    const uid_t me = 1000;
    struct Case {
        const char* name;
        std::optional<uid_t> owner;
        mode_t mode;
        Kind kind;
        bool accepted;
    };
    // Ownership decides for a folder of one's own, so even root's is refused. The temporary kind
    // also takes a folder of root's with the sticky bit (01777), as /tmp usually is; the same mode
    // under user 1001 is refused. A missing folder has no owner to object to and passes.
    const Case cases[] = {
        {"the user's own", me, S_IFDIR | 0700, Kind::usersOwn, true},
        {"another user's", 1001, S_IFDIR | 0755, Kind::usersOwn, false},
        {"the administrator's", 0, S_IFDIR | 0755, Kind::usersOwn, false},
        {"shared sticky, as a folder of one's own", 0, S_IFDIR | 01777, Kind::usersOwn, false},
        {"shared sticky, as the temporary folder", 0, S_IFDIR | 01777, Kind::temporary, true},
        {"another user's sticky, as the temporary folder", 1001, S_IFDIR | 01777, Kind::temporary, false},
        {"another user's, as the temporary folder", 1001, S_IFDIR | 0777, Kind::temporary, false},
        {"not there yet", std::nullopt, 0, Kind::usersOwn, true},
    };
    for (const auto& c : cases) {
        // The user id and the status calls are passed in, so the outcome does not depend on who
        // runs the test or on what exists on the machine. The path /data/place breaks none of the
        // rules about where a folder lies, which leaves the owner and mode to decide.
        const OutsideFolder check("/home/ada", "/", me, std::make_shared<OwnedBy>(c.owner, c.mode));
        const auto refusal = check.refusal("/data/place", c.kind);
        EXPECT_EQ(!refusal, c.accepted) << c.name;
        if (refusal) {
            EXPECT_EQ(*refusal, Refusal::anotherUsers) << c.name;
        }
    }
}

TEST(RemovalScopeOutsideFolder, ARefusalIsLoggedOnceAndTheFallbackUsed) {
    const OutsideFolder check("/home/ada");
    test::LogCapture capture;
    const std::string value = "relative/once-" + std::to_string(::getpid());
    // The same source and value are read three times; each read must give the fallback, while the
    // count below allows one line for all of them.
    for (int read = 0; read < 3; ++read) {
        EXPECT_EQ(check.chosen("DERUZEV_TEST_FOLDER", value, "/home/ada/.cache", Kind::usersOwn),
                  fs::path("/home/ada/.cache"));
    }
    EXPECT_EQ(linesIgnoring(capture, "DERUZEV_TEST_FOLDER"), 1u);
    const auto entries = capture.entries("measurement");
    ASSERT_FALSE(entries.empty());
    EXPECT_EQ(entries.back().level, LogLevel::error);
    // Both the refused path and the fallback are masked in the message; the source and the reason
    // stay readable.
    EXPECT_EQ(entries.back().message, "ignoring DERUZEV_TEST_FOLDER: <private> is not a full path; using <private>");
    // Unset or empty: the fallback, and nothing to say.
    EXPECT_EQ(check.chosen("DERUZEV_TEST_FOLDER", std::nullopt, "/home/ada/.cache", Kind::usersOwn),
              fs::path("/home/ada/.cache"));
    EXPECT_EQ(check.chosen("DERUZEV_TEST_FOLDER", "", "/home/ada/.cache", Kind::usersOwn),
              fs::path("/home/ada/.cache"));
    // The default itself is taken as it is, even where it lies.
    EXPECT_EQ(check.chosen("TMPDIR", "/tmp/", "/tmp", Kind::temporary), fs::path("/tmp/"));
    // Still the one line from the loop: neither the unset nor the empty value added another.
    EXPECT_EQ(linesIgnoring(capture, "DERUZEV_TEST_FOLDER"), 1u);
    // The path "/tmp/" does not compare equal to "/tmp", so the check above shows that the value
    // was taken as written, and no line was logged for it.
    EXPECT_EQ(linesIgnoring(capture, "TMPDIR"), 0u);
}

// Every kind of folder named from outside, with every kind of refused value:
// the default is used, so nothing outside it is searched or offered.
TEST(RemovalScopeOutsideFolder, EveryOutsideFolderKindFallsBackForEveryRefusedValue) {
    const fs::path home = UserFolders::home();
    TemporaryFolder folder;
    const auto foreign = folder.folder("foreign");
    // Giving a folder to another user takes root, so the chown is tried only then, and the foreign
    // folder joins the values only if it worked.
    const bool canChown = ::geteuid() == 0 && ::chown(foreign.c_str(), 65534, 65534) == 0;

    struct Value {
        const char* name;
        std::string text;
    };
    // One value for each reason to refuse that needs no special rights: root, home, home's
    // ancestor, system folder and not a full path.
    std::vector<Value> values{{"the root folder", "/"},
                              {"the home folder", home.string()},
                              {"a folder holding the home", home.parent_path().string()},
                              {"a system folder", "/etc"},
                              {"a relative path", "relative/folder"}};
    if (canChown) {
        values.push_back({"another user's folder", foreign.string()});
    }

    // What each kind's reader makes of a value, and the default it falls back to.
    struct Reader {
        const char* name;
        std::function<std::optional<fs::path>(const std::string&)> read;
        // Empty where a refused value leaves no folder at all instead of a default one.
        std::optional<fs::path> fallback;
    };
    // Turns a reader that takes no argument into one that takes a value, by setting the variable
    // around the call. The inner lambda captures by copy because it is stored in the table and
    // runs after this one has returned.
    const auto environment = [home](const char* variable, std::function<fs::path()> read) {
        return [home, variable, read](const std::string& value) -> std::optional<fs::path> {
            // Must live until the searched folders have been listed too, since both steps are to
            // see the refused value; the old one returns when the lambda ends.
            Variable scoped(variable, value);
            auto chosen = read();
            // Nothing the environment names is searched in its place either
            // (the root and the home are searched folders of their own).
            const auto searched = ScanContainment::liveSearchedFolders();
            // Of the values below, this lets through /etc, the home's parent and the foreign
            // folder. The relative path is left out along with the root and the home.
            if (value.starts_with('/') && value != "/" && fs::path(value) != home) {
                EXPECT_EQ(std::count(searched.begin(), searched.end(), fs::path(value)), 0) << variable;
            }
            return chosen;
        };
    };
    const Reader readers[] = {
        {"TMPDIR", environment("TMPDIR", [] { return UserFolders::temporary(); }), fs::path("/tmp")},
        {"XDG_DATA_HOME", environment("XDG_DATA_HOME", [] { return UserFolders::dataHome(); }), home / ".local/share"},
        {"XDG_CONFIG_HOME", environment("XDG_CONFIG_HOME", [] { return UserFolders::configHome(); }), home / ".config"},
        {"XDG_CACHE_HOME", environment("XDG_CACHE_HOME", [] { return UserFolders::cacheHome(); }), home / ".cache"},
        {"XDG_STATE_HOME", environment("XDG_STATE_HOME", [] { return UserFolders::stateHome(); }),
         home / ".local/state"},
        {"the temporary folders the cache module ages",
         environment("TMPDIR",
                     [] {
                         // More than one folder means the value was added beside the default. The
                         // made-up path then differs from /tmp and fails the comparison.
                         auto folders = CacheCleaner::defaultTemporaryDirectories();
                         return folders.size() == 1 ? folders.front() : fs::path("(more than /tmp)");
                     }),
         fs::path("/tmp")},
        {"XDG_DOWNLOAD_DIR of user-dirs.dirs",
         [home](const std::string& value) -> std::optional<fs::path> {
             const auto file = UserFolders::userDirsFile(home);
             fs::create_directories(file.parent_path());
             // The stream is a temporary, so the file is flushed and closed at the end of this
             // statement, before the two reads below. For /etc the line reads
             // XDG_DOWNLOAD_DIR="/etc".
             std::ofstream(file) << "XDG_DOWNLOAD_DIR=\"" << value << "\"\n";
             auto found = UserFolders::userDirectory(home, "DOWNLOAD", "Downloads");
             // The refused entry has to vanish from the declared folders as well, not just be
             // replaced by the default when asked for by name.
             const auto declared = UserFolders::declaredUserDirectories(home);
             EXPECT_TRUE(declared.empty()) << value;
             fs::remove(file);
             return found;
         },
         home / "Downloads"},
        {"a model store (HF_HOME)",
         [home](const std::string& value) -> std::optional<fs::path> {
             // The variables are handed over as a map here and in the next readers, so the process
             // environment is not changed.
             AIResidueCatalogue catalogue(home, {{"HF_HOME", value}}, "/tmp");
             for (const auto& tool : catalogue.tools()) {
                 if (tool.id.starts_with("declared-")) {
                     return fs::path(tool.homes.front().path);
                 }
             }
             // No tool with a "declared-" id was made from the variable, which is the expected
             // outcome for a refused value.
             return std::nullopt;
         },
         std::nullopt},
        {"the AI tools' cache root",
         [home](const std::string& value) -> std::optional<fs::path> {
             return AIResidueCatalogue(home, {{"XDG_CACHE_HOME", value}}, "/tmp").xdgCacheDirectory();
         },
         home / ".cache"},
        {"the uninstaller's XDG homes",
         [home](const std::string& value) -> std::optional<fs::path> {
             return XdgLocations(home, "/", {{"XDG_CONFIG_HOME", value}}).configHome();
         },
         home / ".config"},
        {"the startup items' XDG homes",
         [home](const std::string& value) -> std::optional<fs::path> {
             return LinuxStartupSources::places(home, "/", {{"XDG_DATA_HOME", value}}).dataHome;
         },
         home / ".local/share"},
        {"the custom DerivedData location (a preference)",
         [home](const std::string& value) -> std::optional<fs::path> {
             // The preference lookup is replaced by one that answers every key with the value
             // under test.
             auto roots = DerivedDataDiscovery(home, [value](const std::string&) -> std::optional<std::string> {
                              return value;
                          }).roots();
             // Other roots may be listed as well; only one marked as the custom location would
             // show that the value was accepted.
             for (const auto& root : roots) {
                 if (root.source == DerivedDataRoot::Source::xcodeCustomLocation) {
                     return root.url;
                 }
             }
             return std::nullopt;
         },
         std::nullopt},
    };
    // Twelve readers meet five values, or six when the foreign folder could be made, and each pair
    // is read twice.
    for (const auto& reader : readers) {
        for (const auto& value : values) {
            SCOPED_TRACE(std::string(reader.name) + " naming " + value.name);
            EXPECT_EQ(reader.read(value.text), reader.fallback);
            // Read again: the same fallback, and nothing more said.
            test::LogCapture capture;
            // The capture begins after the first read, so a line from that one is not counted.
            // Several readers build their object anew on each read, so the record of what was
            // already logged has to outlast a single object.
            EXPECT_EQ(reader.read(value.text), reader.fallback);
            const auto entries = capture.entries("measurement");
            EXPECT_TRUE(std::none_of(entries.begin(), entries.end(),
                                     [](const LogEntry& entry) { return entry.message.starts_with("ignoring "); }));
        }
    }
}
