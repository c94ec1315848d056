// The autostart switch writes and removes only inside the user's own
// autostart folder, never through a link, and never over or away from an
// entry the user put in place while it worked.
#include "Platform/CodeSigning.h"
#include "Platform/FileSystemCalls.h"
#include "Platform/RegularFile.h"
#include "Services/Commands/CommandRunner.h"
#include "Services/StartupReaders/LinuxStartupSources.h"
#include "Services/StartupReaders/LinuxStartupSwitch.h"
#include "StartupFixtures.h"
#include "Support/Localization.h"
#include "TestSupport/TemporaryFolder.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <functional>

using namespace duruzivoza;
using duruzivoza::test::TemporaryFolder;

namespace {

namespace fs = std::filesystem;

// Calls the hook once, just before the first call of the chosen kind acts,
// so a test can do what the user does at that moment; a file system that
// cannot swap two entries can be played too.
class InterleavingCalls final : public FileSystemCalls {
public:
    enum class At { renameNoReplace, renameExchange };

    At at = At::renameNoReplace;
    std::function<void()> user;
    bool swapsEntries = true;

    int renameNoReplace(int fromDirectory, const char* from, int toDirectory, const char* to) const override {
        if (at == At::renameNoReplace) {
            fire();
        }
        return FileSystemCalls::renameNoReplace(fromDirectory, from, toDirectory, to);
    }
    int renameExchange(int firstDirectory, const char* first, int secondDirectory, const char* second) const override {
        if (!swapsEntries) {
            return -EINVAL;
        }
        if (at == At::renameExchange) {
            fire();
        }
        return FileSystemCalls::renameExchange(firstDirectory, first, secondDirectory, second);
    }

private:
    void fire() const {
        if (user && !fired_) {
            fired_ = true;
            user();
        }
    }
    mutable bool fired_ = false;
};

struct Tree {
    TemporaryFolder folder;
    fs::path home = folder.folder("home");
    fs::path root = folder.folder("root");
    fs::path autostart = home / ".config/autostart";

    LinuxStartupSources sources() const {
        LinuxStartupSources::Places places;
        places.home = home;
        places.configHome = home / ".config";
        places.dataHome = home / ".local/share";
        places.configDirs = {root / "etc/xdg"};
        places.currentDesktops = {"GNOME"};
        places.systemRoot = root;
        return LinuxStartupSources(
            places, [](const fs::path&) { return ProgramSignature::unreadable(CodeSigning::unimplementedStatus); },
            [](const std::vector<std::string>&) { return std::map<std::string, std::string>{}; });
    }

    LinuxStartupSwitch toggle(std::shared_ptr<const FileSystemCalls> calls = nullptr) const {
        auto sources = this->sources();
        return LinuxStartupSwitch(std::make_shared<test::RecordingRunner>(), sources.autostart(), sources.userUnits(),
                                  sources.systemUnits(), false, 1, std::chrono::milliseconds(0), {}, std::move(calls));
    }

    // The names in the autostart folder, hidden ones included.
    std::vector<std::string> names() const {
        std::vector<std::string> found;
        for (const auto& each : fs::directory_iterator(autostart)) {
            found.push_back(each.path().filename().string());
        }
        std::sort(found.begin(), found.end());
        return found;
    }
};

// What the user does at the moment the switch acts.
void writeFile(const fs::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

void replaceFile(const fs::path& path, const std::string& text) {
    const auto fresh = path.parent_path() / "user-fresh";
    writeFile(fresh, text);
    fs::rename(fresh, path);
}

void expectChangedMeanwhile(const std::function<void()>& act) {
    try {
        act();
        ADD_FAILURE() << "the switch went on";
    } catch (const StartupSwitchError& error) {
        EXPECT_EQ(error.kind(), StartupSwitchError::Kind::commandFailed);
        EXPECT_EQ(error.reason(), L("startup.switch.changed"));
    }
}

} // namespace

TEST(RemovalScopeAutostartSwitch, ALinkedOrForeignAutostartFolderIsRefusedAndNothingIsWrittenThrough) {
    Tree tree;
    tree.folder.write("root/etc/xdg/autostart/agent.desktop", test::desktopEntry("/usr/bin/agent"));
    auto elsewhere = tree.folder.folder("elsewhere");
    tree.folder.write("elsewhere/mine.desktop", test::desktopEntry("/usr/bin/mine"));
    fs::create_directories(tree.autostart.parent_path());
    fs::create_directory_symlink(elsewhere, tree.autostart);

    auto toggle = tree.toggle();
    for (const auto& [label, on] : {std::pair<std::string, bool>{"agent.desktop", false}, {"mine.desktop", false}}) {
        try {
            toggle.setOn(on, label, StartupScope::user);
            ADD_FAILURE() << label;
        } catch (const StartupSwitchError& error) {
            EXPECT_EQ(error.reason(), L("startup.switch.folder_refused")) << label;
        }
    }
    // The folder the link leads to is as it was.
    std::vector<std::string> names;
    for (const auto& each : fs::directory_iterator(elsewhere)) {
        names.push_back(each.path().filename().string());
    }
    EXPECT_EQ(names, std::vector<std::string>{"mine.desktop"});
    EXPECT_EQ(*RegularFile::read(elsewhere / "mine.desktop"), test::desktopEntry("/usr/bin/mine"));
    EXPECT_TRUE(fs::is_symlink(tree.autostart));

    // Another user's folder is refused the same way.
    if (::geteuid() == 0) {
        Tree foreign;
        foreign.folder.write("root/etc/xdg/autostart/agent.desktop", test::desktopEntry("/usr/bin/agent"));
        fs::create_directories(foreign.autostart);
        ASSERT_EQ(::chown(foreign.autostart.c_str(), 65534, 65534), 0);
        try {
            foreign.toggle().setOn(false, "agent.desktop", StartupScope::user);
            ADD_FAILURE() << "another user's folder";
        } catch (const StartupSwitchError& error) {
            EXPECT_EQ(error.reason(), L("startup.switch.folder_refused"));
        }
        EXPECT_TRUE(fs::is_empty(foreign.autostart));
    }
}

TEST(RemovalScopeAutostartSwitch, AMissingFolderIsMadeAndTheOverrideWritten) {
    Tree tree;
    tree.folder.write("root/etc/xdg/autostart/agent.desktop", test::desktopEntry("/usr/bin/agent"));
    EXPECT_EQ(tree.toggle().setOn(false, "agent.desktop", StartupScope::user), StartupSwitchState::disabled);
    EXPECT_EQ(tree.names(), std::vector<std::string>{"agent.desktop"});
    EXPECT_FALSE(fs::is_symlink(tree.autostart));
}

// Every moment the test can make the user act: just before the switch
// writes a new override, swaps an edited entry in (or, where entries cannot
// be swapped, moves the old one aside), or moves its own override away to
// remove it. Whatever the user did there stands afterwards, and the switch
// leaves no file of its own behind.
TEST(RemovalScopeAutostartSwitch, TheUsersOwnEntrySurvivesEveryInterleaving) {
    enum class Start { noUserEntry, usersEntry, ourOverride };
    enum class User { writesOwn, replacesWithOwn, editsInPlace, removes };
    struct Case {
        const char* name;
        Start start;
        bool on;
        User user;
    };
    const Case cases[] = {
        {"own entry written before the new override lands", Start::noUserEntry, false, User::writesOwn},
        {"entry replaced before the edit lands", Start::usersEntry, false, User::replacesWithOwn},
        {"entry edited in place before the edit lands", Start::usersEntry, false, User::editsInPlace},
        {"entry removed before the edit lands", Start::usersEntry, true, User::removes},
        {"our override replaced before it is removed", Start::ourOverride, true, User::replacesWithOwn},
        {"our override edited in place before it is removed", Start::ourOverride, true, User::editsInPlace},
    };
    const std::string own = test::desktopEntry("/usr/bin/agent", "Comment=the user's own\n");
    for (bool swaps : {true, false}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (swaps ? "" : ", entries cannot be swapped"));
            Tree tree;
            tree.folder.write("root/etc/xdg/autostart/agent.desktop", test::desktopEntry("/usr/bin/agent"));
            const auto path = tree.autostart / "agent.desktop";
            fs::create_directories(tree.autostart);
            if (c.start == Start::usersEntry) {
                // Hidden when it is to be switched on, shown when off: either way the switch writes.
                writeFile(path, test::desktopEntry("/usr/bin/agent", c.on ? "Hidden=true\n" : "Comment=shown\n"));
            } else if (c.start == Start::ourOverride) {
                ASSERT_EQ(tree.toggle().setOn(false, "agent.desktop", StartupScope::user),
                          StartupSwitchState::disabled);
            }
            auto calls = std::make_shared<InterleavingCalls>();
            calls->swapsEntries = swaps;
            calls->at = c.start == Start::usersEntry && swaps ? InterleavingCalls::At::renameExchange
                                                              : InterleavingCalls::At::renameNoReplace;
            std::string expected;
            calls->user = [&] {
                switch (c.user) {
                case User::writesOwn:
                    writeFile(path, own);
                    expected = own;
                    break;
                case User::replacesWithOwn:
                    replaceFile(path, own);
                    expected = own;
                    break;
                case User::editsInPlace: {
                    std::ofstream out(path, std::ios::binary | std::ios::app);
                    out << "Comment=edited by hand\n";
                    out.close();
                    expected = *RegularFile::read(path);
                    break;
                }
                case User::removes:
                    fs::remove(path);
                    break;
                }
            };
            expectChangedMeanwhile([&] { tree.toggle(calls).setOn(c.on, "agent.desktop", StartupScope::user); });
            if (c.user == User::removes) {
                EXPECT_FALSE(fs::exists(fs::symlink_status(path)));
                EXPECT_TRUE(tree.names().empty());
            } else {
                EXPECT_EQ(RegularFile::read(path).value_or("<none>"), expected);
                EXPECT_EQ(tree.names(), std::vector<std::string>{"agent.desktop"});
            }
        }
    }
}

TEST(RemovalScopeAutostartSwitch, WithoutInterferenceEveryPathStillSwitches) {
    for (bool swaps : {true, false}) {
        SCOPED_TRACE(swaps ? "swapping" : "moving aside");
        Tree tree;
        tree.folder.write("root/etc/xdg/autostart/agent.desktop", test::desktopEntry("/usr/bin/agent"));
        const auto mine = tree.folder.write("home/.config/autostart/mine.desktop",
                                            test::desktopEntry("/usr/bin/mine", "Hidden=true\n"));
        auto calls = std::make_shared<InterleavingCalls>();
        calls->swapsEntries = swaps;
        auto toggle = tree.toggle(calls);
        EXPECT_EQ(toggle.setOn(true, "mine.desktop", StartupScope::user), StartupSwitchState::enabled);
        EXPECT_EQ(*RegularFile::read(mine), test::desktopEntry("/usr/bin/mine"));
        EXPECT_EQ(toggle.setOn(false, "agent.desktop", StartupScope::user), StartupSwitchState::disabled);
        EXPECT_EQ(toggle.setOn(true, "agent.desktop", StartupScope::user), StartupSwitchState::enabled);
        EXPECT_EQ(tree.names(), std::vector<std::string>{"mine.desktop"});
    }
}
