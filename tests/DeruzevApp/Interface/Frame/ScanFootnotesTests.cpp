// The footnotes under the overview, the cleanup tab and the module panes, and
// the titled glance section.
#include "DeruzevApp/Interface/ModuleFixture.h"
#include "DeruzevApp/Interface/WidgetText.h"
#include "DeruzevApp/Support/EventLoop.h"
#include "Interface/Design/TokenLabel.h"
#include "Interface/Frame/GlanceSection.h"
#include "Interface/Frame/ScanFootnotes.h"
#include "Store/Modules/ScanModule.h"
#include "Store/Sessions/ScanSession.h"
#include "Store/Sessions/VolumeSession.h"
#include "Store/Settings/Preferences.h"
#include "Store/Shell/AppTab.h"
#include "Support/Localization.h"

#include <gtest/gtest.h>

#include <QEnterEvent>
#include <QLabel>
#include <QTest>
#include <QVBoxLayout>

using namespace deruzev;
using namespace deruzev::test;
using duruzivoza::L;
using duruzivoza::ResourceDimension;

namespace {

enum class Filter { absent, cleanupTab, empty };
enum class Situation { switchedOff, unavailable, needsPermission, stopped, scanning, ready };

std::optional<std::vector<std::string>> filterIDs(Filter filter) {
    switch (filter) {
    case Filter::absent:
        return std::nullopt;
    case Filter::cleanupTab:
        return AppTabs::moduleIDs(AppTab::cleanup);
    case Filter::empty:
        return std::vector<std::string>{};
    }
    return std::nullopt;
}

} // namespace

TEST(ScanFootnotes, EachModuleSituationIsListedOnlyWhereItsFilterLetsIt) {
    const std::vector<Situation> situations{Situation::switchedOff, Situation::unavailable, Situation::needsPermission,
                                            Situation::stopped,     Situation::scanning,    Situation::ready};
    // "cache" belongs to the cleanup tab, "memory" does not.
    for (const ScanModule module : {ScanModule::cache, ScanModule::memory}) {
        const std::string id = ScanModules::id(module);
        for (const auto filter : {Filter::absent, Filter::cleanupTab, Filter::empty}) {
            for (const auto situation : situations) {
                ModuleFixture fixture;
                Preferences preferences(fixture.defaults);
                std::optional<QString> expected;
                const std::string title = "Title of " + id;
                switch (situation) {
                case Situation::switchedOff:
                    preferences.setEnabled(false, module);
                    expected = qtText(L("ui.module_disabled", ScanModules::title(module)));
                    break;
                case Situation::unavailable:
                    fixture.store.scan().setModulesForTesting(
                        {dimensionRow(id, ResourceDimension::disk, ModuleState::unavailable("No <b>socket</b>"))});
                    expected = qtText(L("ui.module_blocked", title, std::string("No <b>socket</b>")));
                    break;
                case Situation::needsPermission:
                    fixture.store.scan().setModulesForTesting(
                        {dimensionRow(id, ResourceDimension::disk, ModuleState::needsPermission("Full Disk"))});
                    expected =
                        qtText(L("ui.module_blocked", title, L("module.permission.title", std::string("Full Disk"))));
                    break;
                case Situation::stopped:
                    fixture.store.scan().setModulesForTesting(
                        {dimensionRow(id, ResourceDimension::disk, ModuleState::stopped())});
                    expected = qtText(L("ui.module_blocked", title, L("module.stopped.title")));
                    break;
                case Situation::scanning:
                    fixture.store.scan().setModulesForTesting(
                        {dimensionRow(id, ResourceDimension::disk, ModuleState::scanning())});
                    break;
                case Situation::ready:
                    fixture.store.scan().setModulesForTesting({dimensionRow(id, ResourceDimension::disk)});
                    break;
                }
                const bool inFilter = filter == Filter::absent || (filter == Filter::cleanupTab && id == "cache");
                if (!inFilter) {
                    expected.reset();
                }
                ScanFootnotes footnotes(fixture.store, &preferences, {}, filterIDs(filter));
                const std::string context = id + " filter " + std::to_string(static_cast<int>(filter)) + " situation " +
                                            std::to_string(static_cast<int>(situation));
                if (expected) {
                    ASSERT_EQ(footnotes.lines().size(), 1u) << context;
                    EXPECT_EQ(footnotes.lines()[0], (ScanFootnotes::Line{QStringLiteral("minus.circle"), *expected}))
                        << context;
                    EXPECT_FALSE(footnotes.isHidden()) << context;
                    // Reasons are outside text: shown as they are, never as markup.
                    const auto labels = footnotes.findChildren<QLabel*>();
                    ASSERT_EQ(labels.size(), 1) << context;
                    EXPECT_EQ(labels[0]->textFormat(), Qt::PlainText) << context;
                    EXPECT_EQ(labels[0]->text(), *expected) << context;
                } else {
                    EXPECT_TRUE(footnotes.lines().empty()) << context;
                    EXPECT_TRUE(footnotes.isHidden()) << context;
                }
            }
        }
    }
}

TEST(ScanFootnotes, NothingToTellTakesNoHeightAndUnreadableFilesAloneShowNoAccessLine) {
    ModuleFixture fixture;
    fixture.store.scan().setModulesForTesting(
        {dimensionRow("cache", ResourceDimension::disk),
         dimensionRow("docker", ResourceDimension::disk, ModuleState::scanning())});
    auto report = duruzivoza::AccessReport::clear();
    report.unreadableFileCount = 12;
    fixture.store.scan().setAccessReportForTesting(report);

    QWidget alone;
    auto* aloneColumn = new QVBoxLayout(&alone);
    aloneColumn->addWidget(new QLabel(QStringLiteral("above")));
    QWidget host;
    auto* column = new QVBoxLayout(&host);
    column->addWidget(new QLabel(QStringLiteral("above")));
    auto* footnotes = new ScanFootnotes(fixture.store, nullptr, {}, std::nullopt);
    column->addWidget(footnotes);
    EXPECT_TRUE(footnotes->lines().empty());
    EXPECT_EQ(footnotes->accessButton(), nullptr);
    EXPECT_TRUE(footnotes->isHidden());
    EXPECT_EQ(host.sizeHint().height(), alone.sizeHint().height()) << "no height, no spacing";

    // The error, verbatim and as plain text, under everything else.
    const std::string error = "Could not read <i>/home</i> & its volume";
    fixture.store.volume().setLastErrorForTesting(error);
    ASSERT_EQ(footnotes->lines().size(), 1u);
    EXPECT_EQ(footnotes->lines()[0], (ScanFootnotes::Line{QStringLiteral("exclamationmark.triangle"), qtText(error)}));
    EXPECT_FALSE(footnotes->isHidden());
    EXPECT_GT(host.sizeHint().height(), alone.sizeHint().height());
    fixture.store.volume().setLastErrorForTesting(std::nullopt);
    EXPECT_TRUE(footnotes->isHidden());
}

TEST(ScanFootnotes, TheAccessLineLeadsToTheAccessPageAndItsHighlightFades) {
    ModuleFixture fixture;
    auto report = duruzivoza::AccessReport::clear();
    report.obstacles.resize(3);
    fixture.store.scan().setAccessReportForTesting(report);
    fixture.store.volume().setLastErrorForTesting("disk gone");
    int opened = 0;
    ScanFootnotes footnotes(
        fixture.store, nullptr, [&opened] { ++opened; }, std::vector<std::string>{});
    auto* line = footnotes.accessButton();
    ASSERT_NE(line, nullptr);
    const QString count = qtText(L("ui.unreadable_roots", 3LL));
    EXPECT_EQ(footnotes.lineTexts(), (std::vector<QString>{count, QStringLiteral("disk gone")}));
    EXPECT_EQ(line->countText(), count);
    EXPECT_EQ(line->openText(), qtText(L("access.open")));
    EXPECT_EQ(line->accessibleName(), qtText(L("access.open")));
    EXPECT_EQ(line->accessibleDescription(), count);
    EXPECT_EQ(line->focusPolicy(), Qt::StrongFocus);

    footnotes.resize(400, footnotes.sizeHint().height());
    footnotes.show();
    settle();
    line->setFocus();
    QTest::keyClick(line, Qt::Key_Return);
    QTest::keyClick(line, Qt::Key_Space);
    QTest::mouseClick(line, Qt::LeftButton, {}, line->rect().center());
    EXPECT_EQ(opened, 3);

    // The pointer's entry fades the highlight in, its exit out.
    QEvent away(QEvent::Leave);
    QCoreApplication::sendEvent(line, &away);
    ASSERT_TRUE(runUntil([&] { return line->highlight() == 0; }));
    EXPECT_FALSE(line->isHovering());
    QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
    QCoreApplication::sendEvent(line, &enter);
    EXPECT_TRUE(line->isHovering());
    EXPECT_LT(line->highlight(), 1) << "fades, does not jump";
    ASSERT_TRUE(runUntil([&] { return line->highlight() == 1; }));
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(line, &leave);
    EXPECT_FALSE(line->isHovering());
    ASSERT_TRUE(runUntil([&] { return line->highlight() == 0; }));

    // A change of the modules keeps the line (and a highlight under the pointer).
    line->setHovering(true);
    fixture.store.scan().setModulesForTesting({dimensionRow("cache", ResourceDimension::disk, ModuleState::stopped())});
    EXPECT_EQ(footnotes.accessButton(), line);
    EXPECT_TRUE(line->isHovering());
    // A new count is a new line.
    report.obstacles.resize(1);
    fixture.store.scan().setAccessReportForTesting(report);
    ASSERT_NE(footnotes.accessButton(), nullptr);
    EXPECT_EQ(footnotes.accessButton()->countText(), qtText(L("ui.unreadable_roots", 1LL)));
}

TEST(GlanceSection, ALongNoteWrapsUnderTheTitleAndNoNoteShowsTheTitleAlone) {
    auto* content = new QLabel(QStringLiteral("content"));
    const QString note = QString(QStringLiteral("A long note about what this section holds. ")).repeated(6);
    GlanceSection section(QStringLiteral("Title"), note, content);
    section.resize(220, section.heightForWidth(220) > 0 ? section.heightForWidth(220) : 400);
    section.show();
    settle();
    QLabel* noteLabel = nullptr;
    for (auto* label : section.findChildren<QLabel*>()) {
        if (label->text() == note) {
            noteLabel = label;
        }
    }
    ASSERT_NE(noteLabel, nullptr);
    EXPECT_TRUE(noteLabel->wordWrap());
    EXPECT_EQ(noteLabel->textFormat(), Qt::PlainText);
    EXPECT_LE(noteLabel->width(), 220);
    EXPECT_GE(noteLabel->height(), noteLabel->heightForWidth(noteLabel->width())) << "the whole note shows";
    EXPECT_GT(noteLabel->height(), 2 * noteLabel->fontMetrics().height()) << "on several lines";
    EXPECT_GE(content->y(), noteLabel->geometry().bottom());

    GlanceSection bare(QStringLiteral("Title"), std::nullopt, new QLabel(QStringLiteral("content")));
    EXPECT_TRUE(bare.findChildren<TokenLabel*>().empty());
}
