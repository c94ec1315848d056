#include "DeruzevApp/Interface/FakeTimers.h"
#include "Interface/Applications/UninstallDropTarget.h"
#include "Support/Localization.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QWidget>

using namespace deruzev;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

struct DropFixture {
    test::FakeTimers timers;
    QWidget area;
    std::vector<fs::path> dropped;
    UninstallDropTarget target{area, [this](const fs::path& bundle) { dropped.push_back(bundle); }, timers};

    DropFixture() { area.resize(600, 400); }

    // Drags URLs in and drops them as the window system would; answers
    // whether the drop was taken.
    bool dragAndDrop(const QList<QUrl>& urls, bool& outlinedDuringDrag) {
        QMimeData data;
        data.setUrls(urls);
        QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&area, &enter);
        outlinedDuringDrag = target.isTargeted() && !target.outline()->isHidden();
        QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&area, &drop);
        return drop.isAccepted();
    }
};

} // namespace

TEST(UninstallDropTarget, OnlyALocalApplicationBundleIsTaken) {
    struct Case {
        QList<QUrl> urls;
        std::optional<fs::path> taken;
    };
    const std::vector<Case> cases{
        {{QUrl::fromLocalFile("/home/u/Foo.app")}, fs::path("/home/u/Foo.app")},
        // The second file is the bundle: it is taken, the document ignored.
        {{QUrl::fromLocalFile("/home/u/Notes.txt"), QUrl::fromLocalFile("/home/u/Bar.app"),
          QUrl::fromLocalFile("/home/u/Baz.app")},
         fs::path("/home/u/Bar.app")},
        {{QUrl("file://localhost/opt/Tool.app")}, fs::path("/opt/Tool.app")},
        {{QUrl("file:///opt/Slash.app/")}, fs::path("/opt/Slash.app")},
        {{QUrl("https://x/Foo.app")}, std::nullopt},
        {{QUrl("file://server/share/Foo.app")}, std::nullopt},
        {{QUrl::fromLocalFile("/home/u/Foo.APP")}, std::nullopt},
        {{QUrl::fromLocalFile("/home/u/Foo.app.zip")}, std::nullopt},
        {{QUrl::fromLocalFile("/home/u/Notes.txt")}, std::nullopt},
        {{}, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(UninstallDropTarget::acceptedBundle(c.urls), c.taken)
            << (c.urls.isEmpty() ? std::string("none") : c.urls.front().toString().toStdString());
    }
}

TEST(UninstallDropTarget, ADroppedBundleIsHandedOnAndTheOutlineShowsOnlyDuringTheDrag) {
    DropFixture f;
    f.area.show();
    EXPECT_TRUE(f.target.outline()->isHidden());
    bool outlined = false;
    EXPECT_TRUE(
        f.dragAndDrop({QUrl::fromLocalFile("/home/u/Notes.txt"), QUrl::fromLocalFile("/home/u/Foo.app")}, outlined));
    EXPECT_TRUE(outlined);
    EXPECT_EQ(f.dropped, std::vector<fs::path>{"/home/u/Foo.app"});
    EXPECT_TRUE(f.target.outline()->isHidden());
    EXPECT_FALSE(f.target.refusedDrop());
    EXPECT_TRUE(f.target.banner()->isHidden());
}

TEST(UninstallDropTarget, ARefusalShowsForFiveSecondsOrUntilTheNextDrag) {
    DropFixture f;
    f.area.show();
    bool outlined = false;
    EXPECT_FALSE(f.dragAndDrop({QUrl::fromLocalFile("/home/u/Notes.txt")}, outlined));
    EXPECT_TRUE(f.dropped.empty());
    EXPECT_TRUE(f.target.refusedDrop());
    EXPECT_FALSE(f.target.banner()->isHidden());
    EXPECT_EQ(f.target.banner()->accessibleName().toStdString(), duruzivoza::L("uninstall.target.refused"));
    EXPECT_EQ(f.target.banner()->geometry().top(), 12);
    f.timers.advanceTo(4999ms);
    EXPECT_TRUE(f.target.refusedDrop());
    f.timers.advanceTo(5000ms);
    EXPECT_FALSE(f.target.refusedDrop());
    EXPECT_TRUE(f.target.banner()->isHidden());

    // A web address is refused too; a new drag hides the banner at once and
    // its timer goes with it.
    EXPECT_FALSE(f.dragAndDrop({QUrl("https://x/Foo.app")}, outlined));
    EXPECT_TRUE(f.target.refusedDrop());
    f.timers.advanceTo(7000ms);
    f.target.setTargeted(true);
    EXPECT_FALSE(f.target.refusedDrop());
    EXPECT_TRUE(f.target.banner()->isHidden());
    EXPECT_EQ(f.timers.pendingCount(), 0u);
    f.target.setTargeted(false);
    EXPECT_TRUE(f.dropped.empty());

    // Leaving the screen ends a refusal.
    EXPECT_FALSE(f.target.drop({QUrl::fromLocalFile("/x/Notes.txt")}));
    f.area.hide();
    EXPECT_FALSE(f.target.refusedDrop());
    EXPECT_EQ(f.timers.pendingCount(), 0u);
}

TEST(UninstallDropTarget, NewUserTheRefusalNeverCoversTheSearchField) {
    // The picker's search field stands at the top of the uninstaller, where
    // the refusal would come: the refusal goes below it.
    DropFixture f;
    auto* column = new QWidget(&f.area);
    column->setGeometry(0, 0, 300, 400);
    auto* search = new QLineEdit(column);
    search->setGeometry(16, 10, 268, 28);
    f.area.show();
    f.target.drop({QUrl::fromLocalFile("/home/user/Notes.txt")});
    ASSERT_TRUE(f.target.refusedDrop());
    const QRect field(search->mapTo(&f.area, QPoint(0, 0)), search->size());
    EXPECT_FALSE(f.target.banner()->geometry().intersects(field));
    EXPECT_GT(f.target.banner()->geometry().top(), field.bottom());
    EXPECT_LT(f.target.banner()->geometry().top(), field.bottom() + 20) << "just below it, not far down";
    // A hidden field takes no room from the banner.
    f.target.clearRefusal();
    search->hide();
    f.target.drop({QUrl::fromLocalFile("/home/user/Notes.txt")});
    EXPECT_EQ(f.target.banner()->geometry().top(), 12);
}

TEST(UninstallDropTarget, NewUserTheRefusalNeverCoversAPartThatAskedToStayClear) {
    // The chosen application's header (its name and facts) stays readable:
    // the refusal goes just below it.
    DropFixture f;
    auto* header = new QWidget(&f.area);
    header->setGeometry(320, 24, 260, 60);
    UninstallDropTarget::keepClear(*header);
    f.area.show();
    f.target.drop({QUrl::fromLocalFile("/home/user/Downloads/notes.txt")});
    ASSERT_TRUE(f.target.refusedDrop());
    const QRect kept(header->mapTo(&f.area, QPoint(0, 0)), header->size());
    EXPECT_FALSE(f.target.banner()->geometry().intersects(kept));
    EXPECT_GT(f.target.banner()->geometry().top(), kept.bottom());
    EXPECT_LT(f.target.banner()->geometry().top(), kept.bottom() + 20);
}
