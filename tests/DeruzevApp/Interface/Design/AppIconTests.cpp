#include "Interface/Design/AppIcon.h"
#include "Interface/Design/ApplicationIcons.h"
#include "TestSupport/TemporaryFolder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QImage>
#include <QPainter>
#include <QPixmap>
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
    // Without an entry the answer is the neutral symbol, never a file-type icon.
    EXPECT_EQ(ApplicationIcons::lookUp((folder / "apps/Nothing.app").string(), {data}).cacheKey(),
              ApplicationIcons::neutral().cacheKey());
}

namespace {

// Writes a bundle whose Info.plist names `iconFile` (none when empty).
std::filesystem::path writeIconBundle(const TemporaryFolder& folder, const std::string& name,
                                      const std::string& iconFile) {
    const std::string entry = iconFile.empty() ? "" : "<key>CFBundleIconFile</key><string>" + iconFile + "</string>";
    folder.write("apps/" + name + ".app/Contents/Info.plist",
                 "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
                 "<key>CFBundleExecutable</key><string>" +
                     name + "</string>" + entry + "</dict></plist>\n");
    return folder / ("apps/" + name + ".app");
}

// A one-colour picture written as an ICNS file (the format bundles use).
void writeIcns(const std::filesystem::path& file, QColor colour) {
    std::filesystem::create_directories(file.parent_path());
    QImage image(128, 128, QImage::Format_ARGB32);
    image.fill(colour);
    ASSERT_TRUE(image.save(QString::fromStdString(file.string()), "ICNS")) << "the ICNS image plugin is missing";
}

} // namespace

// A folder named like an application bundle is a folder here: its Info.plist
// is never read; it shows the icon of the desktop entry whose program lies
// in it, else the neutral symbol.
TEST(ApplicationIcons, ThisPlatformAFolderShowsItsEntrysIconNeverItsPropertyListsOrTheNeutralSymbol) {
    TemporaryFolder folder;
    const auto data = folder / "share";
    const auto icns = writeIconBundle(folder, "Icns", "Picture");
    writeIcns(icns / "Contents/Resources/Picture.icns", Qt::red);
    const auto png = writeIconBundle(folder, "Png", "picture.png");
    writePicture(png / "Contents/Resources/picture.png", Qt::blue);
    const auto none = writeIconBundle(folder, "None", "");
    const auto missing = writeIconBundle(folder, "Missing", "Gone");
    const auto escaping = writeIconBundle(folder, "Escaping", "../x");
    writePicture(escaping / "Contents/x.icns", Qt::red);
    const auto fifo = writeIconBundle(folder, "Fifo", "Pipe.icns");
    std::filesystem::create_directories(fifo / "Contents/Resources");
    ASSERT_EQ(::mkfifo((fifo / "Contents/Resources/Pipe.icns").c_str(), 0600), 0);
    const auto entryOnly = writeIconBundle(folder, "Entry", "");
    writePicture(folder / "pictures/entry.png", Qt::green);
    folder.write("share/applications/entry.desktop",
                 "[Desktop Entry]\nName=Entry\nExec=" + entryOnly.string() +
                     "/bin/entry\nIcon=" + (folder / "pictures/entry.png").string() + "\n");
    const auto escapingEntry = writeIconBundle(folder, "EscapingEntry", "");
    folder.write("share/applications/escaping.desktop",
                 "[Desktop Entry]\nName=E\nExec=" + escapingEntry.string() + "/bin/e\nIcon=../pictures/entry\n");

    const QColor neutral;
    const struct {
        std::filesystem::path bundle;
        QColor centre; // invalid: the neutral symbol
    } cases[] = {
        {icns, neutral},        {png, neutral},           {none, neutral},
        {missing, neutral},     {escaping, neutral},      {fifo, neutral},
        {entryOnly, Qt::green}, {escapingEntry, neutral}, {folder / "apps/Absent.app", neutral},
    };
    for (const auto& c : cases) {
        const QIcon icon = ApplicationIcons::lookUp(c.bundle.string(), {data});
        if (c.centre.isValid()) {
            EXPECT_EQ(centreOf(icon), c.centre) << c.bundle;
        } else {
            EXPECT_EQ(icon.cacheKey(), ApplicationIcons::neutral().cacheKey()) << c.bundle;
        }
    }
}

TEST(ApplicationIcons, AThemeNameComesFromTheIconTheme) {
    TemporaryFolder folder;
    folder.write("themes/fixture/index.theme",
                 "[Icon Theme]\nName=fixture\nDirectories=32x32/apps\n\n[32x32/apps]\nSize=32\nType=Fixed\n");
    writePicture(folder / "themes/fixture/32x32/apps/fixture-editor.png", Qt::magenta);
    const auto bundle = writeIconBundle(folder, "Themed", "");
    folder.write("share/applications/themed.desktop",
                 "[Desktop Entry]\nName=Themed\nExec=" + bundle.string() + "/bin/themed\nIcon=fixture-editor\n");
    const QStringList paths = QIcon::themeSearchPaths();
    const QString theme = QIcon::themeName();
    QIcon::setThemeSearchPaths({QString::fromStdString((folder / "themes").string())});
    QIcon::setThemeName("fixture");

    EXPECT_EQ(centreOf(ApplicationIcons::lookUp(bundle.string(), {folder / "share"})), QColor(Qt::magenta));

    QIcon::setThemeName(theme);
    QIcon::setThemeSearchPaths(paths);
}

TEST(ApplicationIcons, CurrentLooksABundleUpAgainOnlyWhenItChanged) {
    TemporaryFolder folder;
    std::map<std::string, int> lookups;
    ApplicationIcons::Override lookup([&](const std::string& path) {
        ++lookups[path];
        return ApplicationIcons::lookUp(path, {folder / "share"});
    });
    const auto bundle = writeIconBundle(folder, "Sized", "");
    writePicture(folder / "pictures/sized.png", Qt::red);
    folder.write("share/applications/sized.desktop",
                 "[Desktop Entry]\nName=Sized\nExec=" + bundle.string() +
                     "/bin/sized\nIcon=" + (folder / "pictures/sized.png").string() + "\n");
    std::filesystem::last_write_time(bundle, std::filesystem::file_time_type(std::chrono::hours(100)));

    QImage canvas(64, 64, QImage::Format_ARGB32);
    {
        QPainter painter(&canvas);
        painter.drawPixmap(0, 0, ApplicationIcons::current(bundle.string()).pixmap(16, 16));
        painter.drawPixmap(0, 0, ApplicationIcons::current(bundle.string()).pixmap(64, 64));
    }
    EXPECT_EQ(lookups[bundle.string()], 1) << "two sizes, one decode";
    EXPECT_NE(ApplicationIcons::current(bundle.string()).cacheKey(), ApplicationIcons::neutral().cacheKey());

    // Updated in place: the bundle's own time changes.
    std::filesystem::last_write_time(bundle, std::filesystem::file_time_type(std::chrono::hours(200)));
    ApplicationIcons::current(bundle.string());
    ApplicationIcons::icon(bundle.string());
    EXPECT_EQ(lookups[bundle.string()], 2);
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
