#include "DeruzevApp/Interface/LayoutLanguages.h"
#include "DeruzevApp/Interface/SettingsFixture.h"
#include "DeruzevApp/Support/EventLoop.h"
#include "Interface/Settings/GeneralSettingsTab.h"
#include "Interface/Settings/LanguageSettingsTab.h"
#include "Interface/Settings/RemovalSettingsTab.h"
#include "Interface/Settings/ScanSettingsTab.h"
#include "Interface/Settings/SettingsCallout.h"
#include "Interface/Settings/SettingsForm.h"
#include "Interface/Settings/SettingsView.h"
#include "Live/Live.h"
#include "Store/Sessions/CleanupSession.h"
#include "Store/Sessions/ScanSession.h"
#include "Store/Shell/Relauncher.h"
#include "Support/ByteCountText.h"
#include "Support/DurationText.h"
#include "Support/Localization.h"
#include "TestPaths.h"
#include "TestSupport/LogCapture.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAccessible>
#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <filesystem>

namespace deruzev {
namespace {

using test::SettingsFixture;

// Shows a tab the size of the settings window.
template <typename Tab>
std::unique_ptr<Tab> shownTab(SettingsFixture& fixture) {
    auto tab = std::make_unique<Tab>(fixture.environment());
    tab->resize(520, 420);
    tab->show();
    QCoreApplication::processEvents();
    return tab;
}

void choose(SettingsPicker* picker, const QVariant& value) {
    const int index = picker->box()->findData(value);
    ASSERT_GE(index, 0) << value.toString().toStdString();
    picker->box()->setCurrentIndex(index);
    emit picker->box()->activated(index);
}

std::vector<QString> choices(SettingsPicker* picker) {
    std::vector<QString> shownTexts;
    for (int index = 0; index < picker->box()->count(); ++index) {
        if (!picker->box()->itemText(index).isEmpty()) {
            shownTexts.push_back(picker->box()->itemText(index));
        }
    }
    return shownTexts;
}

TEST(GeneralSettingsTab, AFreshInstallShowsItsDefaultsAndAsksForNothingYet) {
    SettingsFixture fixture;
    auto tab = shownTab<GeneralSettingsTab>(fixture);
    EXPECT_TRUE(tab->launchScanSwitch()->isChecked());
    EXPECT_TRUE(tab->noticesSwitch()->isChecked());
    EXPECT_EQ(tab->intervalPicker()->value().toInt(), static_cast<int>(duruzivoza::WatchInterval::off));
    EXPECT_FALSE(tab->thresholdPicker()->isVisible());
    EXPECT_TRUE(tab->onlyWhileRunningLine()->isVisible()) << "notices are on";
    EXPECT_TRUE(tab->notAskedCallout()->isVisible()) << "before the appearing check answers";
    EXPECT_NE(tab->notAskedCallout()->action(), nullptr);
    EXPECT_FALSE(tab->noPermissionCallout()->isVisible());
    EXPECT_FALSE(tab->loginSwitch()->isChecked());
    EXPECT_FALSE(tab->approvalCallout()->isVisible());
    EXPECT_FALSE(tab->loginFailureCallout()->isVisible());
    EXPECT_TRUE(fixture.notifier->requests.empty());
    EXPECT_EQ(fixture.notifier->checks.size(), 1u) << "appearing asks whether notices may show";
    EXPECT_EQ(tab->updatesSection()->count(), 2) << "the two update switches";

    // The never-touched list: six fixed rows, in order.
    std::vector<std::string> ids;
    for (const auto& row : GeneralSettingsTab::neverTouched()) {
        ids.push_back(row.id);
        EXPECT_NE(tab->findChild<QWidget*>(row.id), nullptr);
    }
    EXPECT_EQ(ids, (std::vector<std::string>{"icloud", "containers", "languages", "projects", "ram", "consent"}));
    // The thresholds read as byte counts.
    EXPECT_EQ(choices(tab->thresholdPicker()).front(),
              QString::fromStdString(duruzivoza::ByteCountText::file(1000000000)));
}

TEST(GeneralSettingsTab, ThePermissionRowsFollowWhetherTheWatchSpeaks) {
    SettingsFixture fixture;
    fixture.preferences.setWatchThreshold(duruzivoza::WatchThreshold::tenGigabytes);
    auto tab = shownTab<GeneralSettingsTab>(fixture);
    fixture.notifier->checks.front()(std::nullopt);

    // Notices off with the interval off: nothing of the permission shows.
    tab->noticesSwitch()->click();
    EXPECT_FALSE(fixture.preferences.sendsMachineNotices());
    EXPECT_FALSE(tab->speaks());
    EXPECT_FALSE(tab->onlyWhileRunningLine()->isVisible());
    EXPECT_FALSE(tab->notAskedCallout()->isVisible());
    EXPECT_TRUE(fixture.notifier->requests.empty()) << "switching off asks nothing";

    // Daily brings back the threshold as stored, and asks once.
    choose(tab->intervalPicker(), static_cast<int>(duruzivoza::WatchInterval::daily));
    EXPECT_EQ(fixture.preferences.watchInterval(), duruzivoza::WatchInterval::daily);
    EXPECT_TRUE(tab->thresholdPicker()->isVisible());
    EXPECT_EQ(tab->thresholdPicker()->value().toInt(), 10);
    EXPECT_TRUE(tab->onlyWhileRunningLine()->isVisible());
    EXPECT_EQ(fixture.notifier->requests.size(), 1u);

    choose(tab->intervalPicker(), static_cast<int>(duruzivoza::WatchInterval::off));
    EXPECT_FALSE(tab->thresholdPicker()->isVisible());
    EXPECT_EQ(fixture.notifier->requests.size(), 1u) << "off asks nothing";
    EXPECT_EQ(fixture.preferences.watchThreshold(), duruzivoza::WatchThreshold::tenGigabytes) << "kept while off";
}

TEST(GeneralSettingsTab, EachOfTheThreeTriggersAsksAndTheAnswerDecidesTheCallout) {
    SettingsFixture fixture;
    fixture.preferences.setSendsMachineNotices(false);
    auto tab = shownTab<GeneralSettingsTab>(fixture);
    tab->noticesSwitch()->click(); // on: asks
    EXPECT_EQ(fixture.notifier->requests.size(), 1u);
    choose(tab->intervalPicker(), static_cast<int>(duruzivoza::WatchInterval::weekly));
    EXPECT_EQ(fixture.notifier->requests.size(), 2u);
    ASSERT_TRUE(tab->notAskedCallout()->isVisible());
    auto* ask = qobject_cast<QAbstractButton*>(tab->notAskedCallout()->action());
    ASSERT_NE(ask, nullptr);
    ask->click();
    EXPECT_EQ(fixture.notifier->requests.size(), 3u);

    // Denied: the callout says so and offers no button.
    fixture.notifier->requests[0](false);
    EXPECT_EQ(tab->isPermitted(), false);
    EXPECT_FALSE(tab->notAskedCallout()->isVisible());
    EXPECT_TRUE(tab->noPermissionCallout()->isVisible());
    EXPECT_EQ(tab->noPermissionCallout()->action(), nullptr);
    // The last answer to arrive decides.
    fixture.notifier->requests[2](true);
    EXPECT_FALSE(tab->noPermissionCallout()->isVisible());
    EXPECT_FALSE(tab->notAskedCallout()->isVisible());

    // An answer arriving after the tab is gone is dropped.
    auto late = fixture.notifier->requests[1];
    tab.reset();
    late(false);
}

TEST(GeneralSettingsTab, ApprovalAndFailureCalloutsShowTogetherApprovalFirst) {
    SettingsFixture fixture;
    fixture.login->status = LoginItemStatus::requiresApproval;
    fixture.login->registerError = "Not a directory";
    duruzivoza::test::LogCapture log;
    auto tab = shownTab<GeneralSettingsTab>(fixture);
    EXPECT_FALSE(tab->loginSwitch()->isChecked()) << "awaiting approval shows off";
    EXPECT_TRUE(tab->approvalCallout()->isVisible());

    tab->loginSwitch()->click();
    EXPECT_EQ(fixture.login->registers, 1);
    EXPECT_FALSE(tab->loginSwitch()->isChecked()) << "the switch follows the re-read status";
    ASSERT_TRUE(tab->loginFailureCallout()->isVisible());
    EXPECT_EQ(tab->loginFailureCallout()->text(),
              QString::fromStdString(duruzivoza::L("settings.login.failed", std::string("Not a directory"))));
    EXPECT_LT(tab->approvalCallout()->y(), tab->loginFailureCallout()->y());
    EXPECT_EQ(tab->loginFailureCallout()->action(), nullptr);
    EXPECT_EQ(log.entries("app").size(), 1u);

    // The approval callout's button shows the autostart folder in the file manager.
    auto* openFolder = qobject_cast<QAbstractButton*>(tab->approvalCallout()->action());
    ASSERT_NE(openFolder, nullptr);
    openFolder->click();
    ASSERT_EQ(fixture.shown.size(), 1u);
    EXPECT_EQ(fixture.shown[0], fixture.folder / "config" / "autostart");

    // Approved elsewhere while hidden: the next appearance shows it.
    tab->hide();
    fixture.login->status = LoginItemStatus::enabled;
    tab->show();
    EXPECT_TRUE(tab->loginSwitch()->isChecked());
    EXPECT_FALSE(tab->approvalCallout()->isVisible());
    EXPECT_TRUE(tab->loginFailureCallout()->isVisible()) << "the failure stays until the switch is used again";

    fixture.login->registerError.reset();
    tab->loginSwitch()->click(); // off
    EXPECT_EQ(fixture.login->unregisters, 1);
    EXPECT_FALSE(tab->loginSwitch()->isChecked());
    EXPECT_FALSE(tab->loginFailureCallout()->isVisible());
}

TEST(GeneralSettingsTab, AnAnswerToAnEarlierAppearanceIsDropped) {
    SettingsFixture fixture;
    auto tab = shownTab<GeneralSettingsTab>(fixture);
    tab->hide();
    tab->show();
    ASSERT_EQ(fixture.notifier->checks.size(), 2u);
    fixture.notifier->checks[0](false);
    EXPECT_EQ(tab->isPermitted(), std::nullopt);
    fixture.notifier->checks[1](true);
    EXPECT_EQ(tab->isPermitted(), true);
}

TEST(ScanSettingsTab, ModuleSwitchesWarnOnlyWhenEveryModuleIsOff) {
    SettingsFixture fixture;
    auto tab = shownTab<ScanSettingsTab>(fixture);
    const auto& modules = ScanModules::allCases();
    for (const auto module : modules) {
        EXPECT_TRUE(tab->moduleSwitch(module)->isChecked());
    }
    EXPECT_FALSE(tab->protectedSwitch()->isChecked());
    EXPECT_EQ(tab->stalePicker()->value().toInt(), 7);
    EXPECT_EQ(tab->activePicker()->value().toInt(), 1);
    EXPECT_EQ(choices(tab->stalePicker())[1], QString::fromStdString(duruzivoza::DurationText::days(3 * 86400.0)));
    EXPECT_EQ(choices(tab->activePicker())[2], QString::fromStdString(duruzivoza::DurationText::hours(6 * 3600.0)));
    for (auto* callout : {tab->noModulesCallout(), tab->protectedCaution(), tab->staleCaution()}) {
        EXPECT_FALSE(callout->isVisible());
    }

    for (std::size_t index = 0; index + 1 < modules.size(); ++index) {
        tab->moduleSwitch(modules[index])->click();
    }
    EXPECT_EQ(fixture.preferences.disabledModules().size(), 13u);
    EXPECT_FALSE(tab->noModulesCallout()->isVisible()) << "thirteen off";
    tab->moduleSwitch(modules.back())->click();
    EXPECT_TRUE(tab->noModulesCallout()->isVisible()) << "fourteen off";
    tab->moduleSwitch(modules[4])->click();
    EXPECT_TRUE(tab->moduleSwitch(modules[4])->isChecked());
    EXPECT_FALSE(tab->noModulesCallout()->isVisible()) << "one back on";
    EXPECT_EQ(fixture.defaults.stringArray(Preferences::Keys::disabledModules)->size(), 13);
}

TEST(ScanSettingsTab, ShortStaleAgesCaution) {
    SettingsFixture fixture;
    auto tab = shownTab<ScanSettingsTab>(fixture);
    for (auto [days, cautions] :
         {std::pair{3, true}, std::pair{7, false}, std::pair{1, true}, std::pair{14, false}, std::pair{30, false}}) {
        choose(tab->stalePicker(), days);
        EXPECT_EQ(fixture.preferences.staleTemporaryDays(), days);
        EXPECT_EQ(tab->staleCaution()->isVisible(), cautions) << days;
    }
    choose(tab->activePicker(), 12);
    EXPECT_EQ(fixture.preferences.activeTemporaryHours(), 12);
}

TEST(ScanSettingsTab, TheProtectedSwitchStoresTheAnswerAndReadsTheSixFoldersOnceOffTheMainThread) {
    SettingsFixture fixture;
    auto tab = shownTab<ScanSettingsTab>(fixture);
    tab->protectedSwitch()->click();
    fixture.joinWorkers();
    EXPECT_TRUE(fixture.preferences.scansProtectedFolders());
    EXPECT_TRUE(fixture.preferences.hasAnsweredPersonalFolders());
    EXPECT_TRUE(fixture.defaults.boolValue(Preferences::Keys::scansProtectedFolders));
    EXPECT_TRUE(fixture.defaults.boolValue(Preferences::Keys::hasAnsweredPersonalFolders));
    EXPECT_TRUE(tab->protectedCaution()->isVisible());
    const auto expected = duruzivoza::PersonalFolderAccess(fixture.folder / "home").folders();
    ASSERT_EQ(fixture.reads.size(), 6u);
    for (std::size_t index = 0; index < 6; ++index) {
        EXPECT_EQ(fixture.reads[index].first, expected[index]);
        EXPECT_NE(fixture.reads[index].second, std::this_thread::get_id());
    }

    tab->protectedSwitch()->click();
    fixture.joinWorkers();
    EXPECT_FALSE(fixture.preferences.scansProtectedFolders());
    EXPECT_TRUE(fixture.preferences.hasAnsweredPersonalFolders()) << "the answer stays given";
    EXPECT_FALSE(tab->protectedCaution()->isVisible());
    EXPECT_EQ(fixture.reads.size(), 6u) << "switching off reads nothing";
}

TEST(RemovalSettingsTab, ThePermanentChoiceWarnsWhileChosen) {
    for (const char* stored : {"", "Permanent", "trash"}) {
        SettingsFixture fixture;
        if (stored[0] != '\0') {
            fixture.defaults.set(Preferences::Keys::removalMethod, QString::fromLatin1(stored));
        }
        Preferences preferences(fixture.defaults);
        auto environment = fixture.environment();
        environment.preferences = &preferences;
        RemovalSettingsTab tab(environment);
        tab.resize(520, 420);
        tab.show();
        EXPECT_TRUE(tab.option(duruzivoza::RemovalPreference::trash)->isChecked()) << stored;
        EXPECT_FALSE(tab.permanentWarning()->isVisible()) << stored;

        tab.option(duruzivoza::RemovalPreference::permanent)->click();
        EXPECT_EQ(preferences.removalMethod(), duruzivoza::RemovalPreference::permanent);
        EXPECT_EQ(fixture.defaults.string(Preferences::Keys::removalMethod), "permanent");
        EXPECT_TRUE(tab.permanentWarning()->isVisible());
        EXPECT_EQ(tab.permanentWarning()->tier(), duruzivoza::RiskTier::locked);
        tab.option(duruzivoza::RemovalPreference::trash)->click();
        EXPECT_FALSE(tab.permanentWarning()->isVisible());
    }
}

TEST(SettingsRescanNotice, ShowsOnceAScanStartedAndItsButtonFollowsTheStore) {
    SettingsFixture fixture;
    auto scan = shownTab<ScanSettingsTab>(fixture);
    auto removal = shownTab<RemovalSettingsTab>(fixture);
    for (auto* notice : {scan->rescanNotice(), removal->rescanNotice()}) {
        EXPECT_FALSE(notice->isVisible()) << "no modules yet";
    }
    fixture.store.scan().setIsScanningForTesting(true);
    fixture.store.scan().setModulesForTesting({test::moduleRow("cache", ModuleState::scanning())});
    for (auto* notice : {scan->rescanNotice(), removal->rescanNotice()}) {
        EXPECT_TRUE(notice->isVisible());
        EXPECT_FALSE(notice->button()->isEnabled()) << "during the first scan";
        EXPECT_EQ(notice->callout()->tier(), duruzivoza::RiskTier::info);
    }
    fixture.store.scan().setIsScanningForTesting(false);
    EXPECT_TRUE(scan->rescanNotice()->button()->isEnabled());
    fixture.store.cleanup().setCleanupPhaseForTesting(CleanupPhase{CleanupPhase::Running{}});
    EXPECT_FALSE(removal->rescanNotice()->button()->isEnabled()) << "while a cleanup runs";
    fixture.store.cleanup().setCleanupPhaseForTesting(CleanupPhase{CleanupPhase::Idle{}});
    EXPECT_TRUE(removal->rescanNotice()->button()->isEnabled());
}

TEST(SettingsCallout, ALongTextWrapsWithTheActionAtTheTopTrailingEdge) {
    const QString longText = QString("A sentence long enough to need several lines in a narrow box. ").repeated(4);
    for (auto direction : {Qt::LeftToRight, Qt::RightToLeft}) {
        QWidget host;
        host.setLayoutDirection(direction);
        host.resize(300, 400);
        auto* button = new QPushButton(QStringLiteral("Act"));
        auto* callout = new SettingsCallout(duruzivoza::RiskTier::off, longText, button, &host);
        callout->resize(300, callout->heightForWidth(300) > 0 ? callout->heightForWidth(300) : 200);
        host.show();
        callout->resize(300, callout->sizeHint().height());
        callout->layout()->activate();
        QCoreApplication::processEvents();
        const QLabel* label = callout->textLabel();
        EXPECT_GT(label->height(), 2 * label->fontMetrics().lineSpacing()) << "wraps";
        EXPECT_EQ(button->y(), label->y()) << "level with the first line";
        if (direction == Qt::LeftToRight) {
            EXPECT_EQ(button->geometry().right(), callout->width() - 1 - SettingsCallout::padding);
            EXPECT_LT(callout->symbolRect().left(), label->x());
        } else {
            EXPECT_EQ(button->x(), SettingsCallout::padding);
            EXPECT_GT(callout->symbolRect().left(), label->x());
        }
    }
}

TEST(SettingsCallout, AnActionWiderThanTheTextWouldBeGoesUnderTheText) {
    const QString text = QStringLiteral("Opening at login waits for your approval in the autostart settings.");
    for (auto direction : {Qt::LeftToRight, Qt::RightToLeft}) {
        QWidget host;
        host.setLayoutDirection(direction);
        auto* button = new QPushButton(QStringLiteral("Open the Folder of the Programs That Start at Login"));
        auto* callout = new SettingsCallout(duruzivoza::RiskTier::off, text, button, &host);
        host.show();
        auto settle = [&](int width) {
            callout->resize(width, 200);
            QCoreApplication::processEvents();
            callout->resize(width, callout->heightForWidth(width));
            callout->layout()->activate();
            QCoreApplication::processEvents();
        };
        const int wide = button->sizeHint().width() * 3;
        settle(wide);
        EXPECT_FALSE(callout->isActionBelow()) << "room for both";
        EXPECT_EQ(button->y(), callout->textLabel()->y());

        const int narrow = button->sizeHint().width() + 2 * SettingsCallout::padding + SettingsCallout::symbolSize + 40;
        settle(narrow);
        const QLabel* label = callout->textLabel();
        ASSERT_TRUE(callout->isActionBelow());
        EXPECT_GE(button->y(), label->geometry().bottom()) << "under the text";
        EXPECT_GE(label->width(), button->width() - 1) << "the text keeps the box's width";
        EXPECT_LE(button->geometry().bottom(), callout->height() - SettingsCallout::padding) << "inside the box";
        if (direction == Qt::LeftToRight) {
            EXPECT_EQ(button->x(), label->x()) << "starts where the text starts";
        } else {
            EXPECT_EQ(button->geometry().right(), label->geometry().right());
        }

        settle(wide);
        EXPECT_FALSE(callout->isActionBelow()) << "back beside the text";
    }
}

TEST(LanguageSettingsTab, OffersSystemAndTheShippedLanguagesAndKeepsAStoredOne) {
    using enum LanguagePreference;
    EXPECT_EQ(LanguageSettingsTab::offered({"en", "tr"}, system), (std::vector{system, english, turkish}));
    EXPECT_EQ(LanguageSettingsTab::offered({"en", "tr"}, german), (std::vector{system, german, english, turkish}));
    EXPECT_EQ(LanguageSettingsTab::offered({"en"}, system), (std::vector{system, english}));
    EXPECT_EQ(LanguageSettingsTab::offered({"pt-PT", "zh-Hans"}, system), (std::vector{system, portuguese, chinese}));
    // Another region or script is not the choice's language; a regional folder
    // of a bare language is.
    EXPECT_EQ(LanguageSettingsTab::offered({"pt-BR", "zh-Hant", "de-DE"}, system), (std::vector{system, german}));
    EXPECT_EQ(LanguageSettingsTab::offered({"pt", "zh"}, system), (std::vector{system, portuguese, chinese}));

    SettingsFixture fixture;
    fixture.defaults.set(Preferences::Keys::language, QStringLiteral("german"));
    Preferences preferences(fixture.defaults);
    auto environment = fixture.environment();
    environment.preferences = &preferences;
    LanguageSettingsTab tab(environment);
    EXPECT_EQ(tab.picker()->value().toString(), "german") << "a stored choice without texts still shows";
}

// The picker follows the shipped bundle: every language with a folder there,
// none without.
TEST(LanguageSettingsTab, OffersExactlyTheLanguagesOfTheShippedBundle) {
    const std::filesystem::path bundle =
        std::filesystem::path(DERUZEV_SOURCE_DIR) / "DuruzivOza/Resources/DuruzivOza_DuruzivOza.bundle";
    std::vector<LanguagePreference> expected{LanguagePreference::system};
    for (const auto language : LanguagePreferences::translations()) {
        if (std::filesystem::is_directory(bundle / (*LanguagePreferences::localeIdentifier(language) + ".lproj"))) {
            expected.push_back(language);
        }
    }
    duruzivoza::Localization::resetForTesting(bundle);
    const auto shipped = duruzivoza::Localization::availableLanguages();
    duruzivoza::Localization::resetForTesting();
    EXPECT_EQ(LanguageSettingsTab::offered(shipped, LanguagePreference::system), expected);
}

TEST(LanguageSettingsTab, ChoosingStoresTheLanguageAndOffersARelaunch) {
    SettingsFixture fixture;
    auto tab = shownTab<LanguageSettingsTab>(fixture);
    EXPECT_EQ(tab->picker()->value().toString(), "system");
    EXPECT_FALSE(tab->restartCallout()->isVisible());
    EXPECT_FALSE(tab->failureCallout()->isVisible());

    choose(tab->picker(), QStringLiteral("turkish"));
    EXPECT_EQ(fixture.defaults.string(Preferences::Keys::language), "turkish");
    EXPECT_EQ(fixture.preferences.languageAtLaunch(), LanguagePreference::system);
    EXPECT_TRUE(tab->restartCallout()->isVisible());
    EXPECT_EQ(tab->restartCallout()->tier(), duruzivoza::RiskTier::info);
    EXPECT_TRUE(tab->relaunchButton()->isEnabled());
    fixture.store.cleanup().setCleanupPhaseForTesting(CleanupPhase{CleanupPhase::Running{}});
    EXPECT_FALSE(tab->relaunchButton()->isEnabled()) << "no relaunch while a cleanup runs";
    fixture.store.cleanup().setCleanupPhaseForTesting(CleanupPhase{CleanupPhase::Idle{}});

    choose(tab->picker(), QStringLiteral("system"));
    EXPECT_FALSE(tab->restartCallout()->isVisible()) << "the launch language again";
}

TEST(LanguageSettingsTab, ARelaunchEitherQuitsOrShowsWhyItFailed) {
    struct Case {
        const char* name;
        std::filesystem::path program;
        bool quits;
    };
    const Case cases[] = {
        {"a stand-in program", "/bin/true", true},
        {"a missing program", "/nonexistent/deruzev", false},
    };
    for (const auto& row : cases) {
        SettingsFixture fixture;
        int quits = 0;
        std::vector<std::string> started;
        fixture.relaunch = [&](const std::function<void(const std::string&)>& onFailure) {
            AppRelauncher::Parts parts;
            parts.program = row.program;
            parts.arguments = {"--keep"};
            parts.start = [&](const std::filesystem::path& program, const std::vector<std::string>& arguments) {
                started = arguments;
                return AppRelauncher::startDetached(program, arguments);
            };
            parts.quit = [&] { ++quits; };
            parts.self = [] { return RelaunchMarker::current(duruzivoza::Live::processList()); };
            AppRelauncher(parts).relaunch(onFailure);
        };
        auto tab = shownTab<LanguageSettingsTab>(fixture);
        choose(tab->picker(), QStringLiteral("english"));
        duruzivoza::test::LogCapture log;
        tab->relaunchButton()->click();
        EXPECT_EQ(quits, row.quits ? 1 : 0) << row.name;
        ASSERT_EQ(started.size(), 2u);
        EXPECT_EQ(started[0], "--keep");
        EXPECT_EQ(RelaunchMarker::parse(started[1]), RelaunchMarker::current(duruzivoza::Live::processList()));
        EXPECT_EQ(tab->failureCallout()->isVisible(), !row.quits) << row.name;
        EXPECT_EQ(log.entries("app").size(), row.quits ? 0u : 1u) << row.name;
        if (!row.quits) {
            EXPECT_EQ(log.entries("app")[0].message, "relaunch failed: <private>");
            EXPECT_TRUE(tab->failureCallout()->text().startsWith(
                QString::fromStdString(duruzivoza::L("settings.language.relaunch_failed", std::string())).left(10)));
            EXPECT_EQ(tab->failureCallout()->tier(), duruzivoza::RiskTier::off);
            EXPECT_TRUE(tab->restartCallout()->isVisible()) << "the languages still differ";
        }
    }
}

TEST(SettingsWindow, NothingIsClippedSidewaysAt520By460InEitherLanguage) {
    for (const auto& language : deruzev::test::layoutLanguages()) {
        duruzivoza::Localization::setPreferredLanguage(language);
        duruzivoza::Localization::resetForTesting();
        SettingsFixture fixture;
        // Every conditional row on.
        fixture.login->status = LoginItemStatus::requiresApproval;
        fixture.login->registerError = "Not a directory";
        fixture.store.scan().setModulesForTesting({test::moduleRow("cache")});
        fixture.preferences.setRemovalMethod(duruzivoza::RemovalPreference::permanent);
        fixture.preferences.setStaleTemporaryDays(1);
        fixture.preferences.setScansProtectedFolders(true);
        fixture.preferences.setWatchInterval(duruzivoza::WatchInterval::daily);
        for (const auto module : ScanModules::allCases()) {
            fixture.preferences.setEnabled(false, module);
        }
        fixture.preferences.setLanguage(LanguagePreference::turkish);
        fixture.relaunch = [](const std::function<void(const std::string&)>& onFailure) {
            onFailure("a failure long enough to wrap onto a second line of the callout, or even a third one");
        };
        SettingsWindow window(fixture.environment());
        window.setAttribute(Qt::WA_DeleteOnClose, false);
        window.show();
        EXPECT_EQ(window.size(), QSize(520, 460));
        window.view().general()->loginSwitch()->click();
        window.view().language()->relaunchButton()->click();
        for (int index = 0; index < 4; ++index) {
            window.view().setCurrentIndex(index);
            test::settle();
            auto* form = window.view().tab(index)->findChild<SettingsForm*>();
            ASSERT_NE(form, nullptr);
            const int viewport = form->viewport()->width();
            EXPECT_LE(form->content()->width(), viewport) << language << " tab " << index;
            int checked = 0;
            for (const QWidget* widget : form->content()->findChildren<QWidget*>()) {
                if (!widget->isVisible()) {
                    continue;
                }
                const QRect placed(widget->mapTo(form->viewport(), QPoint(0, 0)), widget->size());
                EXPECT_GE(placed.left(), 0) << language << " " << widget->metaObject()->className();
                EXPECT_LE(placed.right(), viewport - 1) << language << " " << widget->metaObject()->className() << " "
                                                        << widget->accessibleName().toStdString();
                if (const auto* box = qobject_cast<const QComboBox*>(widget)) {
                    // A choice shows whole ("System language", not "System langua").
                    QStyleOptionComboBox option;
                    option.initFrom(box);
                    option.currentText = box->currentText();
                    const QRect field =
                        box->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, box);
                    EXPECT_GE(field.width(), QFontMetrics(box->font()).horizontalAdvance(box->currentText()))
                        << language << " " << box->currentText().toStdString();
                }
                if (const auto* label = qobject_cast<const QLabel*>(widget)) {
                    // A wrapped text is given the height its width needs.
                    EXPECT_GE(label->height(), label->heightForWidth(label->width()) - 1)
                        << language << " " << label->text().toStdString();
                }
                ++checked;
            }
            EXPECT_GT(checked, 3);
        }
    }
    duruzivoza::Localization::setPreferredLanguage(std::nullopt);
    duruzivoza::Localization::resetForTesting();
}

TEST(SettingsSwitch, IsHeardAsACheckBoxNamedByItsTitle) {
    QWidget host;
    auto* toggle = new SettingsSwitch(QStringLiteral("Scan when Deruzev opens"), std::nullopt, &host);
    host.show();
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(toggle);
    ASSERT_NE(accessible, nullptr);
    EXPECT_EQ(accessible->role(), QAccessible::CheckBox);
    EXPECT_EQ(accessible->text(QAccessible::Name), "Scan when Deruzev opens");
    int clicks = 0;
    QObject::connect(toggle, &SettingsSwitch::clicked, [&] { ++clicks; });
    toggle->showOn(true);
    EXPECT_TRUE(toggle->isChecked());
    EXPECT_EQ(clicks, 0) << "showing a value is no click";
}

} // namespace
} // namespace deruzev
