#include "Modules/AIPermissions/AIToolIdentity.h"

#include "Support/Localization.h"

#include <array>
#include <utility>

namespace duruzivoza::AIToolIdentity {

std::optional<std::string> name(std::string_view client) {
    // In match order: a more precise fragment comes before one it contains.
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 14> needles{{
        {"com.anthropic.claude-code", "Claude Code"},
        {"com.anthropic.claudefordesktop", "Claude"},
        {"com.anthropic.claude", "Claude"},
        {"/.local/share/claude/", "Claude Code"},
        {"/claude-", "Claude Code"},
        {"com.todesktop.230313mzl4w4u92", "Cursor"},
        {"/.cursor/", "Cursor"},
        {"com.exafunction.windsurf", "Windsurf"},
        {"/.codeium/", "Windsurf"},
        {"com.github.CopilotForXcode", "GitHub Copilot for Xcode"},
        {"com.openai.chat", "ChatGPT"},
        {"com.electron.ollama", "Ollama"},
        {"ai.elementlabs.lmstudio", "LM Studio"},
        {"com.google.antigravity", "Antigravity"},
    }};
    for (const auto& [needle, tool] : needles) {
        if (client.find(needle) != std::string_view::npos) {
            return std::string(tool);
        }
    }
    return std::nullopt;
}

std::string serviceName(std::string_view service) {
    if (service == "kTCCServiceSystemPolicyAllFiles")
        return L("permission.service.full_disk");
    if (service == "kTCCServiceSystemPolicyDocumentsFolder")
        return L("permission.service.documents");
    if (service == "kTCCServiceSystemPolicyDesktopFolder")
        return L("permission.service.desktop");
    if (service == "kTCCServiceSystemPolicyDownloadsFolder")
        return L("permission.service.downloads");
    if (service == "kTCCServiceSystemPolicyAppData")
        return L("permission.service.app_data");
    if (service == "kTCCServiceSystemPolicyRemovableVolumes")
        return L("permission.service.removable");
    if (service == "kTCCServiceSystemPolicyNetworkVolumes")
        return L("permission.service.network_volumes");
    if (service == "kTCCServiceAppleEvents")
        return L("permission.service.apple_events");
    if (service == "kTCCServiceMediaLibrary")
        return L("permission.service.media");
    if (service == "kTCCServiceCamera")
        return L("permission.service.camera");
    if (service == "kTCCServiceMicrophone")
        return L("permission.service.microphone");
    if (service == "kTCCServiceScreenCapture")
        return L("permission.service.screen");
    if (service == "kTCCServiceAccessibility")
        return L("permission.service.accessibility");
    if (service == "kTCCServiceListenEvent")
        return L("permission.service.input_monitoring");
    if (service == "kTCCServiceFileProviderDomain")
        return L("permission.service.cloud_files");
    if (service == "kTCCServiceAddressBook")
        return L("permission.service.contacts");
    if (service == "kTCCServiceCalendar")
        return L("permission.service.calendar");
    if (service == "kTCCServiceReminders")
        return L("permission.service.reminders");
    if (service == "kTCCServicePhotos")
        return L("permission.service.photos");
    // The resources of the desktop portal's permission store.
    if (service == "camera")
        return L("permission.service.camera");
    if (service == "microphone")
        return L("permission.service.microphone");
    if (service == "speakers")
        return L("permission.service.speakers");
    if (service == "screenshot")
        return L("permission.service.screenshot");
    if (service == "location")
        return L("permission.service.location");
    if (service == "background")
        return L("permission.service.background");
    if (service == "notifications")
        return L("permission.service.notifications");
    return std::string(service);
}

bool isInsideAgentScratch(std::string_view path) {
    return path.starts_with("/private/tmp/claude-") || path.starts_with("/tmp/claude-");
}

} // namespace duruzivoza::AIToolIdentity
