#include "Modules/Startup/StartupFixtures.h"
#include "Services/StartupReaders/ProgramSignatureProbe.h"
#include "TestSupport/FakeCodeSigning.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace duruzivoza;
using namespace duruzivoza::test;

namespace {

struct Probe {
    TemporaryFolder home;
    std::shared_ptr<FakeCodeSigning> signing = std::make_shared<FakeCodeSigning>();
    ProgramSignatureProbe probe{home.path(), signing};
};

} // namespace

TEST(ProgramSignatureProbeTests, GatedAndMissingComeFirst) {
    Probe p;
    auto inDocuments = p.home / "Documents/tool";
    p.signing->table[inDocuments] = {.validity = 0};
    EXPECT_EQ(p.probe.signature(inDocuments), ProgramSignature::gated()); // does not exist, still gated
    // The other platform's media caches are no gated place here.
    EXPECT_EQ(p.probe.signature(p.home / "Library/Caches/com.apple.Music/x"), ProgramSignature::missing());
    EXPECT_EQ(p.probe.signature(p.home / "bin/absent"), ProgramSignature::missing());
}

TEST(ProgramSignatureProbeTests, SignatureCases) {
    Probe p;
    auto file = [&](const std::string& name, const std::string& contents) {
        return p.home.write("bin/" + name, contents);
    };
    auto script = file("script", "#!/bin/sh\necho\n");
    auto blankScript = file("blank", " #!/bin/sh\n");
    auto empty = file("empty", "");
    auto oneByte = file("one", "#");
    auto broken = file("broken", "x");
    auto unreadable = file("unreadable", "x");
    auto noObject = file("noobject", "x");
    auto apple = file("apple", "x");
    auto adHoc = file("adhoc", "x");
    auto identified = file("identified", "x");
    auto folder = p.home.folder("Bundle.app");
    p.signing->table[broken] = {.validity = -67061};
    p.signing->table[unreadable] = {.creationStatus = -67068};
    p.signing->table[noObject] = {.givesNoCode = true};
    p.signing->table[apple] = {.validity = 0, .satisfies = {"anchor apple"}, .leafSubject = "Software Signing"};
    p.signing->table[adHoc] = {.validity = 0};
    p.signing->table[identified] = {.validity = 0, .leafSubject = "Developer ID Application: Example (TEAM1)"};
    p.signing->table[folder] = {.validity = 0, .leafSubject = "Bundle signer"};

    struct Case {
        std::filesystem::path path;
        ProgramSignature expected;
    };
    const Case cases[] = {
        {script, ProgramSignature::script()},
        {blankScript, ProgramSignature::unsigned_()},
        {empty, ProgramSignature::unsigned_()},
        {oneByte, ProgramSignature::unsigned_()},
        {broken, ProgramSignature::broken(-67061)},
        {unreadable, ProgramSignature::unreadable(-67068)},
        {noObject, ProgramSignature::unreadable(0)},
        {apple, ProgramSignature::apple()},
        {adHoc, ProgramSignature::adHoc()},
        {identified, ProgramSignature::identified("Developer ID Application: Example (TEAM1)")},
        {folder, ProgramSignature::identified("Bundle signer")},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(p.probe.signature(c.path), c.expected) << c.path;
    }
    EXPECT_EQ(label(ProgramSignature::broken(-67061)), "Signature does not check out");
    EXPECT_EQ(label(ProgramSignature::identified("Example")), "Example");
}

TEST(ProgramSignatureProbeTests, LiveHereAnExistingProgramIsUnreadable) {
    TemporaryFolder home;
    ProgramSignatureProbe live(home.path(), CodeSigning::live());
    auto tool = home.write("bin/tool", "x");
    EXPECT_EQ(live.signature(tool), ProgramSignature::unreadable(CodeSigning::unimplementedStatus));
    EXPECT_EQ(live.signature(home / "bin/absent"), ProgramSignature::missing());
    EXPECT_EQ(live.signature(home / "Desktop/tool"), ProgramSignature::gated());
}

TEST(ProgramSignatureProbeTests, AFifoIsNoScriptAndDoesNotBlock) {
    TemporaryFolder folder;
    auto fifo = folder / "pipe";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_FALSE(ProgramSignatureProbe::isScript(fifo));
    EXPECT_FALSE(ProgramSignatureProbe::isScript(folder / "absent"));
}

TEST(ProgramSignatureProbeTests, SubjectSkipsInterpreters) {
    TemporaryFolder folder;
    auto script = folder.write("run.sh", "#!/bin/sh\n").string();
    using V = std::vector<std::string>;
    EXPECT_EQ(ProgramSignatureProbe::subject(V{}), std::nullopt);
    EXPECT_EQ(ProgramSignatureProbe::subject(V{"/usr/bin/env", "python3", script}), script);
    EXPECT_EQ(ProgramSignatureProbe::subject(V{"/usr/bin/env", "python3"}), "/usr/bin/env");
    EXPECT_EQ(ProgramSignatureProbe::subject(V{"/bin/sh", "-c", script}), script);
    EXPECT_EQ(ProgramSignatureProbe::subject(V{"/bin/sh", "-c", (folder / "gone.sh").string()}), "/bin/sh");
    EXPECT_EQ(ProgramSignatureProbe::subject(V{"tool"}), "tool");
    // The 13 usual paths, dash, and every one's twin of a merged /usr.
    for (const char* path :
         {"/bin/sh", "/bin/bash", "/bin/zsh", "/bin/ksh", "/bin/csh", "/bin/tcsh", "/usr/bin/env", "/usr/bin/python3",
          "/usr/bin/perl", "/usr/bin/ruby", "/usr/bin/osascript", "/usr/bin/swift", "/usr/bin/php", "/usr/bin/bash",
          "/usr/bin/sh", "/bin/env", "/bin/python3", "/usr/bin/dash", "/bin/dash"}) {
        EXPECT_TRUE(ProgramSignatureProbe::interpreters().contains(path)) << path;
    }
    EXPECT_EQ(ProgramSignatureProbe::interpreters().size(), 26u);
}
