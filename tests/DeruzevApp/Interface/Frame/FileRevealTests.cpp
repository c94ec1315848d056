#include "DeruzevApp/Interface/FakeFileManager.h"
#include "DeruzevApp/Support/EventLoop.h"
#include "Interface/Frame/FileReveal.h"
#include "Support/Localization.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QClipboard>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPointer>
#include <QStringList>
#include <cstdlib>
#include <vector>

using namespace deruzev;
using deruzev::test::FakeFileManagerOnBus;
using deruzev::test::hasSessionBus;

namespace {

// The paths the user was told instead of being shown them.
struct ToldPaths {
    std::vector<std::filesystem::path> paths;
    DesktopFileReveal::Unshown teller() {
        return [this](const std::filesystem::path& path) { paths.push_back(path); };
    }
};

} // namespace

TEST(FileReveal, ItemsAreFileURLsWithoutTrailingSlashesAndTheirFoldersAreTheParents) {
    struct Case {
        std::filesystem::path item;
        QString url;
        QString folder;
    };
    const Case cases[] = {
        {"/home/u/.local/share/Trash/files/report.pdf", "file:///home/u/.local/share/Trash/files/report.pdf",
         "file:///home/u/.local/share/Trash/files"},
        // A folder's Trash place ends with a slash: the folder itself is shown.
        {"/home/u/.local/share/Trash/files/Build/", "file:///home/u/.local/share/Trash/files/Build",
         "file:///home/u/.local/share/Trash/files"},
        {"/mnt/x/.Trash-0/files/a b#c%d", "file:///mnt/x/.Trash-0/files/a%20b%23c%25d", "file:///mnt/x/.Trash-0/files"},
        {"/", "file:///", "file:///"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DesktopFileReveal::itemURL(c.item).toString(QUrl::FullyEncoded), c.url) << c.item;
        EXPECT_EQ(DesktopFileReveal::folderURL(c.item).toString(QUrl::FullyEncoded), c.folder) << c.item;
    }
}

TEST(FileReveal, NewUserWithoutABusThePathIsToldAtOnceAndNothingOpens) {
    ToldPaths told;
    std::vector<bool> answers;
    DesktopFileReveal reveal(QDBusConnection(QStringLiteral("deruzev-no-such-connection")), told.teller());
    reveal.setAnsweredForTesting([&](bool shown) { answers.push_back(shown); });
    reveal.reveal("/home/u/.local/share/Trash/files/Build/");
    reveal.showFolder("/home/u/.config/autostart");
    EXPECT_EQ(told.paths, (std::vector<std::filesystem::path>{"/home/u/.local/share/Trash/files/Build",
                                                              "/home/u/.config/autostart"}));
    EXPECT_EQ(answers, (std::vector<bool>{false, false}));
}

TEST(FileReveal, NewUserThePathIsToldInAMessageWhoseButtonCopiesIt) {
    const std::filesystem::path item = "/home/u/.local/share/Trash/files/a b.txt";
    QPointer<QWidget> told = DesktopFileReveal::tellPath(item);
    ASSERT_TRUE(told);
    auto* box = qobject_cast<QMessageBox*>(told.data());
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->isVisible());
    EXPECT_FALSE(box->isModal()) << "nothing waits for it";
    EXPECT_EQ(box->text(), QString::fromStdString(duruzivoza::L("reveal.unshown")));
    EXPECT_EQ(box->informativeText(), QStringLiteral("/home/u/.local/share/Trash/files/a b.txt"));
    QAbstractButton* copy = nullptr;
    for (QAbstractButton* button : box->buttons()) {
        if (button->text() == QString::fromStdString(duruzivoza::L("ui.row.copy_location"))) {
            copy = button;
        }
    }
    ASSERT_NE(copy, nullptr);
    QGuiApplication::clipboard()->clear();
    copy->click();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("/home/u/.local/share/Trash/files/a b.txt"));
    EXPECT_TRUE(box->isVisible()) << "copying leaves it up";
    EXPECT_EQ(box->button(QMessageBox::Ok)->text(), QString::fromStdString(duruzivoza::L("ui.detail.close")))
        << "in the interface's language";
    box->button(QMessageBox::Ok)->click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(told) << "gone once closed";
}

TEST(FileRevealOnBus, TheFileManagerIsAskedToShowTheItemAndNothingElseOpens) {
    if (!hasSessionBus()) {
        GTEST_SKIP() << "needs a private session bus (CTest runs it under dbus-run-session)";
    }
    FakeFileManagerOnBus fake;
    ASSERT_TRUE(fake.isRegistered());
    auto& manager = fake.manager;

    ToldPaths told;
    std::vector<bool> answers;
    DesktopFileReveal reveal(QDBusConnection::sessionBus(), told.teller());
    reveal.setAnsweredForTesting([&](bool shown) { answers.push_back(shown); });
    reveal.reveal("/home/u/.local/share/Trash/files/Build/");
    // Sent, not awaited.
    EXPECT_TRUE(manager.shown.empty());
    ASSERT_TRUE(deruzev::test::runUntil([&] { return !answers.empty(); }));
    EXPECT_EQ(answers, std::vector<bool>{true});
    ASSERT_EQ(manager.shown.size(), 1U);
    EXPECT_EQ(manager.shown.front(), QStringList{"file:///home/u/.local/share/Trash/files/Build"});
    EXPECT_EQ(manager.startupIDs.front(), QString());
    EXPECT_TRUE(told.paths.empty());
}

TEST(FileRevealOnBus, NewUserWithoutAFileManagerThePathIsToldAndNothingOpens) {
    if (!hasSessionBus()) {
        GTEST_SKIP() << "needs a private session bus (CTest runs it under dbus-run-session)";
    }
    ToldPaths told;
    std::vector<bool> answers;
    DesktopFileReveal reveal(QDBusConnection::sessionBus(), told.teller());
    reveal.setAnsweredForTesting([&](bool shown) { answers.push_back(shown); });
    reveal.reveal("/home/u/.local/share/Trash/files/a.txt");
    reveal.showFolder("/home/u/.config/autostart/");
    ASSERT_TRUE(deruzev::test::runUntil([&] { return answers.size() == 2; }));
    EXPECT_EQ(answers, (std::vector<bool>{false, false}));
    EXPECT_EQ(told.paths, (std::vector<std::filesystem::path>{"/home/u/.local/share/Trash/files/a.txt",
                                                              "/home/u/.config/autostart"}));
}

TEST(FileRevealOnBus, AFolderWindowIsAskedForWithTheFoldersURIAndNothingSelected) {
    if (!hasSessionBus()) {
        GTEST_SKIP() << "needs a private session bus (CTest runs it under dbus-run-session)";
    }
    FakeFileManagerOnBus fake;
    ASSERT_TRUE(fake.isRegistered());
    auto& manager = fake.manager;

    ToldPaths told;
    std::vector<bool> answers;
    DesktopFileReveal reveal(QDBusConnection::sessionBus(), told.teller());
    reveal.setAnsweredForTesting([&](bool shown) { answers.push_back(shown); });
    // A folder that does not exist is handed over unchanged.
    reveal.showFolder("/home/u/no such folder#1/");
    ASSERT_TRUE(deruzev::test::runUntil([&] { return !answers.empty(); }));
    EXPECT_EQ(answers, std::vector<bool>{true});
    EXPECT_TRUE(manager.shown.empty());
    ASSERT_EQ(manager.shownFolders.size(), 1U);
    EXPECT_EQ(manager.shownFolders.front(), QStringList{"file:///home/u/no%20such%20folder%231"});
    EXPECT_TRUE(told.paths.empty());
}
