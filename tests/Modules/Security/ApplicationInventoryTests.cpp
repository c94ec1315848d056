/*
 * Checks which application bundles ApplicationInventory finds, in what order and with how many
 * threads, and how findingOf turns a signature and a notarisation into one verdict. The scan tests
 * create folders on disk but replace the signature and provenance readers with fixed answers, so
 * no real signature is needed. The verdict table works on records filled by hand and scans
 * nothing.
 */
#include "Modules/Security/ApplicationInventory.h"
#include "TestSupport/AsNobody.h"
#include "TestSupport/TemporaryFolder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <set>
#include <thread>

using namespace duruzivoza;

namespace {

// Both readers are replaced. The signature reader ignores the path and looks only at the App Store
// flag, while the provenance reader sets that flag for Store.app alone. A notApplicable
// notarisation in a record therefore proves that provenance was read first and handed on to the
// signature reader.
ApplicationInventory fakeInventory(std::vector<std::filesystem::path> folders, unsigned threads = 0) {
    ApplicationInventory inventory(
        std::move(folders),
        [](const std::filesystem::path&, bool isFromAppStore) {
            ApplicationSignature signature;
            signature.signature = ProgramSignature::identified("Dev");
            signature.notarisation = isFromAppStore ? Notarisation::notApplicable() : Notarisation::notarised();
            return signature;
        },
        [](const std::filesystem::path& url) {
            DownloadProvenance provenance;
            provenance.isFromAppStore = url.filename() == "Store.app";
            return provenance;
        });
    inventory.maximumThreads = threads;
    return inventory;
}

// Keeps the order of the records, so comparisons check sorting as well as content.
std::vector<std::string> names(const std::vector<ApplicationRecord>& records) {
    std::vector<std::string> result;
    for (const auto& record : records) {
        result.push_back(record.name);
    }
    return result;
}

} // namespace

// Expected order is by path with capitals before small letters: C.app precedes b.app, and
// Utilities/Deep.app falls between File.app and b.app. Left out are Inner.app because bundles are
// not entered, TooDeep.app because it is two folders down, Loud.APP because the extension's case
// counts, the hidden entry, and both links.
TEST(ApplicationInventory, OrderDepthLinksAndHiddenEntries) {
    test::TemporaryFolder folder;
    auto system = folder.folder("Applications");
    auto home = folder.folder("home/Applications");
    folder.folder("Applications/b.app/Contents/Inner.app");
    folder.folder("Applications/C.app");
    folder.folder("Applications/A.app");
    folder.folder("Applications/Utilities/Deep.app");
    folder.folder("Applications/Utilities/More/TooDeep.app");
    folder.folder("Applications/.Hidden.app");
    folder.folder("Applications/Loud.APP");
    // A plain file with the right extension is still recorded, so code working on a record cannot
    // assume its path is a folder.
    folder.write("Applications/File.app", "not a folder, still a bundle by name");
    std::filesystem::create_directory_symlink(system / "A.app", home / "Alias.app");
    std::filesystem::create_directory_symlink(system / "Utilities", home / "LinkedFolder");
    folder.folder("home/Applications/Mine.app");

    for (unsigned threads : {1u, 4u}) {
        std::vector<std::filesystem::path> heard;
        // The missing folder must add neither a record nor a failure. The listener appends to
        // heard without a lock, so the test relies on scan not calling it from two threads at
        // once.
        auto result =
            fakeInventory({system, home, folder / "missing"}, threads).scan({}, [&](const std::filesystem::path& url) {
                heard.push_back(url);
            });
        EXPECT_EQ(names(result.records), (std::vector<std::string>{"A", "C", "File", "Deep", "b", "Mine"})) << threads;
        EXPECT_TRUE(result.failures.empty());
        // One call to the listener is expected per record. It is an ASSERT because front() below
        // needs a non-empty list.
        ASSERT_EQ(heard.size(), result.records.size());
        EXPECT_EQ(heard.front(), system / "A.app");
        EXPECT_EQ(result.records[3].url, system / "Utilities/Deep.app");
    }
}

// With 1 or 8 threads the records must match in content and in order, whichever thread finishes
// first.
TEST(ApplicationInventory, OneOrManyThreadsGiveTheSameRecords) {
    test::TemporaryFolder folder;
    auto system = folder.folder("Applications");
    for (int index = 0; index < 40; ++index) {
        folder.folder("Applications/App" + std::to_string(100 + index) + ".app");
    }
    folder.folder("Applications/Store.app");
    auto one = fakeInventory({system}, 1).scan({});
    auto many = fakeInventory({system}, 8).scan({});
    EXPECT_EQ(one.records, many.records);
    ASSERT_EQ(one.records.size(), 41u);
    // Store.app sorts after App100.app to App139.app, so it is the last of the 41 records and the
    // only one flagged as coming from the App Store.
    EXPECT_EQ(one.records.back().signature.notarisation, Notarisation::notApplicable());
    EXPECT_TRUE(one.records.back().provenance.isFromAppStore);
}

TEST(ApplicationInventory, NeverMoreThreadsThanBundlesOrTheBound) {
    test::TemporaryFolder folder;
    auto system = folder.folder("Applications");
    folder.folder("Applications/A.app");
    folder.folder("Applications/B.app");
    folder.folder("Applications/C.app");
    std::mutex lock;
    std::set<std::thread::id> threads;
    auto inventory = fakeInventory({system}, 16);
    // The original reader is copied before it is replaced; calling inventory.signatureOf from
    // inside the new one would make it call itself without end.
    auto inner = inventory.signatureOf;
    inventory.signatureOf = [&](const std::filesystem::path& url, bool store) {
        // The reader can run on several threads at once, and the set of thread ids needs this
        // lock.
        std::lock_guard guard(lock);
        threads.insert(std::this_thread::get_id());
        return inner(url, store);
    };
    EXPECT_EQ(inventory.scan({}).records.size(), 3u);
    // Checked as an upper bound, because one quick thread may read two or three bundles while
    // others get none. Sixteen threads are allowed, but three bundles can occupy three at most.
    EXPECT_LE(threads.size(), 3u);
}

// Stop is requested before the scan, so the result holds no records at all rather than a partial
// list.
TEST(ApplicationInventory, StoppedScanReadsNoBundle) {
    test::TemporaryFolder folder;
    auto system = folder.folder("Applications");
    folder.folder("Applications/A.app");
    folder.folder("Applications/B.app");
    std::stop_source stop;
    stop.request_stop();
    EXPECT_TRUE(fakeInventory({system}).scan(stop.get_token()).records.empty());
}

TEST(ApplicationInventory, UnlistableFolderIsAFailureWithItsErrorNumber) {
    test::TemporaryFolder folder;
    ::chmod(folder.path().c_str(), 0755);
    // The parent is opened to 0755 so that another user can pass through it. Applications is then
    // closed to 0700, which makes listing it fail for that user, while Open stays readable.
    auto system = folder.folder("Applications");
    auto open = folder.folder("Open");
    folder.folder("Open/Fine.app");
    folder.folder("Applications/Hidden.app");
    ::chmod(system.c_str(), 0700);
    ::chmod(open.c_str(), 0755);
    // The scan runs as another user and its outcome comes back as one string, with failures first
    // and record names after.
    auto answer = test::runAsNobody([&] {
        auto result = fakeInventory({system, open}, 1).scan({});
        std::string text;
        for (const auto& failure : result.failures) {
            // A failure without an error number would show up as -1 instead of throwing.
            text += failure.url.string() + "=" + std::to_string(failure.errnoValue.value_or(-1)) + " ";
        }
        for (const auto& record : result.records) {
            text += record.name + " ";
        }
        return text;
    });
    // Changing user needs privileges that an ordinary test run may lack, so the test is skipped
    // rather than failed.
    if (!answer) {
        GTEST_SKIP() << "could not drop to uid 65534";
    }
    // One unlistable folder does not end the scan, since Fine is still found in the other. The
    // trailing space belongs to the text, as each entry appends one.
    EXPECT_EQ(*answer, system.string() + "=" + std::to_string(EACCES) + " Fine ");
}

TEST(ApplicationFinding, VerdictTable) {
    struct Case {
        ProgramSignature signature;
        Notarisation notarisation;
        ApplicationFinding finding;
    };
    // The signature is judged first: a broken or ad hoc one keeps its verdict even when notarised,
    // and a script counts as unsigned. For an identified or Apple signature an unconfirmed
    // notarisation is split by status: -67056 means contents missing, -67054 and -67057 contents
    // altered, and -67052 falls back to a broken signature. The status is carried into the
    // finding.
    const Case cases[] = {
        {ProgramSignature::broken(-67061), Notarisation::notarised(), ApplicationFinding::signatureBroken(-67061)},
        {ProgramSignature::unreadable(-1), Notarisation::notarised(), ApplicationFinding::unreadable()},
        {ProgramSignature::unsigned_(), Notarisation::notApplicable(), ApplicationFinding::unsigned_()},
        {ProgramSignature::script(), Notarisation::notApplicable(), ApplicationFinding::unsigned_()},
        {ProgramSignature::missing(), Notarisation::notApplicable(), ApplicationFinding::unreadable()},
        {ProgramSignature::gated(), Notarisation::notApplicable(), ApplicationFinding::none()},
        {ProgramSignature::adHoc(), Notarisation::notarised(), ApplicationFinding::anonymous()},
        {ProgramSignature::identified("D"), Notarisation::unconfirmed(-67056),
         ApplicationFinding::contentsMissing(-67056)},
        {ProgramSignature::apple(), Notarisation::unconfirmed(-67054), ApplicationFinding::contentsAltered(-67054)},
        {ProgramSignature::identified("D"), Notarisation::unconfirmed(-67057),
         ApplicationFinding::contentsAltered(-67057)},
        {ProgramSignature::identified("D"), Notarisation::unconfirmed(-67052),
         ApplicationFinding::signatureBroken(-67052)},
        {ProgramSignature::identified("D"), Notarisation::notarised(), ApplicationFinding::none()},
        {ProgramSignature::identified("D"), Notarisation::absent(), ApplicationFinding::notarisationAbsent()},
        {ProgramSignature::apple(), Notarisation::revoked(), ApplicationFinding::notarisationRevoked()},
        {ProgramSignature::apple(), Notarisation::notApplicable(), ApplicationFinding::none()},
    };
    for (const auto& testCase : cases) {
        ApplicationRecord record;
        record.signature.signature = testCase.signature;
        record.signature.notarisation = testCase.notarisation;
        // The signature's label is printed on failure, as the table rows have no names.
        EXPECT_EQ(findingOf(record), testCase.finding) << label(testCase.signature);
    }
    // Unvouched covers an anonymous or unreadable signature. Absent or revoked notarisation is a
    // finding of its own and does not count as unvouched.
    EXPECT_TRUE(isUnvouched(ApplicationFinding::anonymous()));
    EXPECT_TRUE(isUnvouched(ApplicationFinding::unreadable()));
    EXPECT_FALSE(isUnvouched(ApplicationFinding::notarisationRevoked()));
    EXPECT_FALSE(isUnvouched(ApplicationFinding::notarisationAbsent()));
}
