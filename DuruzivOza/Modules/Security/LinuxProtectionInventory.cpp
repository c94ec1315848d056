#include "Modules/Security/LinuxProtectionInventory.h"

#include "Platform/RegularFile.h"
#include "Support/DateText.h"
#include "Support/FileDates.h"
#include "Support/HomeRelativePath.h"
#include "Support/Localization.h"
#include "Support/SystemMessage.h"
#include "Support/TextTrimming.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <system_error>
#include <vector>

namespace duruzivoza {
namespace {

namespace fs = std::filesystem;
using State = ProtectionReading::State;
using Kind = ProtectionReading::Kind;

// A kernel file of a few words; the profile list may be long and is cut.
RegularFile::Reading kernelFile(const fs::path& file, std::size_t maxBytes = 4096) {
    return RegularFile::readTellingError(file, {.maxBytes = maxBytes, .oversize = RegularFile::Oversize::truncate});
}

std::string_view word(const RegularFile::Reading& reading) {
    return reading.contents ? TextTrimming::blanksTrimmed(TextTrimming::trimmed(*reading.contents))
                            : std::string_view();
}

bool isMissing(const RegularFile::Reading& reading) { return !reading.contents && reading.posixCode == ENOENT; }

// Why a file that is there could not be read.
std::string whyUnreadable(const RegularFile::Reading& reading) {
    return reading.posixCode ? systemMessage(*reading.posixCode) : systemMessage(EINVAL);
}

ProtectionReading reading(Kind kind, State state, std::string reason) {
    return ProtectionReading{kind, state, std::move(reason), std::nullopt};
}

ProtectionReading unknown(Kind kind, const std::string& detail) {
    return reading(kind, State::unknown, L("security.protection.unknown", detail));
}

// A word the kernel wrote that means nothing known here: named in the reason
// as outside text, isolated as a path is, so it is shown with its control
// characters and bytes that are not UTF-8 made visible.
ProtectionReading unknownWord(Kind kind, std::string_view word) {
    return unknown(kind, HomeRelativePath::isolated(word));
}

bool isFolder(const fs::path& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

// Something is listed in the folder (a mounted file system of variables).
bool hasEntries(const fs::path& folder) {
    std::error_code error;
    fs::directory_iterator entries(folder, error);
    return !error && entries != fs::directory_iterator();
}

} // namespace

LinuxProtectionInventory::LinuxProtectionInventory(fs::path systemRoot, Clock now)
    : systemRoot_(std::move(systemRoot)),
      now_(now ? std::move(now) : Clock([] { return std::chrono::system_clock::now(); })) {}

SystemProtectionReport LinuxProtectionInventory::read() const {
    SystemProtectionReport report;
    report.assessment = std::nullopt;
    report.readings = {accessControl(), lockdown(), secureBoot(), signatureDatabases()};
    return report;
}

ProtectionReading LinuxProtectionInventory::accessControl() const {
    const auto apparmor = kernelFile(systemRoot_ / "sys/module/apparmor/parameters/enabled");
    const auto selinux = kernelFile(systemRoot_ / "sys/fs/selinux/enforce");
    const bool apparmorOn = word(apparmor) == "Y";
    const bool apparmorOff = word(apparmor) == "N" || isMissing(apparmor);
    const bool selinuxEnforcing = word(selinux) == "1";
    const bool selinuxPermissive = word(selinux) == "0";
    const bool selinuxAbsent = isMissing(selinux);

    std::vector<std::string> inForce;
    if (apparmorOn) {
        // The profile list is the administrator's to read on most systems.
        const auto profiles = kernelFile(systemRoot_ / "sys/kernel/security/apparmor/profiles", 16 * 1024 * 1024);
        if (profiles.contents) {
            std::int64_t total = 0, enforcing = 0, complaining = 0;
            std::string_view text = *profiles.contents;
            while (!text.empty()) {
                const auto end = text.find('\n');
                const auto line = TextTrimming::blanksTrimmed(text.substr(0, end));
                text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
                if (line.empty()) {
                    continue;
                }
                ++total;
                enforcing += line.ends_with("(enforce)") ? 1 : 0;
                complaining += line.ends_with("(complain)") ? 1 : 0;
            }
            inForce.push_back(L("security.protection.access_control.apparmor.profiles", total, enforcing, complaining));
        } else {
            inForce.push_back(L("security.protection.access_control.apparmor.on"));
        }
    }
    if (selinuxEnforcing) {
        inForce.push_back(L("security.protection.access_control.selinux.enforcing"));
    }
    if (!inForce.empty()) {
        std::string reason;
        for (const auto& sentence : inForce) {
            reason += (reason.empty() ? "" : " ") + sentence;
        }
        return reading(Kind::accessControl, State::on, std::move(reason));
    }
    if (!apparmorOff) {
        return apparmor.contents ? unknownWord(Kind::accessControl, word(apparmor))
                                 : unknown(Kind::accessControl, whyUnreadable(apparmor));
    }
    if (selinuxPermissive) {
        return reading(Kind::accessControl, State::off, L("security.protection.access_control.selinux.permissive"));
    }
    if (!selinuxAbsent) {
        return selinux.contents ? unknownWord(Kind::accessControl, word(selinux))
                                : unknown(Kind::accessControl, whyUnreadable(selinux));
    }
    return reading(Kind::accessControl, State::off, L("security.protection.access_control.none"));
}

ProtectionReading LinuxProtectionInventory::lockdown() const {
    const auto file = kernelFile(systemRoot_ / "sys/kernel/security/lockdown");
    if (isMissing(file)) {
        // The security file system is there, but this kernel has no lockdown.
        if (isFolder(systemRoot_ / "sys/kernel/security") && hasEntries(systemRoot_ / "sys/kernel/security")) {
            return reading(Kind::lockdown, State::off, L("security.protection.lockdown.absent"));
        }
        return unknown(Kind::lockdown, whyUnreadable(file));
    }
    if (!file.contents) {
        return unknown(Kind::lockdown, whyUnreadable(file));
    }
    // "none [integrity] confidentiality": the mode in force is in brackets.
    const std::string_view text = word(file);
    const auto open = text.find('[');
    const auto close = text.find(']', open == std::string_view::npos ? 0 : open);
    const auto mode = open == std::string_view::npos || close == std::string_view::npos
                          ? std::string_view()
                          : text.substr(open + 1, close - open - 1);
    if (mode == "none") {
        return reading(Kind::lockdown, State::off, L("security.protection.lockdown.off"));
    }
    if (mode == "integrity") {
        return reading(Kind::lockdown, State::on, L("security.protection.lockdown.integrity"));
    }
    if (mode == "confidentiality") {
        return reading(Kind::lockdown, State::on, L("security.protection.lockdown.confidentiality"));
    }
    return unknownWord(Kind::lockdown, text);
}

ProtectionReading LinuxProtectionInventory::secureBoot() const {
    const auto efi = systemRoot_ / "sys/firmware/efi";
    struct stat status {};
    if (::lstat(efi.c_str(), &status) != 0) {
        if (errno == ENOENT) {
            return reading(Kind::secureBoot, State::off, L("security.protection.secure_boot.not_efi"));
        }
        return unknown(Kind::secureBoot, systemMessage(errno));
    }
    const auto variables = efi / "efivars";
    const auto variable = kernelFile(variables / secureBootVariable, 64);
    if (isMissing(variable)) {
        // The variables are there, but not this one: the firmware offers no
        // Secure Boot. Without the variables nothing can be told.
        if (hasEntries(variables)) {
            return reading(Kind::secureBoot, State::off, L("security.protection.secure_boot.off"));
        }
        return unknown(Kind::secureBoot, whyUnreadable(variable));
    }
    if (!variable.contents) {
        return unknown(Kind::secureBoot, whyUnreadable(variable));
    }
    // Four bytes of attributes, then the value: 1 on, 0 off.
    const auto& bytes = *variable.contents;
    if (bytes.size() >= 5 && bytes[4] == 1) {
        return reading(Kind::secureBoot, State::on, L("security.protection.secure_boot.on"));
    }
    if (bytes.size() >= 5 && bytes[4] == 0) {
        return reading(Kind::secureBoot, State::off, L("security.protection.secure_boot.off"));
    }
    return unknown(Kind::secureBoot, systemMessage(EINVAL));
}

ProtectionReading LinuxProtectionInventory::signatureDatabases() const {
    const auto folder = systemRoot_ / "var/lib/clamav";
    std::error_code error;
    fs::directory_iterator entries(folder, error);
    if (error == std::errc::no_such_file_or_directory) {
        return reading(Kind::signatureDatabases, State::off, L("security.protection.databases.absent"));
    }
    if (error) {
        return unknown(Kind::signatureDatabases, systemMessage(error.value()));
    }
    std::optional<std::chrono::system_clock::time_point> newest;
    for (fs::directory_iterator end; entries != end; entries.increment(error)) {
        if (error) {
            return unknown(Kind::signatureDatabases, systemMessage(error.value()));
        }
        const auto& path = entries->path();
        const auto extension = path.extension().native();
        if (extension != ".cvd" && extension != ".cld") {
            continue;
        }
        std::error_code statusError;
        if (!fs::is_regular_file(entries->symlink_status(statusError)) || statusError) {
            continue;
        }
        if (auto modified = FileDates::modificationDate(path); modified && (!newest || *modified > *newest)) {
            newest = modified;
        }
    }
    if (!newest) {
        return reading(Kind::signatureDatabases, State::off, L("security.protection.databases.absent"));
    }
    const auto age = now_() - *newest;
    const bool fresh = age <= freshness && age >= std::chrono::system_clock::duration::zero();
    const auto day = DateText::day(*newest);
    auto result = fresh ? reading(Kind::signatureDatabases, State::on, L("security.protection.databases.fresh", day))
                        : reading(Kind::signatureDatabases, State::off, L("security.protection.databases.stale", day));
    result.updatedAt = newest;
    return result;
}

} // namespace duruzivoza
