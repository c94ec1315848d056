// The security audit on this system: what the installed applications account
// for, job rows whose signature this system cannot check, and the readings of
// this system's own protections over generated /sys trees.
#include "Modules/Security/BehaviourAssessor.h"
#include "Modules/Security/LinuxProtectionInventory.h"
#include "Modules/Security/SecurityCleaner.h"
#include "Platform/CodeSigning.h"
#include "Services/LinuxApplications/LinuxApplicationPlaces.h"
#include "Services/StartupReaders/ProgramSignatureProbe.h"
#include "Support/DateText.h"
#include "Support/Localization.h"
#include "TestSupport/TemporaryFolder.h"

#include <gtest/gtest.h>
#include <sys/time.h>

#include <algorithm>

using namespace duruzivoza;
using duruzivoza::test::TemporaryFolder;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::system_clock;

LinuxApplication linuxApplication(LinuxApplicationKind kind, std::string identifier, fs::path program,
                                  fs::path location = {}, bool systemInstallation = false) {
    LinuxApplication made;
    made.kind = kind;
    made.identifier = made.desktopID = std::move(identifier);
    made.program = std::move(program);
    made.location = std::move(location);
    made.systemInstallation = systemInstallation;
    return made;
}

PersistenceRecord sourcesRecord(std::optional<std::string> program, ProgramSignature signature,
                                ProgramWritability writability = ProgramWritability::no,
                                std::vector<std::string> command = {}) {
    PersistenceRecord made;
    made.item.job.label = "job.desktop";
    made.item.job.url = "/home/user/.config/autostart/job.desktop";
    made.item.job.command = command.empty() && program ? std::vector<std::string>{*program} : std::move(command);
    made.item.signature = std::move(signature);
    made.item.signedPath = program;
    made.programPath = std::move(program);
    made.writability = writability;
    return made;
}

const CleanupDetail* sourcesDetail(const CleanupItem& row, const std::string& id) {
    auto found =
        std::find_if(row.details.begin(), row.details.end(), [&](const CleanupDetail& each) { return each.id == id; });
    return found == row.details.end() ? nullptr : &*found;
}

ProgramSignature unavailable() { return ProgramSignature::unreadable(CodeSigning::unimplementedStatus); }

} // namespace

TEST(LinuxSourcesAssessment, TheLinuxApplicationsProgramsAndFoldersAccountForAJob) {
    TemporaryFolder folder;
    const auto home = folder.folder("home");
    const auto root = folder.folder("root");
    const XdgLocations locations(home, root, {});
    const auto editor = folder.write("root/usr/bin/editor", "#!/bin/sh\n");
    const auto image = folder.write("home/Applications/Tool.AppImage", "AI");
    const auto studio = folder.write("home/opt/studio/bin/studio", "#!/bin/sh\n");
    LinuxApplications installed;
    installed.applications = {
        linuxApplication(LinuxApplicationKind::package, "editor", editor),
        linuxApplication(LinuxApplicationKind::appImage, "tool", image, image),
        linuxApplication(LinuxApplicationKind::userLocal, "studio", studio, home / "opt/studio"),
        linuxApplication(LinuxApplicationKind::flatpak, "org.example.Paint", "/usr/bin/flatpak"),
        linuxApplication(LinuxApplicationKind::flatpak, "org.example.Chat", "/usr/bin/flatpak", {}, true),
        linuxApplication(LinuxApplicationKind::snap, "notes", "/snap/bin/notes"),
        linuxApplication(LinuxApplicationKind::unknown, "thing", {}),
    };
    const auto places = LinuxApplicationPlaces::of(installed, locations);
    EXPECT_EQ(places.programs, (std::vector<fs::path>{editor, image, studio, "/usr/bin/flatpak", "/snap/bin/notes"}));
    EXPECT_EQ(places.folders,
              (std::vector<fs::path>{home / "opt/studio", home / ".local/share/flatpak/app/org.example.Paint",
                                     root / "var/lib/flatpak/app/org.example.Chat", root / "snap/notes"}));
    // Without the installations' places, only what the applications hold.
    EXPECT_EQ(LinuxApplicationPlaces::of(installed).folders, std::vector<fs::path>{home / "opt/studio"});

    const auto linked = home / "bin/editor";
    fs::create_directories(linked.parent_path());
    fs::create_symlink(editor, linked);
    const auto now = Clock::now();
    const BehaviourAssessor assessor(places.folders, now, places.programs);
    struct Case {
        const char* name;
        fs::path program;
        bool accounted;
    };
    const Case cases[] = {
        {"a package's program", editor, true},
        {"that program through a link", linked, true},
        {"the AppImage itself", image, true},
        {"a helper in a user-local application's folder", home / "opt/studio/lib/helper", true},
        {"a program inside a Flatpak's folder", home / ".local/share/flatpak/app/org.example.Paint/x86_64/run", true},
        {"inside a snap", root / "snap/notes/current/bin/notes", true},
        {"the user-local folder itself", home / "opt/studio", false},
        {"beside the package's program", root / "usr/bin/editor-helper", false},
        {"a program nobody installed", home / ".local/bin/dropper", false},
    };
    for (const auto& each : cases) {
        const auto traits = assessor.assess(sourcesRecord(each.program.native(), unavailable())).traits();
        const bool unmatched =
            std::find(traits.begin(), traits.end(), BehaviourTrait::noMatchingApplication) != traits.end();
        EXPECT_EQ(!unmatched, each.accounted) << each.name;
        EXPECT_EQ(places.accountsFor(each.program), each.accounted) << each.name;
    }
}

TEST(LinuxSourcesJobRows, ASignatureThisSystemCannotCheckReadsNotChecked) {
    struct Case {
        const char* name;
        PersistenceRecord record;
        BehaviourAssessment assessment;
        std::optional<std::string> warning;
        FindingStanding standing;
        bool reportable;
    };
    const std::string program = "/usr/bin/sync-tool";
    const Case cases[] = {
        {"unavailable, not writable",
         sourcesRecord(program, unavailable()),
         {},
         std::nullopt,
         FindingStanding::notChecked,
         false},
        {"unavailable, writable by the user",
         sourcesRecord(program, unavailable(), ProgramWritability::programFile),
         {BehaviourTrait::writableLocation},
         L("security.warning.writable"),
         FindingStanding::notChecked,
         true},
        {"unavailable but suspicious",
         sourcesRecord(program, unavailable(), ProgramWritability::programFile),
         {BehaviourTrait::writableLocation, BehaviourTrait::obfuscatedArguments, BehaviourTrait::networkDestination},
         L("security.behaviour.suspicious", std::int64_t{3}) + " " + L("security.warning.writable"),
         FindingStanding::suspicious,
         true},
        {"a signature that could not be read",
         sourcesRecord(program, ProgramSignature::unreadable(-67061)),
         {},
         L("security.finding.unreadable"),
         FindingStanding::unvouched,
         true},
        {"a program that is gone",
         sourcesRecord(program, ProgramSignature::missing()),
         {},
         L("security.warning.program_missing"),
         FindingStanding::unvouched,
         true},
    };
    for (const auto& each : cases) {
        const auto row =
            SecurityCleaner::row(AssessedPersistence{each.record, each.assessment}, SecurityGroup::persistence);
        EXPECT_EQ(row.warning, each.warning) << each.name;
        ASSERT_TRUE(row.finding) << each.name;
        EXPECT_EQ(row.finding->standing, each.standing) << each.name;
        EXPECT_EQ(each.record.isReportable(), each.reportable) << each.name;
        if (each.record.item.signature == unavailable()) {
            ASSERT_NE(sourcesDetail(row, "signature"), nullptr);
            EXPECT_EQ(sourcesDetail(row, "signature")->value, L("startup.signature.unavailable")) << each.name;
        }
    }
}

TEST(LinuxSourcesProtection, ReadingsOverGeneratedSysTrees) {
    using State = ProtectionReading::State;
    using Kind = ProtectionReading::Kind;
    const auto now = Clock::now();
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::string>> files;
        Kind kind;
        State state;
        std::string reason;
    };
    const std::string secureBoot =
        "sys/firmware/efi/efivars/" + std::string(LinuxProtectionInventory::secureBootVariable);
    const std::string efiOther = "sys/firmware/efi/efivars/BootOrder-8be4df61-93ca-11d2-aa0d-00e098032b8c";
    const std::string profiles = "sys/kernel/security/apparmor/profiles";
    const Case cases[] = {
        {"AppArmor on with its profiles",
         {{"sys/module/apparmor/parameters/enabled", "Y\n"},
          {profiles,
           "/usr/bin/man (enforce)\nlsb_release (enforce)\nnvidia_modprobe (complain)\nunconfined (unconfined)\n"}},
         Kind::accessControl,
         State::on,
         L("security.protection.access_control.apparmor.profiles", std::int64_t{4}, std::int64_t{2}, std::int64_t{1})},
        {"AppArmor on, profiles closed",
         {{"sys/module/apparmor/parameters/enabled", "Y\n"}},
         Kind::accessControl,
         State::on,
         L("security.protection.access_control.apparmor.on")},
        {"AppArmor off, no SELinux",
         {{"sys/module/apparmor/parameters/enabled", "N\n"}},
         Kind::accessControl,
         State::off,
         L("security.protection.access_control.none")},
        {"SELinux enforcing",
         {{"sys/fs/selinux/enforce", "1"}},
         Kind::accessControl,
         State::on,
         L("security.protection.access_control.selinux.enforcing")},
        {"SELinux permissive",
         {{"sys/fs/selinux/enforce", "0"}},
         Kind::accessControl,
         State::off,
         L("security.protection.access_control.selinux.permissive")},
        {"neither", {}, Kind::accessControl, State::off, L("security.protection.access_control.none")},
        {"AppArmor in an unknown state",
         {{"sys/module/apparmor/parameters/enabled", "maybe"}},
         Kind::accessControl,
         State::unknown,
         L("security.protection.unknown", "\u2068maybe\u2069")},
        {"lockdown none",
         {{"sys/kernel/security/lockdown", "[none] integrity confidentiality\n"}},
         Kind::lockdown,
         State::off,
         L("security.protection.lockdown.off")},
        {"lockdown integrity",
         {{"sys/kernel/security/lockdown", "none [integrity] confidentiality\n"}},
         Kind::lockdown,
         State::on,
         L("security.protection.lockdown.integrity")},
        {"lockdown confidentiality",
         {{"sys/kernel/security/lockdown", "none integrity [confidentiality]\n"}},
         Kind::lockdown,
         State::on,
         L("security.protection.lockdown.confidentiality")},
        {"a kernel without lockdown",
         {{"sys/kernel/security/apparmor/.access", ""}},
         Kind::lockdown,
         State::off,
         L("security.protection.lockdown.absent")},
        {"Secure Boot on",
         {{secureBoot, std::string("\x06\0\0\0\x01", 5)}},
         Kind::secureBoot,
         State::on,
         L("security.protection.secure_boot.on")},
        {"Secure Boot off",
         {{secureBoot, std::string("\x06\0\0\0\0", 5)}},
         Kind::secureBoot,
         State::off,
         L("security.protection.secure_boot.off")},
        {"EFI without the variable",
         {{efiOther, std::string("\x07\0\0\0\0\0", 6)}},
         Kind::secureBoot,
         State::off,
         L("security.protection.secure_boot.off")},
        {"not an EFI system", {}, Kind::secureBoot, State::off, L("security.protection.secure_boot.not_efi")},
        {"no scanner databases", {}, Kind::signatureDatabases, State::off, L("security.protection.databases.absent")},
        {"an empty database folder",
         {{"var/lib/clamav/freshclam.dat", "x"}},
         Kind::signatureDatabases,
         State::off,
         L("security.protection.databases.absent")},
    };
    for (const auto& each : cases) {
        TemporaryFolder folder;
        for (const auto& [relative, contents] : each.files) {
            folder.write(relative, contents);
        }
        const LinuxProtectionInventory inventory(folder.path(), [&] { return now; });
        const auto report = inventory.read();
        EXPECT_FALSE(report.assessment) << each.name;
        EXPECT_TRUE(report.components.empty()) << each.name;
        ASSERT_EQ(report.readings.size(), 4u);
        const auto found = std::find_if(report.readings.begin(), report.readings.end(),
                                        [&](const ProtectionReading& reading) { return reading.kind == each.kind; });
        ASSERT_NE(found, report.readings.end());
        EXPECT_EQ(found->state, each.state) << each.name;
        EXPECT_EQ(found->reason, each.reason) << each.name;
    }

    // The databases' age: the newest file decides; a week old is still fresh.
    TemporaryFolder folder;
    auto dated = [&](const std::string& name, std::chrono::hours age) {
        const auto file = folder.write("var/lib/clamav/" + name, "db");
        const auto when = Clock::to_time_t(now - age);
        const struct timeval times[2] = {{when, 0}, {when, 0}};
        EXPECT_EQ(::utimes(file.c_str(), times), 0);
    };
    dated("main.cvd", std::chrono::hours(24 * 60));
    dated("bytecode.cld", std::chrono::hours(24 * 30));
    const LinuxProtectionInventory inventory(folder.path(), [&] { return now; });
    auto databases = inventory.signatureDatabases();
    EXPECT_EQ(databases.state, State::off);
    ASSERT_TRUE(databases.updatedAt);
    EXPECT_EQ(databases.reason, L("security.protection.databases.stale", DateText::day(*databases.updatedAt)));
    dated("daily.cld", std::chrono::hours(24 * 7 - 1));
    databases = inventory.signatureDatabases();
    EXPECT_EQ(databases.state, State::on);
    EXPECT_EQ(databases.reason, L("security.protection.databases.fresh", DateText::day(*databases.updatedAt)));

    // The rows: one per reading, after the scanner's own row in the module's
    // protection group, each with its state.
    const auto rows = SecurityCleaner::protectionRows(inventory.read());
    std::vector<std::string> ids;
    for (const auto& row : rows) {
        ids.push_back(row.id);
        EXPECT_EQ(row.groupID, SecurityGroup::protection);
        ASSERT_TRUE(row.finding);
        EXPECT_EQ(row.finding->standing, FindingStanding::stated);
        ASSERT_NE(sourcesDetail(row, "state"), nullptr);
    }
    EXPECT_EQ(ids,
              (std::vector<std::string>{"security.protection.access-control", "security.protection.lockdown",
                                        "security.protection.secure-boot", "security.protection.signature-databases"}));
    EXPECT_EQ(sourcesDetail(rows[3], "state")->value, L("security.state.enabled"));
    EXPECT_NE(sourcesDetail(rows[3], "updated"), nullptr);
    EXPECT_EQ(sourcesDetail(rows[2], "state")->value, L("security.state.disabled"));
}

// A word the kernel wrote that means nothing known here is named in the
// reason as outside text, isolated as a path is, never taken into the sentence
// as it is: its control characters and bytes that are not UTF-8 are made
// visible on screen (DisplayPath::visibleSentence).
TEST(LinuxSourcesProtection, UnknownKernelWordsAreNamedAsOutsideTextAgreesWithTheDesktop) {
    using Kind = ProtectionReading::Kind;
    struct Case {
        const char* name;
        std::string file;
        std::string contents;
        Kind kind;
        std::string word;
    };
    const Case cases[] = {
        {"a lockdown mode with an escape sequence", "sys/kernel/security/lockdown",
         "none [\x1b[31mred\x1b[0m] confidentiality\n", Kind::lockdown, "none [\x1b[31mred\x1b[0m] confidentiality"},
        {"an AppArmor word that is not UTF-8", "sys/module/apparmor/parameters/enabled", "\xff\xfe\n",
         Kind::accessControl, "\xff\xfe"},
        {"an SELinux word with a direction override", "sys/fs/selinux/enforce", "2\u202E\n", Kind::accessControl,
         "2\u202E"},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        TemporaryFolder folder;
        folder.write(each.file, each.contents);
        const LinuxProtectionInventory inventory(folder.path());
        const auto reading = each.kind == Kind::lockdown ? inventory.lockdown() : inventory.accessControl();
        EXPECT_EQ(reading.state, ProtectionReading::State::unknown);
        EXPECT_EQ(reading.reason, L("security.protection.unknown", "\u2068" + each.word + "\u2069"));
    }
}
