#include "Modules/Security/ApplicationSignature.h"
#include "TestSupport/FakeCodeSigning.h"
#include "TestSupport/TemporaryFolder.h"

#include <gtest/gtest.h>

using namespace duruzivoza;

namespace {

// Member order matters: home is created inside folder, so folder must be declared first.
struct Fixture {
    test::TemporaryFolder folder;
    std::filesystem::path home = folder.folder("home");
    std::shared_ptr<test::FakeCodeSigning> signing = std::make_shared<test::FakeCodeSigning>();

    // The folder has to exist on disk, because the probe reports a path that is not there as
    // missing. Answers are stored under the exact path returned, so callers should pass that value
    // on unchanged.
    std::filesystem::path bundle(const std::string& name, test::FakeCodeSigning::Entry entry) {
        auto path = folder.folder("Applications/" + name);
        signing->table[path] = std::move(entry);
        return path;
    }
    // Each call makes a new probe, but all share one signing object, so entries added later are
    // visible to them too.
    ApplicationSignatureProbe probe() const { return ApplicationSignatureProbe(home, signing); }
};

// A validity of 0 means the signature checks out. The notarisation argument is the status for the
// "notarized" requirement; without a value, no status is entered for it.
test::FakeCodeSigning::Entry developer(std::optional<std::string> team, std::optional<std::int32_t> notarisation) {
    test::FakeCodeSigning::Entry entry;
    entry.validity = 0;
    entry.leafSubject = "Developer ID Application: Example";
    entry.team = std::move(team);
    if (notarisation) {
        entry.requirementStatus["notarized"] = *notarisation;
    }
    return entry;
}

} // namespace

TEST(ApplicationSignatureProbe, NotarisationCases) {
    Fixture fixture;
    struct Case {
        const char* name;
        test::FakeCodeSigning::Entry entry;
        bool fromAppStore;
        ProgramSignature::Kind signature;
        std::optional<std::string> team;
        Notarisation notarisation;
    };
    // The entry would pass the notarisation test with status 0, yet the expected result is
    // notApplicable, so recognising Apple's own code must take precedence.
    auto apple = developer("APPLE", 0);
    apple.satisfies.insert("anchor apple");
    auto adHoc = developer(std::nullopt, -67050);
    // No certificate subject and no team is what makes this entry ad hoc rather than identified.
    adHoc.leafSubject.reset();
    test::FakeCodeSigning::Entry unsignedEntry;
    auto emptyTeam = developer("", 0);
    // Status 0 gives notarised, -67050 absent, -66992 revoked, and -67054 unconfirmed with the
    // number kept. The App Store row uses the same entry as "never notarised" and differs only in
    // the flag, which turns absent into notApplicable but leaves the team. An empty team string is
    // reported as no team.
    const Case cases[] = {
        {"notarised", developer("TEAM1", 0), false, ProgramSignature::Kind::identified, "TEAM1",
         Notarisation::notarised()},
        {"never notarised", developer("TEAM1", -67050), false, ProgramSignature::Kind::identified, "TEAM1",
         Notarisation::absent()},
        {"revoked", developer("TEAM1", -66992), false, ProgramSignature::Kind::identified, "TEAM1",
         Notarisation::revoked()},
        {"edited resource", developer("TEAM1", -67054), false, ProgramSignature::Kind::identified, "TEAM1",
         Notarisation::unconfirmed(-67054)},
        {"App Store keeps its team", developer("TEAM1", -67050), true, ProgramSignature::Kind::identified, "TEAM1",
         Notarisation::notApplicable()},
        {"Apple", apple, false, ProgramSignature::Kind::apple, "APPLE", Notarisation::notApplicable()},
        {"ad hoc is tested", adHoc, false, ProgramSignature::Kind::adHoc, std::nullopt, Notarisation::absent()},
        {"unsigned", unsignedEntry, false, ProgramSignature::Kind::unsigned_, std::nullopt,
         Notarisation::notApplicable()},
        {"empty team", emptyTeam, false, ProgramSignature::Kind::identified, std::nullopt, Notarisation::notarised()},
    };
    int index = 0;
    for (const auto& testCase : cases) {
        // The fixture is shared by all cases, so the counter gives each bundle its own path and
        // its own table entry.
        auto path = fixture.bundle("Case" + std::to_string(index++) + ".app", testCase.entry);
        auto result = fixture.probe().read(path, testCase.fromAppStore);
        EXPECT_EQ(result.signature.kind(), testCase.signature) << testCase.name;
        EXPECT_EQ(result.teamIdentifier, testCase.team) << testCase.name;
        EXPECT_EQ(result.notarisation, testCase.notarisation) << testCase.name;
    }
}

TEST(ApplicationSignatureProbe, NoStaticCodeGivesNotApplicable) {
    Fixture fixture;
    test::FakeCodeSigning::Entry failing = developer("TEAM1", 0);
    // The entry still holds a team and a passing notarisation status, so the empty results below
    // show that neither is used once creating the code object fails.
    failing.creationStatus = -67068;
    // The program signature already fails to make the code; no team is read.
    auto result = fixture.probe().read(fixture.bundle("Broken.app", failing), false);
    EXPECT_EQ(result.signature.kind(), ProgramSignature::Kind::unreadable);
    EXPECT_EQ(result.teamIdentifier, std::nullopt);
    EXPECT_EQ(result.notarisation, Notarisation::notApplicable());
}

// Counts every question put to the seam.
class CountingSigning final : public CodeSigning {
public:
    // Mutable because the interface's methods are const and still have to count.
    mutable int questions = 0;
    Creation makeStaticCode(const std::filesystem::path& path) const override {
        ++questions;
        return {0, StaticCode{path}};
    }
    // The comma operator counts the question, then returns success. A probe that did ask would
    // thus get a plausible signed result, and the checks below would fail.
    std::int32_t checkBasicValidity(const StaticCode&) const override { return ++questions, 0; }
    std::int32_t checkRequirement(const StaticCode&, std::string_view) const override { return ++questions, 0; }
    std::optional<std::string> leafCertificateSubject(const StaticCode&) const override { return ++questions, "X"; }
    std::optional<std::string> teamIdentifier(const StaticCode&) const override { return ++questions, "T"; }
    std::vector<std::string> applicationGroups(const StaticCode&) const override {
        ++questions;
        return {};
    }
};

TEST(ApplicationSignatureProbe, GatedAndMissingAskTheSeamNothing) {
    test::TemporaryFolder folder;
    auto home = folder.folder("home");
    // This bundle exists, so its gated result comes from its place under the home's Downloads
    // folder and not from a missing path.
    auto gatedBundle = folder.folder("home/Downloads/Tool.app");
    auto signing = std::make_shared<CountingSigning>();
    ApplicationSignatureProbe probe(home, signing);

    auto gated = probe.read(gatedBundle, false);
    EXPECT_EQ(gated.signature, ProgramSignature::gated());
    auto missing = probe.read(folder / "Applications/Gone.app", false);
    EXPECT_EQ(missing.signature, ProgramSignature::missing());
    for (const auto& result : {gated, missing}) {
        EXPECT_EQ(result.teamIdentifier, std::nullopt);
        EXPECT_EQ(result.notarisation, Notarisation::notApplicable());
    }
    // The total covers both reads, so a single question from either one fails the test.
    EXPECT_EQ(signing->questions, 0);
}

TEST(ApplicationSignature, SealStatusAndLabels) {
    ApplicationSignature signature;
    // Only these four statuses are passed on as a seal status. Others, such as -67052 below, give
    // no value even though the notarisation is unconfirmed too.
    for (std::int32_t status : {-67054, -67055, -67056, -67057}) {
        signature.notarisation = Notarisation::unconfirmed(status);
        EXPECT_EQ(signature.sealStatus(), status);
    }
    signature.notarisation = Notarisation::unconfirmed(-67052);
    EXPECT_EQ(signature.sealStatus(), std::nullopt);
    // Searches for the number only, so the wording around it can change without breaking the test.
    EXPECT_NE(signature.notarisation.label().find("-67052"), std::string::npos);
    signature.notarisation = Notarisation::absent();
    EXPECT_EQ(signature.sealStatus(), std::nullopt);
    EXPECT_EQ(Notarisation::notarised().label(), "Notarised");
}
