#include "Model/Finding.h"

#include <gtest/gtest.h>

using namespace duruzivoza;

TEST(FindingStanding, ApplicationVerdict) {
    struct Case {
        ApplicationFinding finding;
        ProgramSignature signature;
        FindingStanding expected;
    };
    const auto identified = ProgramSignature::identified("Developer ID Application: Example");
    const Case cases[] = {
        // A gated signature outranks every application finding.
        {ApplicationFinding::notarisationRevoked(), ProgramSignature::gated(), FindingStanding::notChecked},
        {ApplicationFinding::none(), ProgramSignature::gated(), FindingStanding::notChecked},
        {ApplicationFinding::signatureBroken(-67061), ProgramSignature::gated(), FindingStanding::notChecked},
        {ApplicationFinding::anonymous(), identified, FindingStanding::unvouched},
        {ApplicationFinding::signatureBroken(-67061), identified, FindingStanding::unvouched},
        {ApplicationFinding::contentsAltered(7), ProgramSignature::apple(), FindingStanding::unvouched},
        {ApplicationFinding::contentsMissing(0), identified, FindingStanding::unvouched},
        {ApplicationFinding::unsigned_(), ProgramSignature::unsigned_(), FindingStanding::unvouched},
        {ApplicationFinding::unreadable(), ProgramSignature::unreadable(-1), FindingStanding::unvouched},
        {ApplicationFinding::notarisationRevoked(), identified, FindingStanding::withdrawn},
        {ApplicationFinding::notarisationAbsent(), identified, FindingStanding::signed_},
        // Only the gated signature is read; other signature readings leave the
        // application finding in charge.
        {ApplicationFinding::none(), ProgramSignature::broken(-1), FindingStanding::signed_},
    };
    for (const auto& testCase : cases) {
        EXPECT_EQ(standingOf(testCase.finding, testCase.signature), testCase.expected) << rawValue(testCase.expected);
    }
}

TEST(FindingStanding, StartupProgramVerdict) {
    using T = BehaviourTrait;
    struct Case {
        const char* name;
        std::vector<BehaviourTrait> traits;
        ProgramSignature signature;
        FindingStanding expected;
    };
    const Case cases[] = {
        {"two traits scoring 6 are not suspicious",
         {T::unsigned_, T::obfuscatedArguments},
         ProgramSignature::apple(),
         FindingStanding::signed_},
        {"three traits scoring 5 are not suspicious",
         {T::writableLocation, T::networkDestination, T::script},
         ProgramSignature::identified("Example"),
         FindingStanding::signed_},
        {"three traits scoring 6 are suspicious",
         {T::writableLocation, T::networkDestination, T::hiddenDirectory},
         ProgramSignature::apple(),
         FindingStanding::suspicious},
        {"suspicion outranks a gated signature",
         {T::writableLocation, T::networkDestination, T::hiddenDirectory},
         ProgramSignature::gated(),
         FindingStanding::suspicious},
        {"no traits, gated", {}, ProgramSignature::gated(), FindingStanding::notChecked},
        {"no traits, ad hoc", {}, ProgramSignature::adHoc(), FindingStanding::unvouched},
        {"no traits, broken", {}, ProgramSignature::broken(-67062), FindingStanding::unvouched},
        {"no traits, unreadable", {}, ProgramSignature::unreadable(-1), FindingStanding::unvouched},
        {"no traits, script", {}, ProgramSignature::script(), FindingStanding::unvouched},
        {"no traits, missing", {}, ProgramSignature::missing(), FindingStanding::unvouched},
        {"no traits, unsigned", {}, ProgramSignature::unsigned_(), FindingStanding::unvouched},
    };
    for (const auto& testCase : cases) {
        EXPECT_EQ(standingOf(testCase.signature, BehaviourAssessment{testCase.traits}), testCase.expected)
            << testCase.name;
    }
}

TEST(BehaviourAssessment, ScoreAndSuspicion) {
    using T = BehaviourTrait;
    BehaviourAssessment none;
    EXPECT_EQ(none.score(), 0);
    EXPECT_FALSE(none.isSuspicious());

    BehaviourAssessment all{{T::unsigned_, T::writableLocation, T::script, T::obfuscatedArguments,
                             T::networkDestination, T::recentlyAppeared, T::noMatchingApplication, T::hiddenDirectory}};
    EXPECT_EQ(all.score(), 15);
    EXPECT_TRUE(all.isSuspicious());

    // Repeats count once: three light traits, not enough weight.
    BehaviourAssessment light{{T::script, T::recentlyAppeared, T::noMatchingApplication, T::script, T::script}};
    EXPECT_EQ(light.traits(), (std::vector<T>{T::script, T::recentlyAppeared, T::noMatchingApplication}));
    EXPECT_EQ(light.score(), 3);
    EXPECT_FALSE(light.isSuspicious());
}

TEST(Finding, EqualityComparesBothFields) {
    Finding a{FindingSubject::application, FindingStanding::signed_};
    EXPECT_EQ(a, (Finding{FindingSubject::application, FindingStanding::signed_}));
    EXPECT_NE(a, (Finding{FindingSubject::startupItem, FindingStanding::signed_}));
    EXPECT_NE(a, (Finding{FindingSubject::application, FindingStanding::unvouched}));
}
