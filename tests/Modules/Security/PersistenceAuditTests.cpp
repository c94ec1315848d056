#include "Modules/Security/PersistenceAudit.h"
#include "TestSupport/AsNobody.h"
#include "TestSupport/TemporaryFolder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace duruzivoza;

namespace {

StartupItem item(std::optional<std::string> label, std::vector<std::string> command,
                 std::optional<std::string> signedPath, ProgramSignature signature = ProgramSignature::apple(),
                 StartupScope domain = StartupScope::user) {
    StartupItem result;
    result.job.label = std::move(label);
    result.job.command = std::move(command);
    result.job.domain = domain;
    result.signedPath = std::move(signedPath);
    result.signature = std::move(signature);
    return result;
}

} // namespace

TEST(PersistenceAudit, KeepsJobsWithLabelAndCommandAndAsksWritabilityOnlyForAPath) {
    std::vector<std::string> asked;
    bool reportingPassedOn = false;
    PersistenceAudit audit(
        [&](const PersistenceAudit::Reporting& reporting) {
            reportingPassedOn = static_cast<bool>(reporting);
            return std::vector<StartupItem>{
                item(std::nullopt, {"/bin/a"}, "/bin/a"),
                item("com.example.empty", {}, std::nullopt),
                item("com.example.one", {"/opt/one"}, "/opt/one", ProgramSignature::identified("Dev")),
                item("com.example.none", {"tool"}, std::nullopt, ProgramSignature::unsigned_()),
                item("com.example.two", {"/opt/two"}, "/opt/two", ProgramSignature::identified("Dev")),
            };
        },
        [&](const std::string& path) {
            asked.push_back(path);
            return path == "/opt/two" ? ProgramWritability::enclosingFolder : ProgramWritability::no;
        });
    auto result = audit.scan([](const std::filesystem::path&) {});
    EXPECT_TRUE(reportingPassedOn);
    ASSERT_EQ(result.records.size(), 3u);
    EXPECT_EQ(asked, (std::vector<std::string>{"/opt/one", "/opt/two"}));
    EXPECT_EQ(result.records[1].writability, ProgramWritability::notChecked);
    EXPECT_FALSE(result.records[0].isReportable());
    EXPECT_TRUE(result.records[1].isReportable()); // unvouched, no path
    EXPECT_TRUE(result.records[2].isReportable()); // writable folder
    auto reportable = result.reportable();
    ASSERT_EQ(reportable.size(), 2u);
    EXPECT_EQ(reportable[0].item.job.label, "com.example.none");
    EXPECT_EQ(reportable[1].item.job.label, "com.example.two");
}

TEST(PersistenceAudit, OnlyMachineJobsRunAsRoot) {
    for (auto writability : {ProgramWritability::programFile, ProgramWritability::enclosingFolder,
                             ProgramWritability::no, ProgramWritability::notChecked}) {
        PersistenceRecord gui{item("a", {"/a"}, "/a"), "/a", writability};
        EXPECT_FALSE(gui.runsAsRootFromAWritablePlace());
        PersistenceRecord root{item("a", {"/a"}, "/a", ProgramSignature::apple(), StartupScope::system), "/a",
                               writability};
        EXPECT_EQ(root.runsAsRootFromAWritablePlace(), isWritable(writability)) << rawValue(writability);
        EXPECT_NE(label(writability), "");
    }
}

TEST(PersistenceAudit, WritabilityForTheUserThisProcessRunsAs) {
    test::TemporaryFolder folder;
    const auto home = folder.folder("home");
    ::chmod(folder.path().c_str(), 0755);
    auto rootFolder = folder.folder("rootowned");
    auto rootProgram = folder.write("rootowned/tool", "#!/bin/sh\n");
    auto userFolder = folder.folder("userowned");
    auto rootInUserFolder = folder.write("userowned/tool", "#!/bin/sh\n");
    auto userProgram = folder.write("rootowned/mine", "#!/bin/sh\n");
    auto documents = folder.write("home/Documents/tool", "#!/bin/sh\n");
    ::chmod(rootFolder.c_str(), 0755);
    ::chmod(rootProgram.c_str(), 0755);
    ::chmod(rootInUserFolder.c_str(), 0755);
    ::chmod(documents.c_str(), 0777);
    ::chown(userFolder.c_str(), 65534, 65534);
    ::chown(userProgram.c_str(), 65534, 65534);
    ::chmod(userProgram.c_str(), 0755);

    auto answers = test::runAsNobody([&] {
        ProtectedFolders gated(home);
        std::string text;
        for (const auto& path : {rootProgram, rootInUserFolder, userProgram, documents, folder / "absent"}) {
            text += std::string(rawValue(PersistenceAudit::writability(path.string(), gated))) + " ";
        }
        return text;
    });
    if (!answers) {
        GTEST_SKIP() << "could not drop to uid 65534";
    }
    EXPECT_EQ(*answers, "no enclosingFolder programFile notChecked notChecked ");
}
