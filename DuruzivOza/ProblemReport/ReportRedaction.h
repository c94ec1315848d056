#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace duruzivoza {

// Removes what identifies the user or the machine from a problem report:
// secrets, the home folder in every spelling, other users' folders, volume
// labels, machine identifiers, addresses and personal names.
class ReportRedaction {
public:
    static constexpr std::string_view placeholder = "<redacted>";
    static const std::vector<std::string>& machineIdentifierKeys();

    // `names` are filtered (two graphemes or more) and ordered longest first.
    // `login` also hides "~login"; `identifiers` are machine and boot ids.
    ReportRedaction(std::string homePath, std::vector<std::string> names, std::string login = {},
                    std::vector<std::string> identifiers = {});

    // The redaction of the current user and machine.
    static ReportRedaction current();

    std::string apply(std::string_view text) const;

    // Login name, full name and its words, node name and its first label,
    // /etc/hostname and the pretty host name, below `systemRoot`.
    static std::vector<std::string> personalNames(const std::filesystem::path& systemRoot = "/");
    // The machine id and the boot id, in both their plain and dashed forms.
    static std::vector<std::string> machineIdentifiers(const std::filesystem::path& systemRoot = "/");

    const std::string& homePath() const { return homePath_; }
    const std::vector<std::string>& names() const { return names_; }

private:
    std::string homePath_;
    std::vector<std::string> names_;
    std::string login_;
    std::vector<std::string> identifiers_;
    std::vector<std::string> homeSpellings_;
};

} // namespace duruzivoza
