#include "Modules/Security/LinuxApplicationInventory.h"
#include "Modules/Security/SecurityCleaner.h"
#include "Modules/Uninstaller/LinuxApplicationFixture.h"
#include "Services/StartupReaders/ProgramSignatureProbe.h"
#include "Support/Localization.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <map>

using namespace duruzivoza;
using namespace duruzivoza::test;
namespace fs = std::filesystem;

namespace {

// An AppImage with two desktop entries, a user-local folder, a package and
// an entry whose program is nowhere.
struct SecurityTree : LinuxApplicationTree {
    SecurityTree() {
        program("~/Applications/Tool-1.2-x86_64.AppImage");
        entry("~/.local/share/applications/appimagekit-tool.desktop",
              "Name=Tool\nExec=\"" + home().string() + "/Applications/Tool-1.2-x86_64.AppImage\" %U");
        entry("~/.local/share/applications/tool-again.desktop",
              "Name=Tool again\nExec=" + home().string() + "/Applications/Tool-1.2-x86_64.AppImage");
        program("~/.local/opt/Zed/bin/zed");
        entry("~/.local/share/applications/dev.zed.Zed.desktop",
              "Name=Zed\nExec=" + home().string() + "/.local/opt/Zed/bin/zed");
        program("/usr/bin/gnome-text-editor");
        entry("/usr/share/applications/org.gnome.TextEditor.desktop", "Name=Text Editor\nExec=gnome-text-editor");
        package("gnome-text-editor", "46.3-1",
                {"/usr/bin/gnome-text-editor", "/usr/share/applications/org.gnome.TextEditor.desktop"});
        entry("/usr/share/applications/gone.desktop", "Name=Gone\nExec=/opt/nowhere/gone");
    }

    LinuxApplicationInventory::ApplicationSource source() const {
        return [this](std::stop_token) { return scan(); };
    }
};

const ApplicationRecord* named(const ApplicationInventory::Result& result, const std::string& name) {
    auto found = std::find_if(result.records.begin(), result.records.end(),
                              [&](const ApplicationRecord& record) { return record.name == name; });
    return found == result.records.end() ? nullptr : &*found;
}

} // namespace

TEST(LinuxApplicationInventory, RecordsEachLinuxApplicationOnceWithUncheckedSignature) {
    SecurityTree tree;
    std::vector<fs::path> heard, askedProvenance, askedWritability;
    LinuxApplicationInventory inventory(
        tree.source(),
        [&](const fs::path& url) {
            askedProvenance.push_back(url);
            DownloadProvenance provenance;
            provenance.addresses = {"https://example.org/" + url.filename().string()};
            return provenance;
        },
        [&](const fs::path& program) {
            askedWritability.push_back(program);
            return program.filename() == "zed" ? ProgramWritability::enclosingFolder : ProgramWritability::no;
        });
    auto result = inventory.scan({}, [&](const fs::path& url) { heard.push_back(url); });

    // The AppImage's second entry leads to the place already recorded.
    ASSERT_EQ(result.records.size(), 4u);
    EXPECT_TRUE(result.failures.empty());
    EXPECT_EQ(heard.size(), 4u);
    EXPECT_EQ(askedProvenance, heard);

    const auto* tool = named(result, "Tool");
    ASSERT_NE(tool, nullptr);
    EXPECT_EQ(tool->url, tree.path("~/Applications/Tool-1.2-x86_64.AppImage"));
    EXPECT_EQ(tool->provenance.addresses, std::vector<std::string>{"https://example.org/Tool-1.2-x86_64.AppImage"});
    EXPECT_EQ(tool->writableByOthers, ProgramWritability::no);
    EXPECT_EQ(named(result, "Tool again"), nullptr);

    const auto* zed = named(result, "Zed");
    ASSERT_NE(zed, nullptr);
    EXPECT_EQ(zed->url, tree.path("~/.local/opt/Zed"));
    EXPECT_EQ(zed->writableByOthers, ProgramWritability::enclosingFolder);

    const auto* editor = named(result, "Text Editor");
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->url, tree.path("/usr/share/applications/org.gnome.TextEditor.desktop"));

    // The programs asked about: the AppImage itself, the folder's program,
    // the package's program, and nothing for a program that is not there.
    std::sort(askedWritability.begin(), askedWritability.end());
    std::vector<fs::path> expected{fs::path(), tree.path("/usr/bin/gnome-text-editor"),
                                   tree.path("~/.local/opt/Zed/bin/zed"),
                                   tree.path("~/Applications/Tool-1.2-x86_64.AppImage")};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(askedWritability, expected);

    for (const auto& record : result.records) {
        SCOPED_TRACE(record.name);
        EXPECT_TRUE(isUnavailable(record.signature.signature));
        EXPECT_TRUE(record.signature.notarisation.isUnavailable());
        EXPECT_EQ(record.signature.notarisation.label(), L("security.notarisation.unavailable"));
        EXPECT_FALSE(record.signature.teamIdentifier);
        // An unchecked signature is no finding either way.
        EXPECT_EQ(findingOf(record), ApplicationFinding::none());
        EXPECT_FALSE(isUnvouched(findingOf(record)));
    }
}

TEST(LinuxApplicationInventory, UnlistableLinuxApplicationFolderIsAFailure) {
    LinuxApplications installed;
    installed.refusedDirectories = {"/usr/share/applications"};
    LinuxApplicationInventory inventory([installed](std::stop_token) { return installed; },
                                        [](const fs::path&) { return DownloadProvenance{}; },
                                        [](const fs::path&) { return ProgramWritability::no; });
    auto result = inventory.scan({});
    EXPECT_TRUE(result.records.empty());
    ASSERT_EQ(result.failures.size(), 1u);
    EXPECT_EQ(result.failures.front().url, fs::path("/usr/share/applications"));
}

TEST(LinuxApplicationInventory, StoppedLinuxApplicationScanReadsNothing) {
    SecurityTree tree;
    std::stop_source stop;
    stop.request_stop();
    int reads = 0;
    LinuxApplicationInventory inventory(
        tree.source(),
        [&](const fs::path&) {
            ++reads;
            return DownloadProvenance{};
        },
        [](const fs::path&) { return ProgramWritability::no; });
    EXPECT_TRUE(inventory.scan(stop.get_token()).records.empty());
    EXPECT_EQ(reads, 0);
}

TEST(LinuxApplicationInventory, LinuxApplicationProgramWritability) {
    TemporaryFolder folder;
    const auto me = static_cast<std::uint32_t>(::getuid());
    const ProtectedFolders gated(folder / "home");

    auto make = [&](const std::string& relative, mode_t fileMode, mode_t folderMode) {
        auto file = folder.write(relative, "#!/bin/sh\n");
        ::chmod(file.c_str(), fileMode);
        ::chmod(file.parent_path().c_str(), folderMode);
        return file;
    };
    struct Case {
        std::string name;
        fs::path program;
        ProgramWritability expected;
    };
    const std::vector<Case> cases{
        {"owner only", make("plain/app", 0755, 0755), ProgramWritability::no},
        {"group may write the file", make("group-file/app", 0775, 0755), ProgramWritability::programFile},
        {"anyone may write the file", make("other-file/app", 0757, 0755), ProgramWritability::programFile},
        {"group may write the folder", make("group-folder/app", 0755, 0775), ProgramWritability::enclosingFolder},
        {"anyone may write the folder", make("other-folder/app", 0755, 01777), ProgramWritability::enclosingFolder},
        {"nothing there", folder / "plain/missing", ProgramWritability::notChecked},
        {"no program", fs::path(), ProgramWritability::notChecked},
        {"a personal folder", make("home/Documents/app", 0777, 0777), ProgramWritability::notChecked},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.name);
        EXPECT_EQ(LinuxApplicationInventory::writability(entry.program, me, gated), entry.expected);
    }

    // A link is judged by the file it leads to and that file's folder.
    fs::create_directories(folder / "links");
    fs::create_symlink(folder / "other-folder/app", folder / "links/app");
    EXPECT_EQ(LinuxApplicationInventory::writability(folder / "links/app", me, gated),
              ProgramWritability::enclosingFolder);

    // A program of another user (not the administrator) could be changed by
    // that user; the administrator's own are fine.
    const auto plain = folder / "plain/app";
    struct stat facts {};
    ASSERT_EQ(::stat(plain.c_str(), &facts), 0);
    if (facts.st_uid != 0) {
        EXPECT_EQ(LinuxApplicationInventory::writability(plain, facts.st_uid + 1, gated),
                  ProgramWritability::programFile);
    } else {
        EXPECT_EQ(LinuxApplicationInventory::writability(plain, 12345, gated), ProgramWritability::no);
    }
}

TEST(LinuxApplicationInventory, LiveLinuxApplicationInventoryReadsOriginAndWritability) {
    SecurityTree tree;
    const auto appImage = tree.path("~/Applications/Tool-1.2-x86_64.AppImage");
    const std::string origin = "https://example.org/downloads/Tool-1.2-x86_64.AppImage";
    const std::string referrer = "https://example.org/tool";
    if (::setxattr(appImage.c_str(), "user.xdg.origin.url", origin.data(), origin.size(), 0) != 0) {
        GTEST_SKIP() << "user extended attributes refused here (" << errno << ")";
    }
    ASSERT_EQ(::setxattr(appImage.c_str(), "user.xdg.referrer.url", referrer.data(), referrer.size(), 0), 0);
    ::chmod(tree.path("~/.local/opt/Zed/bin").c_str(), 0777);

    LinuxApplicationInventory inventory(tree.locations(), static_cast<std::uint32_t>(::getuid()));
    auto result = inventory.scan({});
    const auto* tool = named(result, "Tool");
    ASSERT_NE(tool, nullptr);
    EXPECT_EQ(tool->provenance.addresses, (std::vector<std::string>{origin, referrer}));
    EXPECT_EQ(tool->writableByOthers, ProgramWritability::no);
    const auto* zed = named(result, "Zed");
    ASSERT_NE(zed, nullptr);
    EXPECT_TRUE(zed->provenance.addresses.empty());
    EXPECT_EQ(zed->writableByOthers, ProgramWritability::enclosingFolder);
    ::chmod(tree.path("~/.local/opt/Zed/bin").c_str(), 0755);
}

TEST(LinuxApplicationInventory, SecurityAuditListsLinuxApplicationsOthersCouldChange) {
    const auto old = std::chrono::system_clock::now() - std::chrono::hours(24 * 400);
    auto record = [&](const std::string& name, ProgramWritability writability) {
        ApplicationRecord result;
        result.url = "/home/user/Applications/" + name + ".AppImage";
        result.name = name;
        result.signature = LinuxApplicationInventory::unavailableSignature();
        result.writableByOthers = writability;
        result.firstSeen = old;
        return result;
    };
    auto audit = [](ApplicationInventory::Result applications) {
        return SecurityCleaner(
            [](std::stop_token) { return SystemProtectionReport{}; },
            [applications](std::stop_token, const std::function<void(const fs::path&)>&) { return applications; },
            [](const std::function<void(const fs::path&)>&) { return PersistenceAudit::Result{}; },
            [](std::stop_token) { return ClamAVAvailability::absent(); },
            [] { return std::chrono::system_clock::now(); });
    };
    auto inGroup = [](const ScanResult& result) {
        std::vector<CleanupItem> rows;
        for (const auto& row : result.items) {
            if (row.groupID == SecurityGroup::applications) {
                rows.push_back(row);
            }
        }
        return rows;
    };

    ApplicationInventory::Result applications;
    applications.records = {record("Safe", ProgramWritability::no), record("Shared", ProgramWritability::programFile)};
    auto rows = inGroup(audit(applications).scan({}, {}));
    ASSERT_EQ(rows.size(), 1u);
    const auto& shared = rows.front();
    EXPECT_EQ(shared.title, "Shared");
    EXPECT_EQ(shared.finding->standing, FindingStanding::notChecked);
    EXPECT_EQ(shared.warning, L("security.finding.writable_by_others"));
    auto detail = [&](const std::string& id) -> std::string {
        for (const auto& entry : shared.details) {
            if (entry.id == id) {
                return entry.value;
            }
        }
        return "(none)";
    };
    EXPECT_EQ(detail("writable"), L("security.writable.others.file"));
    EXPECT_EQ(detail("signature"), L("startup.signature.unavailable"));
    EXPECT_EQ(detail("notarisation"), L("security.notarisation.unavailable"));

    // Nothing others could change: the empty row says what was not checked.
    applications.records = {record("Safe", ProgramWritability::no)};
    rows = inGroup(audit(applications).scan({}, {}));
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows.front().id, "security.empty.applications");
    EXPECT_EQ(rows.front().warning, L("security.empty.applications.warning.unchecked"));
}
