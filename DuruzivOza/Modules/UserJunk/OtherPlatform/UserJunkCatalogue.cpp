/*
 * Describes two mail folders under one home directory as cleanup rows. The paths are only joined
 * here, not checked for existence, so both rows are returned whether or not the folders are there.
 * The downloads row is filled in field by field as something that can go to the Trash, while the
 * storage row comes from InformingRow.
 */
#include "Modules/UserJunk/OtherPlatform/UserJunkCatalogue.h"

#include "Model/InformingRow.h"
#include "Modules/UserJunk/JunkGroup.h"
#include "Support/Localization.h"

namespace duruzivoza {

namespace fs = std::filesystem;

UserJunkCatalogue::UserJunkCatalogue(fs::path homeDirectory) : home_(std::move(homeDirectory)) {}

fs::path UserJunkCatalogue::mailDownloadsDirectory() const {
    return home_ / "Library/Containers/com.apple.mail/Data/Library/Mail Downloads";
}

fs::path UserJunkCatalogue::mailStorageDirectory() const { return home_ / "Library/Mail"; }

std::vector<CleanupLocation> UserJunkCatalogue::locations() const {
    CleanupLocation downloads;
    downloads.id = "junk.mail.downloads";
    downloads.groupID = std::string(JunkGroup::mail);
    downloads.title = L("junk.mail.downloads.title");
    downloads.url = mailDownloadsDirectory();
    downloads.sizing = LocationSizing::measured();
    downloads.evidence = EvidenceLevel::certain;
    downloads.risk = RiskTier::off;
    // Attachments go to the Trash whatever the preference.
    downloads.method = RemovalMethod::trash();
    downloads.reversibility = Reversibility::trash;
    downloads.warning = L("junk.mail.downloads.warning");

    auto storage = InformingRow{"junk.mail.storage", std::string(JunkGroup::mail), L("junk.mail.storage.title"),
                                L("junk.mail.storage.reason"), L("junk.mail.storage.warning")}
                       .location();
    // The five texts given to InformingRow include no path, so the folder is set on the finished
    // row afterwards.
    storage.url = mailStorageDirectory();
    return {std::move(downloads), std::move(storage)};
}

} // namespace duruzivoza
