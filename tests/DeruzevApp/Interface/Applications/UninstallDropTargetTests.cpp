#include "DeruzevApp/Interface/FakeTimers.h"
#include "Interface/Applications/UninstallDropTarget.h"
#include "Support/Localization.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QWidget>
#include <fstream>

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

TEST(UninstallDropTarget, OnlyALocalFileIsReadAndANewUserAppImageIsTakenThisPlatformFolderNamedAppIsNot) {
    // Files of this machine only; among them, the first application is
    // taken. Here an application bundle means nothing: a folder "Foo.app" is
    // a folder like any other.
    const auto root = fs::temp_directory_path() / ("deruzev-drop-" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::create_directories(root / "Foo.app/Contents");
    {
        std::ofstream(root / "Foo.app/Contents/Info.plist") << "<plist><dict/></plist>";
        std::ofstream(root / "Gizmo-0.9-x86_64.AppImage") << "\x7f"
                                                             "ELF";
        std::ofstream(root / "Notes.txt") << "notes";
    }
    const auto local = [&](const char* name) {
        return QUrl::fromLocalFile(QString::fromStdString((root / name).string()));
    };
    struct Case {
        QList<QUrl> urls;
        std::optional<fs::path> taken;
        std::string refusal;
    };
    const std::vector<Case> cases{
        {{local("Gizmo-0.9-x86_64.AppImage")}, root / "Gizmo-0.9-x86_64.AppImage", ""},
        // The second file is the application: it is taken, the others ignored.
        {{local("Notes.txt"), local("Gizmo-0.9-x86_64.AppImage"), local("Foo.app")},
         root / "Gizmo-0.9-x86_64.AppImage",
         ""},
        {{local("Foo.app")}, std::nullopt, duruzivoza::L("uninstall.target.refused")},
        {{QUrl("https://x/Gizmo.AppImage")}, std::nullopt, duruzivoza::L("uninstall.target.refused")},
        {{QUrl("file://server/share/Gizmo.AppImage")}, std::nullopt, duruzivoza::L("uninstall.target.refused")},
        {{local("Notes.txt")}, std::nullopt, duruzivoza::L("uninstall.target.refused")},
    };
    for (const auto& c : cases) {
        DropFixture f;
        const bool taken = f.target.drop(c.urls);
        const auto what = c.urls.front().toString().toStdString();
        EXPECT_EQ(taken, c.taken.has_value()) << what;
        EXPECT_EQ(f.dropped, c.taken ? std::vector<fs::path>{*c.taken} : std::vector<fs::path>{}) << what;
        if (!c.taken) {
            EXPECT_EQ(f.target.banner()->accessibleName().toStdString(), c.refusal) << what;
        }
    }
    EXPECT_EQ(UninstallDropTarget::localFile(QUrl("file://localhost/opt/Tool.AppImage")),
              fs::path("/opt/Tool.AppImage"));
    EXPECT_EQ(UninstallDropTarget::localFile(QUrl("file:///opt/Slash/")), fs::path("/opt/Slash"));
    fs::remove_all(root);
}

TEST(UninstallDropTarget, ADroppedApplicationIsHandedOnAndTheOutlineShowsOnlyDuringTheDrag) {
    const auto root = fs::temp_directory_path() / ("deruzev-dropped-" + std::to_string(::getpid()));
    fs::create_directories(root);
    const auto image = root / "Foo.AppImage";
    std::ofstream(image) << "image";
    DropFixture f;
    f.area.show();
    EXPECT_TRUE(f.target.outline()->isHidden());
    bool outlined = false;
    EXPECT_TRUE(f.dragAndDrop(
        {QUrl::fromLocalFile("/home/u/Notes.txt"), QUrl::fromLocalFile(QString::fromStdString(image.string()))},
        outlined));
    fs::remove_all(root);
    EXPECT_TRUE(outlined);
    EXPECT_EQ(f.dropped, std::vector<fs::path>{image});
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

TEST(UninstallDropTarget, NewUserARefusalTooLongForTheAreaWrapsInsteadOfBeingCut) {
    // German and Japanese say it in more room than a narrow window offers:
    // the banner keeps inside the area and grows a line instead.
    DropFixture f;
    f.area.show();
    f.target.drop({QUrl::fromLocalFile("/home/user/Notes.txt")});
    const int oneLine = f.target.banner()->height();
    f.target.clearRefusal();
    f.area.resize(260, 400);
    f.target.drop({QUrl::fromLocalFile("/home/user/Notes.txt")});
    const QRect narrow = f.target.banner()->geometry();
    EXPECT_LE(narrow.width(), 260 - 24);
    EXPECT_GE(narrow.left(), 12);
    EXPECT_GT(narrow.height(), oneLine) << "wrapped onto more lines";
}
