/*
 * Checks how a cleanup item becomes a finding for display: where it lies, which facts, meaning and
 * limitation it carries, and which doors it offers. SecurityFinding::of() gets the item, whether
 * the startup module can be opened, and the home folder, so the result does not hang on the
 * machine running the tests. The items start out almost empty, and a test adds just the fields it
 * is about.
 */
#include "Store/Security/SecurityFinding.h"

#include <gtest/gtest.h>

namespace deruzev {
namespace {

using duruzivoza::CleanupDetail;
using duruzivoza::CleanupItem;
using duruzivoza::Finding;
using duruzivoza::FindingStanding;
using duruzivoza::FindingSubject;
using duruzivoza::RemovalMethod;

const std::filesystem::path findingHome = "/home/u";

// U+2068 and U+2069 open and close a Unicode directional isolate, which keeps the path's writing
// direction apart from that of the text around it.
std::string isolated(const std::string& text) { return "\u2068" + text + "\u2069"; }

// Without a subject the item gets no finding at all, which is a different case from a finding
// whose subject is a note.
CleanupItem itemOf(std::optional<FindingSubject> subject, std::optional<std::filesystem::path> path) {
    CleanupItem item;
    item.id = "x";
    item.path = std::move(path);
    if (subject) {
        // Suspicious, so that it can be told from the stated standing an item without a finding
        // ends up with.
        item.finding = Finding{*subject, FindingStanding::suspicious};
    }
    return item;
}

TEST(SecurityFinding, LocationIsTheHomeRelativePathBetweenIsolates) {
    struct Case {
        std::string path;
        std::string shown;
    };
    // "/home/ux/y" begins with the same letters as "/home/u" but does not lie in it, so home has
    // to match as whole path parts. Home itself becomes a bare "~".
    for (const auto& c : std::vector<Case>{
             {"/home/u/Library/LaunchAgents/x.plist", "~/Library/LaunchAgents/x.plist"},
             {"/home/u", "~"},
             {"/home/ux/y", "/home/ux/y"},
             {"/Applications/X.app", "/Applications/X.app"},
         }) {
        const auto finding = SecurityFinding::of(itemOf(FindingSubject::application, c.path), false, findingHome);
        EXPECT_EQ(finding.location, isolated(c.shown)) << c.path;
    }
}

TEST(SecurityFinding, LocationDetailsLeaveTheFactsOnlyWhileALocationIsShown) {
    // What counts is the exact id, not the label: "location" and "found-in" tell the place, while
    // "Location" with a capital is an ordinary fact.
    const std::vector<CleanupDetail> details{
        {"signer", "Signed by", "Someone"},
        {"location", "Location", "/somewhere"},
        {"found-in", "Found in", "/home/u/.config/autostart"},
        {"Location", "Other", "kept: ids match exactly"},
        {"runs", "Runs", "/usr/bin/x"},
    };
    auto withPath = itemOf(FindingSubject::startupItem, "/home/u/x.desktop");
    withPath.details = details;
    // The path is shown as the location already, so entries 1 and 2 would repeat it. The others
    // keep their order.
    EXPECT_EQ(SecurityFinding::of(withPath, false, findingHome).facts,
              (std::vector<CleanupDetail>{details[0], details[3], details[4]}));

    auto withoutPath = itemOf(FindingSubject::startupItem, std::nullopt);
    withoutPath.details = details;
    const auto finding = SecurityFinding::of(withoutPath, false, findingHome);
    // With no path these details are the only word on where the item is, so they all stay.
    EXPECT_EQ(finding.facts, details);
    EXPECT_EQ(finding.location, std::nullopt);
}

TEST(SecurityFinding, SubjectStandingMeaningAndLimitationComeFromTheItem) {
    auto item = itemOf(FindingSubject::macosReading, "/etc/x");
    item.warning = "Means something";
    // The reason given for not being removable becomes the limitation, and the warning above
    // becomes the meaning.
    item.method = RemovalMethod::notRemovable("Part of the system");
    const auto finding = SecurityFinding::of(item, true, findingHome);
    EXPECT_EQ(finding.subject, FindingSubject::macosReading);
    EXPECT_EQ(finding.standing, FindingStanding::suspicious);
    EXPECT_EQ(finding.meaning, "Means something");
    EXPECT_EQ(finding.limitation, "Part of the system");

    // With no warning and a method that can remove the item, both texts are absent, not empty.
    item.warning.reset();
    item.method = RemovalMethod::trash();
    const auto plain = SecurityFinding::of(item, true, findingHome);
    EXPECT_EQ(plain.meaning, std::nullopt);
    EXPECT_EQ(plain.limitation, std::nullopt);

    // Without a finding: a stated note, without doors whatever its path.
    const auto note = SecurityFinding::of(itemOf(std::nullopt, "/home/u/x"), true, findingHome);
    // This item has a path, and the startup module may be opened; the missing finding alone keeps
    // the doors away.
    EXPECT_EQ(note.subject, FindingSubject::note);
    EXPECT_EQ(note.standing, FindingStanding::stated);
    EXPECT_TRUE(note.doors.empty());
}

TEST(SecurityFinding, DoorsFollowTheSubjectThePathAndTheStartupModule) {
    const std::filesystem::path path = "/home/u/.config/autostart/x.desktop";
    // The door holds its path, so the comparisons below also check that it leads to the item and
    // not just that a door of this kind exists.
    const auto finder = SecurityDoor::showInFinder(path);
    const auto startup = SecurityDoor::startupModule();
    const auto settings = SecurityDoor::privacySettings();
    struct Case {
        std::optional<FindingSubject> subject;
        bool hasPath;
        bool canOpenStartupModule;
        std::vector<SecurityDoor> doors;
    };
    // The settings door depends on the subject alone. The finder door needs a path and an
    // application or startup item; the startup door needs a startup item and the flag, but no
    // path. With both, finder comes first. A reading and a note get none, whatever else is true.
    for (const auto& c : std::vector<Case>{
             {FindingSubject::macosSetting, true, true, {settings}},
             {FindingSubject::macosSetting, false, false, {settings}},
             {FindingSubject::application, true, true, {finder}},
             {FindingSubject::application, false, true, {}},
             {FindingSubject::startupItem, true, true, {finder, startup}},
             {FindingSubject::startupItem, true, false, {finder}},
             {FindingSubject::startupItem, false, true, {startup}},
             {FindingSubject::startupItem, false, false, {}},
             {FindingSubject::macosReading, true, true, {}},
             {FindingSubject::note, true, true, {}},
             {std::nullopt, true, true, {}},
         }) {
        const auto item = itemOf(c.subject, c.hasPath ? std::optional(path) : std::nullopt);
        EXPECT_EQ(SecurityFinding::of(item, c.canOpenStartupModule, findingHome).doors, c.doors)
            << (c.subject ? duruzivoza::rawValue(*c.subject) : "none") << " path " << c.hasPath << " startup "
            << c.canOpenStartupModule;
    }
    // The id names the kind of door only; the path is not part of it.
    EXPECT_EQ(finder.id(), "finder");
    EXPECT_EQ(startup.id(), "startup");
    EXPECT_EQ(settings.id(), "settings");
}

} // namespace
} // namespace deruzev
