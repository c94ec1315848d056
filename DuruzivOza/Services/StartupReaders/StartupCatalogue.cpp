#include "Services/StartupReaders/StartupCatalogue.h"

#include <array>

namespace duruzivoza::StartupCatalogue {
namespace {

constexpr std::array<std::string_view, 19> security{"com.kaspersky",
                                                    "com.crowdstrike",
                                                    "com.sophos",
                                                    "com.malwarebytes",
                                                    "com.eset",
                                                    "com.bitdefender",
                                                    "com.mcafee",
                                                    "com.norton",
                                                    "io.tailscale",
                                                    "com.wireguard",
                                                    "com.nordvpn",
                                                    "com.expressvpn",
                                                    "org.openvpn",
                                                    "com.cloudflare.cloudflared",
                                                    "com.cloudflare.warp",
                                                    "com.paloaltonetworks",
                                                    "com.cisco.anyconnect",
                                                    "com.f5",
                                                    "com.jamf"};

// The last row is the software-update framework applications embed.
constexpr std::array<std::string_view, 7> updaters{
    "com.google.keystone", "com.google.GoogleUpdater", "com.microsoft.autoupdate", "com.microsoft.update",
    "us.zoom.updater",     "com.adobe.acc.installer",  "org.sparkle-project"};

constexpr std::array<std::string_view, 7> drivers{"com.displaylink", "com.samsung", "io.macfuse", "com.wacom",
                                                  "com.logitech",    "com.elgato",  "com.razer"};

constexpr std::array<std::string_view, 16> developer{
    "com.docker",    "com.github.Copilot", "com.github.copilot", "com.jetbrains", "com.microsoft.VSCode",
    "com.anthropic", "com.openai",         "com.google.android", "org.gnu",       "com.hashicorp",
    "com.vagrantup", "homebrew.mxcl",      "com.postmanlabs",    "com.ollama",    "dev.warp",
    "com.cursor"};

} // namespace

std::span<const std::string_view> securityPrefixes() { return security; }
std::span<const std::string_view> updaterPrefixes() { return updaters; }
std::span<const std::string_view> driverPrefixes() { return drivers; }
std::span<const std::string_view> developerPrefixes() { return developer; }

bool matches(std::string_view label, std::span<const std::string_view> prefixes) {
    for (std::string_view prefix : prefixes) {
        if (label == prefix ||
            (label.size() > prefix.size() && label.starts_with(prefix) && label[prefix.size()] == '.')) {
            return true;
        }
    }
    return false;
}

bool OwnJobs::isOwn(std::string_view label) const {
    return !prefix.empty() && (label == prefix || (label.size() > prefix.size() && label.starts_with(prefix) &&
                                                   label[prefix.size()] == '.'));
}

StartupKind kind(std::string_view label, StartupScope domain, bool isHelper, const OwnJobs& own) {
    if (own.isCritical(label)) {
        return StartupKind::criticalSystem;
    }
    if (matches(label, securityPrefixes())) {
        return StartupKind::securityOrNetwork;
    }
    if (isHelper || domain == StartupScope::system) {
        return StartupKind::privilegedHelper;
    }
    if (matches(label, updaterPrefixes())) {
        return StartupKind::updater;
    }
    if (matches(label, driverPrefixes())) {
        return StartupKind::driverHelper;
    }
    if (matches(label, developerPrefixes())) {
        return StartupKind::developerTool;
    }
    return StartupKind::ordinary;
}

} // namespace duruzivoza::StartupCatalogue
