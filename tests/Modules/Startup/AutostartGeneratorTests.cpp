// The autostart state as the engine reads it, compared with the session's own
// reading: systemd's autostart generator, run on a generated home where it is
// installed, makes a unit for each entry the session starts.
#include "Services/StartupReaders/LinuxStartupSources.h"
#include "StartupFixtures.h"
#include "TestSupport/TemporaryFolder.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

using namespace duruzivoza;
using duruzivoza::test::TemporaryFolder;

namespace {

namespace fs = std::filesystem;

const fs::path generator = "/usr/lib/systemd/user-generators/systemd-xdg-autostart-generator";

// Runs the generator with only the given environment; its exit status.
int runGenerator(const fs::path& output, const std::vector<std::string>& environment) {
    std::vector<std::string> arguments{generator.string(), output.string(), output.string(), output.string()};
    std::vector<char*> argv;
    for (auto& each : arguments) {
        argv.push_back(each.data());
    }
    argv.push_back(nullptr);
    std::vector<std::string> variables = environment;
    std::vector<char*> envp;
    for (auto& each : variables) {
        envp.push_back(each.data());
    }
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t child = 0;
    const int spawned = posix_spawn(&child, generator.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        return -1;
    }
    int status = 0;
    if (::waitpid(child, &status, 0) != child || !WIFEXITED(status)) {
        return -1;
    }
    return WEXITSTATUS(status);
}

} // namespace

TEST(LinuxStartupSessionGenerator, NewUserStateAgreesWithTheSessionsAutostartGenerator) {
    if (::access(generator.c_str(), X_OK) != 0) {
        GTEST_SKIP() << "systemd's autostart generator is not installed";
    }
    TemporaryFolder folder;
    const auto home = folder.folder("home");
    const auto root = folder.folder("root");
    struct Entry {
        const char* id;
        std::string user;   // empty: none
        std::string system; // empty: none
    };
    const std::vector<Entry> entries{
        {"plain", test::desktopEntry("/bin/true"), ""},
        {"hidden", test::desktopEntry("/bin/true", "Hidden=true\n"), ""},
        {"hidden-capital", test::desktopEntry("/bin/true", "Hidden=True\n"), ""},
        {"hidden-one", test::desktopEntry("/bin/true", "Hidden=1\n"), ""},
        {"hidden-then-not", test::desktopEntry("/bin/true", "Hidden=true\nHidden=false\n"), ""},
        {"shown", test::desktopEntry("/bin/true", "Hidden = false\n"), ""},
        {"gnome-off", test::desktopEntry("/bin/true", "X-GNOME-Autostart-enabled=false\n"), ""},
        {"gnome-on", test::desktopEntry("/bin/true", "X-GNOME-Autostart-enabled=true\n"), ""},
        {"skipped", test::desktopEntry("/bin/true", "X-systemd-skip=true\n"), ""},
        {"try-exec", test::desktopEntry("/bin/true", "TryExec=/nonexistent/program\n"), ""},
        {"no-exec", "[Desktop Entry]\nType=Application\nName=Nothing\n", ""},
        {"bad-escape", test::desktopEntry("/bin/true a\\eb"), ""},
        {"crlf", "[Desktop Entry]\r\nType=Application\r\nName=C\r\nExec=/bin/true\r\n", ""},
        {"system", "", test::desktopEntry("/bin/true")},
        {"system-hidden", "", test::desktopEntry("/bin/true", "Hidden=true\n")},
        {"system-switched-off", test::desktopEntry("/bin/true", "Hidden=true\nX-Deruzev-Override=true\n"),
         test::desktopEntry("/bin/true")},
        {"system-switched-on", test::desktopEntry("/bin/true", "X-Deruzev-Override=true\n"),
         test::desktopEntry("/bin/true", "Hidden=true\n")},
        // Not applications: never started, never listed.
        {"link", "[Desktop Entry]\nType=Link\nName=L\nURL=https://example.org\nExec=/bin/true\n", ""},
        {"untyped", "[Desktop Entry]\nName=U\nExec=/bin/true\n", ""},
        {"shadowed-by-link", "[Desktop Entry]\nType=Link\nName=L\nURL=https://example.org\n",
         test::desktopEntry("/bin/true")},
        // The session's own components: started by its session manager.
        {"session-part", "", test::desktopEntry("/bin/true", "X-GNOME-Autostart-Phase=Initialization\n")},
        {"user-phase", test::desktopEntry("/bin/true", "X-GNOME-Autostart-Phase=Applications\n"), ""},
        {"empty-phase", "", test::desktopEntry("/bin/true", "X-GNOME-Autostart-Phase=\n")},
    };
    for (const auto& each : entries) {
        const std::string name = std::string(each.id) + ".desktop";
        if (!each.user.empty()) {
            folder.write("home/.config/autostart/" + name, each.user);
        }
        if (!each.system.empty()) {
            folder.write("root/etc/xdg/autostart/" + name, each.system);
        }
    }
    const auto output = folder.folder("generated");
    ASSERT_EQ(runGenerator(output, {"HOME=" + home.string(), "XDG_CONFIG_HOME=" + (home / ".config").string(),
                                    "XDG_CONFIG_DIRS=" + (root / "etc/xdg").string(), "PATH=/usr/bin:/bin"}),
              0);

    LinuxStartupSources::Places places;
    places.home = home;
    places.configHome = home / ".config";
    places.dataHome = home / ".local/share";
    places.configDirs = {root / "etc/xdg"};
    places.currentDesktops = {"GNOME"};
    places.systemRoot = fs::path("/");
    const LinuxStartupSources sources(
        places, [](const fs::path&) { return ProgramSignature::missing(); },
        [](const std::vector<std::string>&) { return std::map<std::string, std::string>{}; });
    const auto autostart = sources.autostart();
    const auto listed = sources.scan().items;
    for (const auto& each : entries) {
        SCOPED_TRACE(each.id);
        // The unit's name escapes each "-" of the desktop id.
        std::string unit = "app-";
        for (const char* c = each.id; *c != '\0'; ++c) {
            unit += *c == '-' ? std::string("\\x2d") : std::string(1, *c);
        }
        const bool started = fs::exists(output / (unit + "@autostart.service"));
        const auto* item = test::itemLabelled(listed, std::string(each.id) + ".desktop");
        // What the generator passes over is not started by it: not listed,
        // listed as off, or one of the session's own components, which the
        // session manager starts in its phase.
        const bool sessionPart = item != nullptr && item->systemPart == OperatingSystemPart::sessionService;
        EXPECT_EQ(item != nullptr && item->isOn() && !sessionPart, started);
        EXPECT_EQ(autostart.state(std::string(each.id) + ".desktop") == StartupSwitchState::enabled && !sessionPart,
                  started);
    }
    EXPECT_NE(test::itemLabelled(listed, "session-part.desktop"), nullptr);
    EXPECT_EQ(test::itemLabelled(listed, "link.desktop"), nullptr);
    EXPECT_EQ(test::itemLabelled(listed, "untyped.desktop"), nullptr);
}
