#include "DeruzevApp/Interface/UninstallFixture.h"
#include "Interface/Applications/LeftoversDetail.h"
#include "Interface/Applications/NotesList.h"
#include "Interface/Design/Components.h"
#include "Interface/Design/SymbolGlyph.h"
#include "Interface/Frame/CleanupBar.h"
#include "Interface/Rows/ModuleStateLine.h"
#include "Store/Sessions/CleanupSession.h"
#include "Store/Sessions/ScanSession.h"
#include "Store/Sessions/SelectionSession.h"
#include "Support/Localization.h"

#include <gtest/gtest.h>

#include <QLabel>

using namespace deruzev;
using namespace deruzev::test;
using duruzivoza::L;
namespace UninstallGroup = duruzivoza::UninstallGroup;

namespace {

const std::string leftoversGroup(UninstallGroup::leftovers);
const std::string notesGroup(UninstallGroup::notes);

std::vector<std::string> plannedIDs(const CleanerStore& store) {
    std::vector<std::string> ids;
    for (const auto& item : store.cleanup().plannedItems()) {
        ids.push_back(item.id);
    }
    return ids;
}

bool labelShown(QWidget& root, const std::string& text) {
    for (auto* label : root.findChildren<QLabel*>()) {
        if (label->text() == QString::fromStdString(text) && label->isVisibleTo(&root)) {
            return true;
        }
    }
    return false;
}

bool isReviewing(const CleanerStore& store) {
    return std::holds_alternative<CleanupPhase::Review>(store.cleanup().cleanupPhase().value);
}

} // namespace

TEST(LeftoversDetail, CountsAndCleansOnlyTheLeftoversGroupWhileListingTheNotes) {
    GroupFixture fixture({uninstallerModule({
        uninstallItem("left.a", leftoversGroup),
        uninstallNote("note.a"),
        uninstallItem("left.b", leftoversGroup),
        uninstallItem("own.app", "uninstall.group.application", "/Applications/Foo.app"),
    })});
    fixture.store.selection().setSelectedItemIDsForTesting({"left.a", "own.app"});
    LeftoversDetail detail(
        fixture.store, {}, [] {}, Timers::live());
    ASSERT_NE(detail.groupsList(), nullptr);
    EXPECT_EQ(detail.groupsList()->actionableIDs(), (std::vector<std::string>{leftoversGroup}));
    EXPECT_EQ(detail.groupsList()->noteIDs(), (std::vector<std::string>{notesGroup}));
    // Only the leftovers are listed and counted: the application's own row is not.
    EXPECT_EQ(detail.bar()->countText(), QString::fromStdString(L("ui.selected_count", 1, 2)));
    EXPECT_TRUE(detail.bar()->button()->isEnabled());

    detail.bar()->button()->click();
    ASSERT_TRUE(isReviewing(fixture.store));
    EXPECT_EQ(plannedIDs(fixture.store), (std::vector<std::string>{"left.a", "left.b"}));
}

TEST(LeftoversDetail, TheBarFollowsTheModuleAndTheCleanupPhase) {
    struct Case {
        const char* name;
        std::optional<ModuleState> state; // none: no module in the store
        bool running;
        bool listShown;
        bool enabled;
    };
    const std::vector<Case> cases = {
        {"absent", std::nullopt, false, false, false},
        {"scanning", ModuleState::scanning(), false, true, false},
        {"unavailable", ModuleState::unavailable("no"), false, true, false},
        {"needs permission", ModuleState::needsPermission("Files"), false, true, false},
        {"ready", ModuleState::ready(), false, true, true},
        {"ready during a cleanup", ModuleState::ready(), true, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GroupFixture fixture({});
        if (c.state) {
            const bool ready = c.state->kind() == ModuleState::Kind::ready;
            fixture.store.scan().setModulesForTesting({uninstallerModule(
                ready ? std::vector{uninstallItem("left.a", leftoversGroup)} : std::vector<duruzivoza::CleanupItem>{},
                *c.state)});
            fixture.store.selection().setSelectedItemIDsForTesting({"left.a"});
        }
        if (c.running) {
            fixture.store.cleanup().setCleanupPhaseForTesting(CleanupPhase{CleanupPhase::Running{}});
        }
        LeftoversDetail detail(
            fixture.store, {}, [] {}, Timers::live());
        EXPECT_EQ(detail.groupsList() != nullptr, c.listShown);
        EXPECT_EQ(detail.bar()->button()->isEnabled(), c.enabled);
        // The headline and explanation show in every state.
        EXPECT_TRUE(labelShown(detail, L("uninstall.leftovers.title")));
        EXPECT_TRUE(labelShown(detail, L("uninstall.leftovers.detail")));
    }
}

TEST(LeftoversDetail, FollowsTheStoreAsTheModuleComesAndGoes) {
    GroupFixture fixture({});
    LeftoversDetail detail(
        fixture.store, {}, [] {}, Timers::live());
    EXPECT_EQ(detail.groupsList(), nullptr);
    EXPECT_FALSE(detail.bar()->button()->isEnabled());

    fixture.store.scan().setModulesForTesting({uninstallerModule({uninstallItem("left.a", leftoversGroup)})});
    fixture.store.selection().setSelectedItemIDsForTesting({"left.a"});
    ASSERT_NE(detail.groupsList(), nullptr);
    EXPECT_TRUE(detail.bar()->button()->isEnabled());
    EXPECT_EQ(detail.bar()->countText(), QString::fromStdString(L("ui.selected_count", 1, 1)));

    fixture.store.selection().setSelectedItemIDsForTesting({});
    EXPECT_EQ(detail.bar()->countText(), QString::fromStdString(L("ui.selected_count", 0, 1)));
    EXPECT_FALSE(detail.bar()->button()->isEnabled()); // nothing selected

    fixture.store.scan().setModulesForTesting({});
    EXPECT_EQ(detail.groupsList(), nullptr);
}

TEST(LeftoversDetail, WithoutLeftoversTheBarCountsNothingAndPlansNothing) {
    GroupFixture fixture({uninstallerModule({uninstallNote("note.a")})});
    LeftoversDetail detail(
        fixture.store, {}, [] {}, Timers::live());
    EXPECT_EQ(detail.bar()->countText(), QString::fromStdString(L("ui.selected_count", 0, 0)));
    EXPECT_TRUE(detail.items().empty());
    // Even pressed by other means, an empty list plans nothing.
    QMetaObject::invokeMethod(detail.bar()->button(), "click");
    EXPECT_TRUE(fixture.store.cleanup().cleanupPhase().isIdle());
}

TEST(NotesList, EmptyTakesNoSpaceAndRowsShowTitleAndAWarningCutToTwoLines) {
    NotesList empty({});
    EXPECT_EQ(empty.heightForWidth(400), 0);
    EXPECT_EQ(empty.sizeHint().height(), 0);
    EXPECT_TRUE(empty.accessibleName().isEmpty());

    std::string longWarning;
    for (int word = 0; word < 120; ++word) {
        longWarning += "warning ";
    }
    auto plain = uninstallNote("note.plain");
    plain.title = "Plain note";
    auto warned = uninstallNote("note.warned", {}, longWarning);
    warned.title = "Warned note";
    NotesList list({plain, warned});
    list.resize(300, list.heightForWidth(300));
    EXPECT_GT(list.heightForWidth(300), 0);
    EXPECT_EQ(list.accessibleName(), QString::fromStdString(L("uninstall.notes.title")));
    EXPECT_TRUE(list.accessibleDescription().contains("Plain note"));
    EXPECT_TRUE(list.accessibleDescription().contains("Warned note"));

    // A note without a warning: title only, no hover help.
    EXPECT_TRUE(list.warningLinesAt(0, 300).isEmpty());
    EXPECT_FALSE(list.rowHelp(0));
    // A long warning: two lines, the last cut, the whole text as the help.
    const auto lines = list.warningLinesAt(1, 300);
    EXPECT_EQ(lines.size(), NotesList::warningLines);
    EXPECT_EQ(list.rowHelp(1), plainToolTip(QString::fromStdString(longWarning)));
    EXPECT_GT(list.rowRect(1).height(), list.rowRect(0).height());
    EXPECT_GE(list.rowRect(1).top(), list.rowRect(0).bottom());
}

TEST(NotesList, OutsideTextShowsAsPlainTextWithControlsEscaped) {
    auto note = uninstallNote("note.x", {}, std::string("<b>bold</b>\u202Eevil"));
    note.title = "Foo\u202E.app";
    NotesList list({note});
    const auto description = list.accessibleDescription();
    EXPECT_FALSE(description.contains(QChar(0x202E)));
    EXPECT_TRUE(description.contains("<b>bold</b>"));
    // The help is escaped: the markup shows as the text it is.
    EXPECT_FALSE(list.rowHelp(0)->contains("<b>"));
}

// The engine isolates the paths a note names: the isolates read as such,
// never as escapes, while a control inside a path still shows as one.
TEST(NotesList, PathsTheNoteIsolatesShowWithoutEscapes) {
    auto note = uninstallNote("note.paths", {}, "Also belongs to \u2068/bin/a\u2069 \u00B7 \u2068~/b\u202Ec\u2069.");
    note.title = "\u2068~/.config/a\u2069";
    NotesList list({note});
    const QString open(QChar(0x2068));
    const QString close(QChar(0x2069));
    EXPECT_EQ(list.accessibleDescription(), open + "~/.config/a" + close + ": Also belongs to " + open + "/bin/a" +
                                                close + " \u00B7 " + open + "~/b\\u{202E}c" + close + ".");
    EXPECT_FALSE(list.warningLinesAt(0, 600).join(QString()).contains(QStringLiteral("\\u{2068}")));
}
