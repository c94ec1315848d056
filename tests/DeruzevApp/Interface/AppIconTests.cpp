#include "Applications/AppIcon.h"
#include "Applications/ApplicationIcons.h"
#include "TestSupport/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <map>

using namespace deruzev;
using duruzivoza::test::TemporaryFolder;

namespace {

// A one-colour picture written as a PNG file.
void writePicture(const std::filesystem::path& file, QColor colour) {
    std::filesystem::create_directories(file.parent_path());
    QImage image(32, 32, QImage::Format_ARGB32);
    image.fill(colour);
    ASSERT_TRUE(image.save(QString::fromStdString(file.string()), "PNG"));
}

QColor centreOf(const QIcon& icon) {
    const QImage image = icon.pixmap(16, 16).toImage();
    return image.isNull() ? QColor() : image.pixelColor(image.width() / 2, image.height() / 2);
}

} // namespace

TEST(ApplicationIcons, FindTheIconOfABundleOrAnEntryThroughItsDesktopEntry) {
    TemporaryFolder folder;
    const auto data = folder / "share";
    const std::string editor = (folder / "apps/Editor.app").string();
    const std::string viewer = (folder / "apps/Viewer.app").string();
    writePicture(folder / "pictures/editor.png", Qt::red);
    writePicture(data / "pixmaps/viewer-icon.png", Qt::blue);
    folder.write("share/applications/editor.desktop",
                 "[Desktop Entry]\nName=Editor\nExec=" + editor +
                     "/bin/editor %F\nIcon=" + (folder / "pictures/editor.png").string() + "\n");
    folder.write("share/applications/viewer.desktop",
                 "[Desktop Entry]\nName=Viewer\nExec=\"" + viewer + "/viewer\"\nIcon=viewer-icon\n");

    EXPECT_EQ(centreOf(ApplicationIcons::lookUp(editor, {data})), QColor(Qt::red));
    // A theme name the theme does not know is looked for among the pixmaps.
    EXPECT_EQ(centreOf(ApplicationIcons::lookUp(viewer, {data})), QColor(Qt::blue));
    // An entry file stands for itself.
    EXPECT_EQ(centreOf(ApplicationIcons::lookUp((data / "applications/viewer.desktop").string(), {data})),
              QColor(Qt::blue));
    // Without an entry the answer is the desktop's own for the path; it never throws.
    EXPECT_NO_THROW(ApplicationIcons::lookUp((folder / "apps/Nothing.app").string(), {data}));
}

TEST(ApplicationIcons, LookEachPathUpOnceAndKeepTheAnswer) {
    TemporaryFolder folder;
    std::map<std::string, int> lookups;
    ApplicationIcons::Override lookup([&](const std::string& path) {
        ++lookups[path];
        return std::filesystem::exists(path) ? QIcon(QString::fromStdString(path)) : QIcon();
    });
    const std::string missing = (folder / "Later.png").string();

    AppIcon small(missing, 14);
    AppIcon large(missing, 36);
    EXPECT_EQ(small.size(), QSize(14, 14));
    EXPECT_EQ(large.size(), QSize(36, 36));
    small.grab();
    large.grab();
    EXPECT_EQ(lookups[missing], 1);
    EXPECT_TRUE(ApplicationIcons::icon(missing).isNull());

    // Something made at that path later still shows what was kept.
    writePicture(missing, Qt::green);
    EXPECT_TRUE(ApplicationIcons::icon(missing).isNull());
    EXPECT_EQ(lookups[missing], 1);

    const std::string present = (folder / "Now.png").string();
    writePicture(present, Qt::green);
    QImage canvas(36, 36, QImage::Format_ARGB32);
    canvas.fill(Qt::transparent);
    {
        QPainter painter(&canvas);
        AppIcon::paint(painter, QRectF(0, 0, 36, 36), present);
        AppIcon::paint(painter, QRectF(0, 0, 14, 14), present);
    }
    EXPECT_EQ(lookups[present], 1);
    // Stretched over the whole square, with nothing added around it.
    EXPECT_EQ(canvas.pixelColor(0, 0), QColor(Qt::green));
    EXPECT_EQ(canvas.pixelColor(35, 35), QColor(Qt::green));
}
