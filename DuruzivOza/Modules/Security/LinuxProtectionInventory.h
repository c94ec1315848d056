#pragma once

#include "Modules/Security/SystemProtectionInventory.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <string_view>

namespace duruzivoza {

// The protections of this system, read as a normal user without running
// anything, from the files the kernel and the firmware publish below a system
// root (a generated tree in tests):
// - the mandatory access control in force: AppArmor
//   (sys/module/apparmor/parameters/enabled, and the loaded profiles with their
//   modes from sys/kernel/security/apparmor/profiles where readable) and
//   SELinux (sys/fs/selinux/enforce);
// - kernel lockdown (sys/kernel/security/lockdown);
// - Secure Boot (the EFI variable SecureBoot-8be4df61-… below
//   sys/firmware/efi/efivars; "not an EFI system" without sys/firmware/efi);
// - the malware scanner's signature databases (the newest ".cvd"/".cld" file
//   of var/lib/clamav and its age; not installed without that folder).
// Each reading is on, off or unknown with its reason. A word read from the
// kernel that is not understood is named in the reason isolated (U+2068 …
// U+2069), as outside text is, for the screen to show it made visible.
// Never throws.
class LinuxProtectionInventory {
public:
    using Clock = std::function<std::chrono::system_clock::time_point()>;

    // Signature databases updated longer ago than this are out of date.
    static constexpr std::chrono::hours freshness{24 * 7};
    static constexpr std::string_view secureBootVariable = "SecureBoot-8be4df61-93ca-11d2-aa0d-00e098032b8c";

    // Without a clock, the system clock.
    explicit LinuxProtectionInventory(std::filesystem::path systemRoot, Clock now = nullptr);

    // No assessment and no components; the four readings in the order above.
    SystemProtectionReport read() const;

    ProtectionReading accessControl() const;
    ProtectionReading lockdown() const;
    ProtectionReading secureBoot() const;
    ProtectionReading signatureDatabases() const;

private:
    std::filesystem::path systemRoot_;
    Clock now_;
};

} // namespace duruzivoza
