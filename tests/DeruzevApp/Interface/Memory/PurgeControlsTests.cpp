#include "DeruzevApp/Interface/WidgetText.h"
#include "DeruzevApp/Support/EventLoop.h"
#include "DeruzevApp/Support/FakePrivilegedHelper.h"
#include "DeruzevApp/Support/StoreFixture.h"
#include "Interface/Memory/PurgeMemoryButton.h"
#include "Interface/Memory/PurgeStatusLine.h"
#include "Store/Sessions/CleanerStore.h"
#include "Store/Sessions/MemoryControls.h"
#include "Support/ByteCountText.h"
#include "Support/Localization.h"

#include <gtest/gtest.h>

#include <QPushButton>
#include <QVBoxLayout>
#include <memory>

using namespace deruzev;
using namespace deruzev::test;
using duruzivoza::L;
using State = duruzivoza::PrivilegedHelperState;

namespace {

// A store over a fake helper; free memory reads `before` and then `after`.
struct PurgeStore {
    std::shared_ptr<FakePrivilegedHelper> helper = std::make_shared<FakePrivilegedHelper>();
    std::unique_ptr<CleanerStore> store;

    PurgeStore(std::int64_t before = 1000, std::int64_t after = 1000) {
        auto parts = quietParts([] { return CleanerStore::CleanerList{}; });
        parts.privilegedHelper = helper;
        auto reads = std::make_shared<int>(0);
        parts.readSnapshot = [reads, before, after] {
            duruzivoza::MemorySnapshot snapshot;
            snapshot.freeBytes = (*reads)++ == 0 ? before : after;
            return snapshot;
        };
        store = std::make_unique<CleanerStore>(std::move(parts));
    }
    ~PurgeStore() {
        helper->answerApproval(false);
        helper->releasePurges();
    }

    bool purge() {
        bool done = false;
        store->memory().purgeMemory([&] { done = true; });
        return runUntil([&] { return done; });
    }
};

} // namespace

TEST(PurgeStatusLine, ShowsTheOutcomeOfTheLastPurge) {
    struct Case {
        const char* name;
        State state;
        std::optional<State> install;
        std::int64_t before, after;
        QString text;
        bool failure;
        bool link;
    };
    const Case cases[] = {
        {"freed", State::ready, State::ready, 1000, 1'501'000, qtText(L("menu.memory.purge.freed", "1.5 MB")), false,
         false},
        {"one byte", State::ready, State::ready, 1000, 1001,
         qtText(L("menu.memory.purge.freed", duruzivoza::ByteCountText::numericFile(1))), false, false},
        {"nothing", State::ready, State::ready, 1000, 1000, qtText(L("menu.memory.purge.nothing")), false, false},
        {"less than before", State::ready, State::ready, 5000, 1000, qtText(L("menu.memory.purge.nothing")), false,
         false},
        {"installation throws", State::notInstalled, std::nullopt, 0, 0, QStringLiteral("installation refused"), true,
         false},
        {"still not installed", State::notInstalled, State::notInstalled, 0, 0, qtText(L("memory.helper.unavailable")),
         false, false},
        {"unavailable", State::unavailable, State::ready, 0, 0, qtText(L("memory.helper.unavailable")), false, false},
        {"needs approval", State::needsApproval, State::ready, 0, 0, qtText(L("memory.helper.approval")), false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PurgeStore fixture(c.before, c.after);
        fixture.helper->stateAnswer = c.state;
        fixture.helper->installAnswer = c.install;
        PurgeStatusLine line(*fixture.store, QFont());
        line.resize(200, 100);
        if (c.state == State::needsApproval) {
            fixture.store->memory().purgeMemory();
        } else {
            ASSERT_TRUE(fixture.purge());
        }
        EXPECT_FALSE(line.isHidden());
        EXPECT_EQ(line.text(), c.text);
        EXPECT_EQ(line.textColour(), c.failure ? Brand::failure() : Brand::secondaryLabel());
        EXPECT_EQ(line.approvalLink()->isHidden(), !c.link);
    }
}

TEST(PurgeStatusLine, TakesNoSpaceBeforeTheFirstPurgeAndWrapsALongFailure) {
    PurgeStore fixture;
    QWidget host;
    auto* layout = new QVBoxLayout(&host);
    auto* line = new PurgeStatusLine(*fixture.store, QFont(), &host);
    layout->addWidget(line);
    host.resize(120, 400);
    host.show();
    EXPECT_TRUE(line->isHidden());
    EXPECT_TRUE(line->text().isEmpty());

    // A message is outside text: never markup, wrapping, controls escaped.
    fixture.helper->stateAnswer = State::notInstalled;
    fixture.helper->installAnswer = std::nullopt;
    ASSERT_TRUE(fixture.purge());
    settle();
    EXPECT_TRUE(line->isVisible());
    EXPECT_GT(line->height(), 0);
    EXPECT_EQ(line->text(), QStringLiteral("installation refused"));
}

TEST(PurgeStatusLine, TheApprovalLinkOpensTheApprovalOnceAndChangesNoStatus) {
    PurgeStore fixture;
    fixture.helper->stateAnswer = State::needsApproval;
    PurgeStatusLine line(*fixture.store, QFont());
    fixture.store->memory().purgeMemory();
    ASSERT_EQ(fixture.store->memory().purgeStatus(), MemoryPurgeStatus::needsApproval());
    const int opened = fixture.helper->approvalsOpened;
    line.approvalLink()->click();
    EXPECT_EQ(fixture.helper->approvalsOpened, opened + 1);
    EXPECT_EQ(fixture.store->memory().purgeStatus(), MemoryPurgeStatus::needsApproval());
    EXPECT_EQ(line.approvalLink()->text(), qtText(L("memory.helper.open_settings")));
}

TEST(PurgeMemoryButton, IsDisabledExactlyWhileAPurgeWorks) {
    PurgeStore fixture(1000, 3000);
    fixture.helper->holdsPurges = true;
    PurgeMemoryButton button(*fixture.store, false);
    PurgeStatusLine line(*fixture.store, QFont());
    EXPECT_TRUE(button.isEnabled());
    EXPECT_EQ(button.text(), qtText(L("menu.memory.purge")));
    EXPECT_EQ(button.symbol(), QStringLiteral("memorychip"));
    EXPECT_EQ(button.toolTip(), qtText(L("memory.purge.help")).toHtmlEscaped());

    button.click();
    ASSERT_EQ(fixture.store->memory().purgeStatus(), MemoryPurgeStatus::working());
    EXPECT_FALSE(button.isEnabled());
    EXPECT_EQ(line.text(), qtText(L("memory.purge.working")));
    // A second press while working starts nothing.
    button.click();
    fixture.helper->releasePurges();
    ASSERT_TRUE(
        runUntil([&] { return fixture.store->memory().purgeStatus().kind() == MemoryPurgeStatus::Kind::freed; }));
    EXPECT_TRUE(button.isEnabled());
    EXPECT_EQ(fixture.helper->purges, 1);
    EXPECT_EQ(line.text(), qtText(L("menu.memory.purge.freed", duruzivoza::ByteCountText::numericFile(2000))));
}

TEST(PurgeMemoryButton, FillsTheWidthOnlyWhenAsked) {
    PurgeStore fixture;
    for (const bool fills : {true, false}) {
        QWidget host;
        auto* layout = new QVBoxLayout(&host);
        layout->setContentsMargins(0, 0, 0, 0);
        auto* button = new PurgeMemoryButton(*fixture.store, fills, &host);
        layout->addWidget(button, 0, fills ? Qt::Alignment() : Qt::AlignLeading);
        host.resize(330, 80);
        host.show();
        settle();
        if (fills) {
            EXPECT_EQ(button->width(), 330);
        } else {
            EXPECT_EQ(button->width(), button->sizeHint().width());
            EXPECT_LT(button->width(), 330);
        }
    }
}
