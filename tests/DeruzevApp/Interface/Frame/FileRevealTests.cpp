#include "DeruzevApp/Interface/FakeFileManager.h"
#include "DeruzevApp/Support/EventLoop.h"
#include "Interface/Frame/FileReveal.h"

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QStringList>
#include <cstdlib>
#include <vector>

using namespace deruzev;
using deruzev::test::FakeFileManagerOnBus;
using deruzev::test::hasSessionBus;

namespace {

struct OpenedFolders {
    std::vector<QUrl> folders;
    DesktopFileReveal::OpenFolder opener() {
        return [this](const QUrl& folder) { folders.push_back(folder); };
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

TEST(FileReveal, WithoutABusTheItemsFolderIsOpenedAtOnce) {
    OpenedFolders opened;
    DesktopFileReveal reveal(QDBusConnection(QStringLiteral("deruzev-no-such-connection")), opened.opener());
    reveal.reveal("/home/u/.local/share/Trash/files/a");
    EXPECT_EQ(opened.folders, (std::vector<QUrl>{QUrl("file:///home/u/.local/share/Trash/files")}));
}

TEST(FileRevealOnBus, TheFileManagerIsAskedToShowTheItemAndNothingElseOpens) {
    if (!hasSessionBus()) {
        GTEST_SKIP() << "needs a private session bus (CTest runs it under dbus-run-session)";
    }
    FakeFileManagerOnBus fake;
    ASSERT_TRUE(fake.isRegistered());
    auto& manager = fake.manager;

    OpenedFolders opened;
    std::vector<bool> answers;
    DesktopFileReveal reveal(QDBusConnection::sessionBus(), opened.opener());
    reveal.setAnsweredForTesting([&](bool shown) { answers.push_back(shown); });
    reveal.reveal("/home/u/.local/share/Trash/files/Build/");
    // Sent, not awaited.
    EXPECT_TRUE(manager.shown.empty());
    ASSERT_TRUE(deruzev::test::runUntil([&] { return !answers.empty(); }));
    EXPECT_EQ(answers, std::vector<bool>{true});
    ASSERT_EQ(manager.shown.size(), 1U);
    EXPECT_EQ(manager.shown.front(), QStringList{"file:///home/u/.local/share/Trash/files/Build"});
    EXPECT_EQ(manager.startupIDs.front(), QString());
    EXPECT_TRUE(opened.folders.empty());
}

TEST(FileRevealOnBus, WithoutAFileManagerTheFolderOpensInstead) {
    if (!hasSessionBus()) {
        GTEST_SKIP() << "needs a private session bus (CTest runs it under dbus-run-session)";
    }
    OpenedFolders opened;
    std::vector<bool> answers;
    DesktopFileReveal reveal(QDBusConnection::sessionBus(), opened.opener());
    reveal.setAnsweredForTesting([&](bool shown) { answers.push_back(shown); });
    reveal.reveal("/home/u/.local/share/Trash/files/a.txt");
    ASSERT_TRUE(deruzev::test::runUntil([&] { return !answers.empty(); }));
    EXPECT_EQ(answers, std::vector<bool>{false});
    EXPECT_EQ(opened.folders, (std::vector<QUrl>{QUrl("file:///home/u/.local/share/Trash/files")}));
}

TEST(FileReveal, WithoutABusNoFolderWindowIsOpenedOtherwise) {
    OpenedFolders opened;
    std::vector<bool> answers;
    DesktopFileReveal reveal(QDBusConnection(QStringLiteral("deruzev-no-such-connection")), opened.opener());
    reveal.setAnsweredForTesting([&](bool shown) { answers.push_back(shown); });
    reveal.showFolder("/home/u/Library");
    EXPECT_EQ(answers, std::vector<bool>{false});
    EXPECT_TRUE(opened.folders.empty());
}

TEST(FileRevealOnBus, AFolderWindowIsAskedForWithTheFoldersURIAndNothingSelected) {
    if (!hasSessionBus()) {
        GTEST_SKIP() << "needs a private session bus (CTest runs it under dbus-run-session)";
    }
    FakeFileManagerOnBus fake;
    ASSERT_TRUE(fake.isRegistered());
    auto& manager = fake.manager;

    OpenedFolders opened;
    std::vector<bool> answers;
    DesktopFileReveal reveal(QDBusConnection::sessionBus(), opened.opener());
    reveal.setAnsweredForTesting([&](bool shown) { answers.push_back(shown); });
    // A folder that does not exist is handed over unchanged.
    reveal.showFolder("/home/u/no such folder#1/");
    ASSERT_TRUE(deruzev::test::runUntil([&] { return !answers.empty(); }));
    EXPECT_EQ(answers, std::vector<bool>{true});
    EXPECT_TRUE(manager.shown.empty());
    ASSERT_EQ(manager.shownFolders.size(), 1U);
    EXPECT_EQ(manager.shownFolders.front(), QStringList{"file:///home/u/no%20such%20folder%231"});
    EXPECT_TRUE(opened.folders.empty());
}
