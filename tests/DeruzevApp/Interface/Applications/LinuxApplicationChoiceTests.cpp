// Choosing and dropping an installed application of this system, its facts,
// and this program's own entry: a generated home and system root with a
// user-local application, an AppImage, a package, a Flatpak and a snap, read
// by the real index.
#include "DeruzevApp/Interface/FakeTimers.h"
#include "DeruzevApp/Interface/UninstallFixture.h"
#include "DeruzevApp/Interface/WidgetText.h"
#include "DeruzevApp/Support/EventLoop.h"
#include "Interface/Applications/ApplicationDetail.h"
#include "Interface/Applications/ApplicationPicker.h"
#include "Interface/Applications/UninstallDropTarget.h"
#include "Interface/Applications/UninstallerPane.h"
#include "Modules/Uninstaller/LinuxApplicationFixture.h"
#include "Store/Applications/ApplicationPickerModel.h"
#include "Store/Applications/InstalledApplicationIndex.h"
#include "Store/Sessions/ScanSession.h"
#include "Store/Sessions/SelectionSession.h"
#include "Store/Settings/Preferences.h"
#include "Support/Localization.h"

#include <gtest/gtest.h>

#include <QFileDialog>

using namespace deruzev;
using namespace deruzev::test;
using duruzivoza::L;
using duruzivoza::LinuxApplication;
using duruzivoza::LinuxApplicationKind;
using duruzivoza::test::LinuxApplicationTree;
namespace fs = std::filesystem;

namespace {

// A machine with one application of each kind, and this program's own entry.
struct LinuxMachine : LinuxApplicationTree {
    fs::path zedEntry = entry("~/.local/share/applications/dev.zed.Zed.desktop",
                              "Name=Zed\nExec=" + program("~/.local/opt/Zed/bin/zed").string() + " %U");
    fs::path image = program("~/Applications/Tool.AppImage");
    fs::path toolEntry = entry("~/.local/share/applications/appimagekit-tool.desktop",
                               "Name=Tool\nExec=" + image.string() + "\nX-AppImage-Version=2.1");
    fs::path editorEntry =
        entry("/usr/share/applications/org.gnome.TextEditor.desktop", "Name=Text Editor\nExec=gnome-text-editor");
    fs::path paintEntry = entry("~/.local/share/flatpak/exports/share/applications/org.maker.Paint.desktop",
                                "Name=Paint\nExec=/usr/bin/flatpak run org.maker.Paint\nX-Flatpak=org.maker.Paint");
    fs::path codeEntry = entry("/var/lib/snapd/desktop/applications/code_code.desktop",
                               "Name=Code\nExec=/snap/bin/code\nX-SnapInstanceName=code");
    fs::path ownProgram = program("/usr/bin/Deruzev");
    fs::path ownEntry = entry("/usr/share/applications/com.zelbrantovik.deruzev.desktop", "Name=Deruzev\nExec=Deruzev");
    fs::path copyOfOwn = entry("~/Desktop/deruzev-copy.desktop", "Name=Deruzev\nExec=" + ownProgram.string());

    LinuxMachine() {
        program("/usr/bin/gnome-text-editor");
        package("gnome-text-editor", "46.1", {"/usr/bin/gnome-text-editor"});
    }

    InstalledApplicationIndex::OwnApplication own() const { return {"com.zelbrantovik.deruzev", ownProgram}; }
};

struct ChoiceFixture : UninstallFixture {
    LinuxMachine machine;
    Preferences preferences{defaults};
    InstalledApplicationIndex index{
        InstalledApplicationIndex::linuxDirectories(machine.locations()),
        InstalledApplicationIndex::Parts::linuxApplications(machine.locations(), machine.own())};
    FakeTimers timers;
    std::optional<QUrl> dialogAnswer;
    std::vector<std::string> dialogStarts;

    UninstallerPane::Parts parts() {
        UninstallerPane::Parts made{.timers = timers};
        made.store = &store;
        made.windowState = &windowState;
        made.preferences = &preferences;
        made.index = &index;
        made.defaults = &defaults;
        made.ownPID = 1;
        made.homeDirectory = machine.home();
        made.reveal = std::make_shared<RecordingReveal>();
        made.ownApplication = machine.own();
        made.runningProcesses = [] { return std::vector<duruzivoza::RunningProcess>{}; };
        made.openDialog = [this](QFileDialog& dialog) {
            dialogStarts.push_back(dialog.directory().absolutePath().toStdString());
            return dialogAnswer;
        };
        return made;
    }

    void settleAll(UninstallerPane& pane) {
        for (int round = 0; round < 4; ++round) {
            settle();
            ASSERT_TRUE(runUntil([&] {
                return !pane.choice().hasPendingReaction() && !pane.poll().isReading() && !index.isReading() &&
                       store.scan().remeasuringModuleIDs().empty() && store.scan().measuringModuleIDs().empty();
            }));
        }
    }
};

QUrl fileURL(const fs::path& path) { return QUrl::fromLocalFile(qtText(path.string())); }

} // namespace

TEST(LinuxApplicationChoice, TheDialogTakesADesktopEntryAnAppImageOrAFolderAndSaysWhyNotOtherwise) {
    ChoiceFixture f;
    f.machine.write("~/notes.txt", "notes");
    const auto stray = f.machine.program("~/Downloads/Stray.AppImage");
    f.machine.folder().folder("home/user/Applications/Unlisted");
    f.machine.folder().folder("home/user/Documents");
    UninstallerPane pane(f.parts());
    pane.resize(900, 600);
    pane.show();
    f.settleAll(pane);

    // It opens where the user's own desktop entries are, takes one file and
    // leaves the platform's own dialog aside.
    auto dialog = pane.makeOpenDialog();
    EXPECT_EQ(dialog->directory().absolutePath().toStdString(), f.machine.path("~/.local/share/applications").string());
    EXPECT_EQ(dialog->fileMode(), QFileDialog::ExistingFile);
    EXPECT_EQ(dialog->windowTitle(), qtText(L("uninstall.target.choose.prompt")));

    struct Case {
        fs::path chosen;
        std::optional<fs::path> target; // the application's desktop entry
        std::string refusal;
    };
    const std::vector<Case> cases{
        // Each of the three, as its listed row would be chosen.
        {f.machine.zedEntry, f.machine.zedEntry, {}},
        {f.machine.image, f.machine.toolEntry, {}},
        {f.machine.path("~/.local/opt/Zed"), f.machine.zedEntry, {}},
        {f.machine.paintEntry, f.machine.paintEntry, {}},
        // A copy of an entry elsewhere stands for the application it starts.
        {f.machine.write("~/Desktop/tool-launcher.desktop",
                         "[Desktop Entry]\nType=Application\nName=T\nExec=" + f.machine.image.string() + "\n"),
         f.machine.toolEntry,
         {}},
        // A wrong file, and things that are not installed applications.
        {f.machine.path("~/notes.txt"), std::nullopt, L("uninstall.target.refused")},
        {f.machine.path("~/Documents"), std::nullopt, L("uninstall.target.refused")},
        // An AppImage no desktop entry names is an application all the same.
        {stray, stray, ""},
        {f.machine.path("~/Applications/Unlisted"), std::nullopt,
         L("uninstall.target.refused.not_installed", std::string("Unlisted"))},
        // This program itself, by its entry or by a copy that starts it.
        {f.machine.ownEntry, std::nullopt, L("uninstall.target.refused.itself")},
        {f.machine.copyOfOwn, std::nullopt, L("uninstall.target.refused.itself")},
    };
    for (const auto& c : cases) {
        pane.choice().setSelection(std::nullopt);
        f.settleAll(pane);
        f.dialogAnswer = fileURL(c.chosen);
        pane.chooseElsewhere();
        f.settleAll(pane);
        if (c.target) {
            EXPECT_EQ(pane.choice().selection(), UninstallerRow::application(c.target->string())) << c.chosen;
            EXPECT_EQ(f.preferences.uninstallTargets(), std::vector<fs::path>{*c.target}) << c.chosen;
            EXPECT_FALSE(pane.dropTarget()->refusedDrop()) << c.chosen;
        } else {
            EXPECT_FALSE(pane.choice().selection().has_value()) << c.chosen;
            EXPECT_TRUE(pane.dropTarget()->refusedDrop()) << c.chosen;
            EXPECT_EQ(pane.dropTarget()->banner()->accessibleName().toStdString(), c.refusal) << c.chosen;
        }
    }
    // What is remembered of a chosen application names it once it is gone.
    pane.choice().setSelection(UninstallerRow::application(f.machine.toolEntry.string()));
    f.settleAll(pane);
    const auto remembered = f.preferences.rememberedIdentifiers(f.machine.toolEntry);
    EXPECT_EQ(LinuxApplication::fromRemembered(f.machine.toolEntry, remembered).location, f.machine.image);
}

TEST(LinuxApplicationChoice, DroppingEachKindMakesItTheTargetAndAnythingElseIsRefused) {
    ChoiceFixture f;
    f.machine.write("~/notes.txt", "notes");
    UninstallerPane pane(f.parts());
    pane.resize(900, 600);
    pane.show();
    f.settleAll(pane);
    struct Case {
        QList<QUrl> dropped;
        std::optional<fs::path> target;
    };
    const std::vector<Case> cases{
        {{fileURL(f.machine.toolEntry)}, f.machine.toolEntry},
        {{fileURL(f.machine.path("~/notes.txt")), fileURL(f.machine.image)}, f.machine.toolEntry},
        {{fileURL(f.machine.path("~/.local/opt/Zed"))}, f.machine.zedEntry},
        {{fileURL(f.machine.path("~/notes.txt"))}, std::nullopt},
        {{QUrl(QStringLiteral("https://example.org/Tool.AppImage"))}, std::nullopt},
        {{fileURL(f.machine.ownEntry)}, std::nullopt},
    };
    for (const auto& c : cases) {
        pane.choice().setSelection(std::nullopt);
        f.settleAll(pane);
        const bool taken = pane.dropTarget()->drop(c.dropped);
        f.settleAll(pane);
        EXPECT_EQ(taken, c.target.has_value()) << c.dropped.front().toString().toStdString();
        if (c.target) {
            EXPECT_EQ(pane.choice().selection(), UninstallerRow::application(c.target->string()));
        } else {
            EXPECT_TRUE(pane.dropTarget()->refusedDrop());
        }
    }
    EXPECT_EQ(pane.dropTarget()->banner()->accessibleName().toStdString(), L("uninstall.target.refused.itself"));
}

TEST(LinuxApplicationChoice, TheDetailStatesTheFactsOfEachKind) {
    ChoiceFixture f;
    const std::string dot = " \u00B7 ";
    auto isolated = [](const std::string& text) { return "\u2068" + text + "\u2069"; };
    bool done = false;
    f.index.refreshIfChanged([&] { done = true; });
    ASSERT_TRUE(runUntil([&] { return done; }));
    auto facts = [&](const fs::path& entry) {
        return ApplicationDetail::facts(entry, f.index.linuxApplication(entry)).toStdString();
    };
    EXPECT_EQ(facts(f.machine.zedEntry), L("uninstall.kind.userLocal") + dot + isolated("dev.zed.Zed") + dot +
                                             isolated(f.machine.path("~/.local/opt/Zed").string()));
    EXPECT_EQ(facts(f.machine.toolEntry), L("uninstall.kind.appImage") + dot + isolated("appimagekit-tool") + dot +
                                              L("uninstall.version", isolated("2.1")) + dot +
                                              isolated(f.machine.image.string()));
    EXPECT_EQ(facts(f.machine.editorEntry), L("uninstall.kind.package") + dot + isolated("org.gnome.TextEditor") + dot +
                                                L("uninstall.package", isolated("gnome-text-editor")) + dot +
                                                L("uninstall.version", isolated("46.1")) + dot +
                                                isolated(f.machine.editorEntry.parent_path().string()));
    EXPECT_EQ(facts(f.machine.paintEntry), L("uninstall.kind.flatpak") + dot + isolated("org.maker.Paint") + dot +
                                               isolated(f.machine.paintEntry.parent_path().string()));
    // A snap is named by its snap, beside its desktop id.
    EXPECT_EQ(facts(f.machine.codeEntry), L("uninstall.kind.snap") + dot + isolated("code_code") + dot +
                                              isolated("code") + dot +
                                              isolated(f.machine.codeEntry.parent_path().string()));
    // Nothing known of its owner: the kind still says so.
    const auto handmade = f.machine.entry("/usr/local/share/applications/handmade.desktop",
                                          "Name=Handmade\nExec=/usr/local/bin/handmade");
    LinuxApplication unknown;
    unknown.desktopID = "handmade";
    EXPECT_EQ(ApplicationDetail::facts(handmade, unknown).toStdString(), L("uninstall.kind.unknown") + dot +
                                                                             isolated("handmade") + dot +
                                                                             isolated(handmade.parent_path().string()));

    // The detail shows the record's facts, also once the index reads after it was made.
    UninstallerPane pane(f.parts());
    pane.resize(900, 600);
    pane.show();
    f.settleAll(pane);
    pane.choice().setSelection(UninstallerRow::application(f.machine.toolEntry.string()));
    f.settleAll(pane);
    auto* detail = qobject_cast<ApplicationDetail*>(pane.detailView());
    ASSERT_NE(detail, nullptr);
    EXPECT_EQ(detail->factsLabel()->accessibleName().toStdString(), facts(f.machine.toolEntry));
}

TEST(LinuxApplicationChoice, DeruzevsOwnLinuxApplicationIsNeverListedNorATarget) {
    ChoiceFixture f;
    // Its entry copied into the user's entries under its id is itself too.
    f.machine.entry("~/.local/share/applications/other-name.desktop",
                    "Name=Mine\nExec=" + f.machine.ownProgram.string());
    UninstallerPane pane(f.parts());
    pane.resize(900, 600);
    pane.show();
    f.settleAll(pane);
    ASSERT_TRUE(f.index.hasRead());
    std::vector<std::string> listed;
    for (const auto& application : f.index.applications()) {
        listed.push_back(application.url.filename().string());
    }
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(listed, (std::vector<std::string>{"appimagekit-tool.desktop", "code_code.desktop", "dev.zed.Zed.desktop",
                                                "org.gnome.TextEditor.desktop", "org.maker.Paint.desktop"}));
    EXPECT_EQ(pane.picker()->model().rowOf(UninstallerRow::application(f.machine.ownEntry.string())), -1);

    // Selected anyhow (a target an older version stored), it is never chosen.
    pane.choice().setSelection(UninstallerRow::application(f.machine.toolEntry.string()));
    f.settleAll(pane);
    ASSERT_EQ(f.preferences.uninstallTargets(), std::vector<fs::path>{f.machine.toolEntry});
    pane.choice().setSelection(UninstallerRow::application(f.machine.ownEntry.string()));
    f.settleAll(pane);
    EXPECT_EQ(f.preferences.uninstallTargets(), std::vector<fs::path>{f.machine.toolEntry});
    f.preferences.setUninstallTargets({f.machine.ownEntry});
    pane.choice().setSelection(std::nullopt);
    pane.choice().appeared();
    f.settleAll(pane);
    EXPECT_FALSE(pane.choice().selection().has_value());
}
