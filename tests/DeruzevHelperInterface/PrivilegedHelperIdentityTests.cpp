#include "DeruzevHelperInterface/PrivilegedHelperIdentity.h"
#include "TestSupport/TemporaryFolder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <map>
#include <string>
#include <vector>

using namespace deruzev;
namespace identity = deruzev::PrivilegedHelperIdentity;
using duruzivoza::test::TemporaryFolder;

TEST(PrivilegedHelperIdentity, NamesTheProgramsAndTheirUnits) {
    EXPECT_EQ(identity::appIdentifier, "com.zelbrantovik.deruzev");
    EXPECT_EQ(identity::machServiceName, "com.zelbrantovik.deruzev.helper");
    EXPECT_EQ(identity::label, identity::machServiceName);
    EXPECT_EQ(identity::socketPath, "/run/deruzev/helper.sock");
    EXPECT_EQ(identity::socketUnit(), "com.zelbrantovik.deruzev.helper.socket");
    EXPECT_EQ(identity::serviceUnit(), "com.zelbrantovik.deruzev.helper.service");
    EXPECT_EQ(identity::applicationRelativePath, "bin/Deruzev");
    EXPECT_EQ(identity::helperRelativePath, "libexec/deruzev/DeruzevHelper");
}

TEST(PrivilegedHelperIdentity, RequirementsDifferOnlyInTheIdentifier) {
    auto client = identity::clientRequirement("/opt/deruzev");
    auto helper = identity::helperRequirement("/opt/deruzev");
    EXPECT_EQ(client, "identifier \"com.zelbrantovik.deruzev\" and anchor apple generic and certificate "
                      "leaf[subject.OU] = \"/opt/deruzev\"");
    EXPECT_EQ(helper, "identifier \"com.zelbrantovik.deruzev.helper\" and anchor apple generic and certificate "
                      "leaf[subject.OU] = \"/opt/deruzev\"");
    for (const auto& text : {client, helper}) {
        EXPECT_EQ(std::count(text.begin(), text.end(), '"'), 4);
        EXPECT_EQ(text.find("  "), std::string::npos);
    }
    auto afterIdentifier = [](const std::string& text) { return text.substr(text.find('"', 12)); };
    EXPECT_EQ(afterIdentifier(client), afterIdentifier(helper));
}

namespace {

// An installation below a fresh folder: "<prefix>/bin/Deruzev" and
// "<prefix>/libexec/deruzev/DeruzevHelper", every part root's alone.
struct Installation {
    TemporaryFolder folder;
    std::filesystem::path prefix = folder / "prefix";
    std::filesystem::path application = prefix / "bin/Deruzev";
    std::filesystem::path helper = prefix / "libexec/deruzev/DeruzevHelper";

    Installation() {
        folder.write("prefix/bin/Deruzev", "program");
        folder.write("prefix/libexec/deruzev/DeruzevHelper", "program");
        for (auto path : {prefix, prefix / "bin", prefix / "libexec", prefix / "libexec/deruzev"}) {
            ::chmod(path.c_str(), 0755);
        }
        ::chmod(application.c_str(), 0755);
        ::chmod(helper.c_str(), 0755);
    }
};

} // namespace

TEST(PrivilegedHelperIdentity, TeamIsThePrefixOfATrustworthyInstallation) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root: the installation must belong to root";
    }
    Installation installed;
    EXPECT_EQ(identity::installPrefix(installed.application), installed.prefix.string());
    EXPECT_EQ(identity::installPrefix(installed.helper), installed.prefix.string());
}

TEST(PrivilegedHelperIdentity, NoTeamForAnInstallationOthersCouldChange) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root: the installation must belong to root";
    }
    struct Case {
        const char* name;
        std::function<void(Installation&)> spoil;
        bool checksHelper;
    };
    const std::vector<Case> cases = {
        {"program folder writable by others", [](Installation& i) { ::chmod((i.prefix / "bin").c_str(), 0777); },
         false},
        {"program folder writable by its group", [](Installation& i) { ::chmod((i.prefix / "bin").c_str(), 0775); },
         false},
        {"program writable by others", [](Installation& i) { ::chmod(i.application.c_str(), 0757); }, false},
        {"program not root's", [](Installation& i) { ASSERT_EQ(::chown(i.application.c_str(), 65534, 65534), 0); },
         false},
        {"program folder not root's",
         [](Installation& i) { ASSERT_EQ(::chown((i.prefix / "bin").c_str(), 65534, 65534), 0); }, false},
        {"prefix writable by others", [](Installation& i) { ::chmod(i.prefix.c_str(), 0777); }, false},
        {"helper's middle folder writable by others",
         [](Installation& i) { ::chmod((i.prefix / "libexec").c_str(), 0777); }, true},
        {"helper's folder not root's",
         [](Installation& i) { ASSERT_EQ(::chown((i.prefix / "libexec/deruzev").c_str(), 65534, 65534), 0); }, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Installation installed;
        c.spoil(installed);
        EXPECT_EQ(identity::installPrefix(c.checksHelper ? installed.helper : installed.application), std::nullopt);
    }
}

TEST(PrivilegedHelperIdentity, NoTeamOutsideTheInstalledLayout) {
    Installation installed;
    auto elsewhere = installed.folder.write("prefix/bin/Other", "program");
    ::chmod(elsewhere.c_str(), 0755);
    std::filesystem::create_symlink(installed.helper, installed.prefix / "bin/Linked");
    std::filesystem::create_directories(installed.prefix / "Deruzev");
    EXPECT_EQ(identity::installPrefix(elsewhere), std::nullopt);
    EXPECT_EQ(identity::installPrefix("bin/Deruzev"), std::nullopt) << "relative";
    EXPECT_EQ(identity::installPrefix(installed.prefix / "bin/../bin/Deruzev"), std::nullopt) << "not normal";
    EXPECT_EQ(identity::installPrefix(installed.prefix / "missing/bin/Deruzev"), std::nullopt);
    EXPECT_EQ(identity::installPrefix("/Deruzev"), std::nullopt);
    // A symbolic link in the program's place is not the program.
    std::filesystem::remove(installed.application);
    std::filesystem::create_symlink(installed.helper, installed.application);
    EXPECT_EQ(identity::installPrefix(installed.application), std::nullopt);
}

TEST(PrivilegedHelperIdentity, TheTestProgramItselfHasNoTeam) {
    // It runs from the build tree's bin/ but is not named Deruzev.
    EXPECT_EQ(identity::installPrefix(), std::nullopt);
}

TEST(PrivilegedHelperIdentity, InstalledProgramIsThePolkitProgramOfARootOnlyInstallation) {
    EXPECT_EQ(identity::enableHelperRelativePath, "libexec/deruzev/deruzev-enable-helper");
    EXPECT_EQ(identity::maintenanceRelativePath, "libexec/deruzev/deruzev-maintenance");
    EXPECT_EQ(identity::removePackageRelativePath, "libexec/deruzev/deruzev-remove-package");

    struct Entry {
        mode_t mode;
        uid_t owner;
    };
    struct Case {
        const char* name;
        std::map<std::string, Entry> changed;
        bool found;
    };
    const std::map<std::string, Entry> installed{
        {"/usr/libexec", {S_IFDIR | 0755, 0}},
        {"/usr/libexec/deruzev", {S_IFDIR | 0755, 0}},
        {"/usr/libexec/deruzev/deruzev-maintenance", {S_IFREG | 0755, 0}},
    };
    const std::vector<Case> cases = {
        {"installed", {}, true},
        {"the program another user's", {{"/usr/libexec/deruzev/deruzev-maintenance", {S_IFREG | 0755, 1000}}}, false},
        {"the program group-writable", {{"/usr/libexec/deruzev/deruzev-maintenance", {S_IFREG | 0775, 0}}}, false},
        {"the program a link", {{"/usr/libexec/deruzev/deruzev-maintenance", {S_IFLNK | 0777, 0}}}, false},
        {"its folder writable by all", {{"/usr/libexec/deruzev", {S_IFDIR | 0777, 0}}}, false},
        {"libexec another user's", {{"/usr/libexec", {S_IFDIR | 0755, 1000}}}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto entries = installed;
        for (const auto& [path, entry] : c.changed) {
            entries[path] = entry;
        }
        const identity::FileStatus status = [&entries](const std::filesystem::path& path, struct stat& facts) {
            auto found = entries.find(path.string());
            if (found == entries.end()) {
                errno = ENOENT;
                return -1;
            }
            facts = {};
            facts.st_mode = found->second.mode;
            facts.st_uid = found->second.owner;
            return 0;
        };
        const auto program = identity::installedProgram("/usr", identity::maintenanceRelativePath, status);
        if (c.found) {
            EXPECT_EQ(program, std::filesystem::path("/usr/libexec/deruzev/deruzev-maintenance"));
        } else {
            EXPECT_EQ(program, std::nullopt);
        }
    }
    const identity::FileStatus nothing = [](const std::filesystem::path&, struct stat&) {
        errno = ENOENT;
        return -1;
    };
    EXPECT_EQ(identity::installedProgram("/usr", identity::maintenanceRelativePath, nothing), std::nullopt)
        << "a build folder has none";
    const identity::FileStatus everything = [](const std::filesystem::path& path, struct stat& facts) {
        facts = {};
        facts.st_mode = path.filename() == "x" ? S_IFREG | 0755 : S_IFDIR | 0755;
        return 0;
    };
    EXPECT_EQ(identity::installedProgram("usr", "x", everything), std::nullopt) << "a relative prefix";
    EXPECT_EQ(identity::installedProgram("/usr", "../x", everything), std::nullopt) << "a way out of the prefix";
    EXPECT_EQ(identity::installedProgram("/usr", "/x", everything), std::nullopt);
    EXPECT_EQ(identity::installedProgram("/usr", "x", everything), std::filesystem::path("/usr/x"));
    EXPECT_EQ(identity::installedProgram(identity::maintenanceRelativePath), std::nullopt)
        << "the test program has no team";
}
