// The persistence audit over Linux startup items.
#include "Measurement/ProtectedFolders.h"
#include "Modules/Security/PersistenceAudit.h"
#include "Platform/CodeSigning.h"
#include "Services/StartupReaders/LinuxStartupSources.h"
#include "Services/StartupReaders/ProgramSignatureProbe.h"
#include "Support/Localization.h"
#include "TestSupport/TemporaryFolder.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <map>

using namespace duruzivoza;
using duruzivoza::test::TemporaryFolder;
namespace fs = std::filesystem;

namespace {

ProgramSignature signatureOf(const fs::path& path) {
    std::error_code error;
    return fs::exists(path, error) ? ProgramSignature::unreadable(CodeSigning::unimplementedStatus)
                                   : ProgramSignature::missing();
}

std::string entry(const std::string& exec) {
    return "[Desktop Entry]\nType=Application\nName=Thing\nExec=" + exec + "\n";
}

} // namespace

TEST(LinuxStartupPersistence, FlagsAUnitRunningFromATemporaryFolderAndAnEntryWhoseProgramIsGone) {
    TemporaryFolder folder;
    auto home = folder.folder("home");
    auto root = folder.folder("root");
    fs::permissions(folder.folder("tmp"), fs::perms(01777));
    auto dropped = folder.write("tmp/dropper", "#!/bin/sh\n");
    folder.write("home/.config/systemd/user/dropper.service", "[Service]\nExecStart=" + dropped.string() + "\n");
    fs::create_directories(home / ".config/systemd/user/default.target.wants");
    fs::create_symlink(home / ".config/systemd/user/dropper.service",
                       home / ".config/systemd/user/default.target.wants/dropper.service");
    folder.write("home/.config/autostart/gone.desktop", entry("/opt/removed/app --background"));
    auto fine = folder.write("root/usr/bin/fine", "#!/bin/sh\n");
    fs::permissions(root / "usr/bin", fs::perms(0755));
    folder.write("home/.config/autostart/fine.desktop", entry(fine.string()));

    LinuxStartupSources::Places places;
    places.home = home;
    places.configHome = home / ".config";
    places.dataHome = home / ".local/share";
    places.configDirs = {root / "etc/xdg"};
    places.systemRoot = root;
    LinuxStartupSources sources(places, &signatureOf,
                                [](const std::vector<std::string>&) { return std::map<std::string, std::string>{}; });
    ProtectedFolders gated(home);
    PersistenceAudit audit([&](const PersistenceAudit::Reporting& reporting) { return sources.scan(reporting).items; },
                           [&](const std::string& path) { return PersistenceAudit::writability(path, gated); });
    auto reportable = audit.scan().reportable();
    std::map<std::string, PersistenceRecord> byLabel;
    for (const auto& record : reportable) {
        byLabel.emplace(*record.item.job.label, record);
    }
    ASSERT_TRUE(byLabel.contains("dropper.service"));
    EXPECT_EQ(byLabel.at("dropper.service").writability, ProgramWritability::enclosingFolder);
    ASSERT_TRUE(byLabel.contains("gone.desktop"));
    EXPECT_EQ(byLabel.at("gone.desktop").item.signature, ProgramSignature::missing());
    // Without a signature service, a program nobody else can change is no finding.
    if (::geteuid() != 0) {
        EXPECT_FALSE(byLabel.contains("fine.desktop"));
    }
    // And the signature reads "unavailable", not "could not be read".
    EXPECT_FALSE(isUnvouched(ProgramSignature::unreadable(CodeSigning::unimplementedStatus)));
    EXPECT_EQ(label(ProgramSignature::unreadable(CodeSigning::unimplementedStatus)),
              L("startup.signature.unavailable"));
}
