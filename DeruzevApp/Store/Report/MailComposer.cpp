#include "Store/Report/MailComposer.h"

#include "Services/Commands/CommandError.h"
#include "Support/AsciiText.h"

#include <sys/stat.h>

#include <algorithm>

namespace deruzev {
namespace {

bool isRegularFile(const std::filesystem::path& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

std::string trimmed(std::string_view text) {
    auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) {
        return {};
    }
    auto last = text.find_last_not_of(" \t\r\n");
    return std::string(text.substr(first, last - first + 1));
}

} // namespace

XdgMailComposer::XdgMailComposer(std::shared_ptr<const duruzivoza::CommandRunning> runner, std::string handler,
                                 bool hasEmailTool)
    : runner_(std::move(runner)), handler_(std::move(handler)), hasEmailTool_(hasEmailTool) {}

std::shared_ptr<XdgMailComposer> XdgMailComposer::live(std::shared_ptr<const duruzivoza::CommandRunning> runner,
                                                       const std::filesystem::path& root) {
    const bool hasEmail = isRegularFile(root / std::filesystem::path(emailTool).relative_path());
    std::string handler;
    if (hasEmail && isRegularFile(root / std::filesystem::path(mimeTool).relative_path())) {
        handler = defaultHandler(*runner);
    }
    return std::make_shared<XdgMailComposer>(std::move(runner), std::move(handler), hasEmail);
}

std::string XdgMailComposer::defaultHandler(const duruzivoza::CommandRunning& runner) {
    try {
        auto output = runner.run(std::filesystem::path(mimeTool), {"query", "default", "x-scheme-handler/mailto"});
        if (!output.succeeded()) {
            return {};
        }
        auto line = output.standardOutput.substr(0, output.standardOutput.find('\n'));
        return trimmed(line);
    } catch (const std::exception&) {
        return {};
    }
}

bool XdgMailComposer::takesAttachments(std::string_view handler) {
    const auto name = duruzivoza::asciiLowered(handler);
    if (!name.ends_with(".desktop")) {
        return false;
    }
    for (std::string_view program : {"thunderbird", "evolution", "kmail"}) {
        if (name.find(program) != std::string::npos) {
            return true;
        }
    }
    return false;
}

std::vector<std::string> XdgMailComposer::arguments(const MailDraft& draft) {
    std::vector<std::string> arguments{"--utf8", "--subject", draft.subject};
    if (!draft.body.empty()) {
        arguments.insert(arguments.end(), {"--body", draft.body});
    }
    arguments.insert(arguments.end(), {"--attach", draft.attachment.string(), draft.address});
    return arguments;
}

bool XdgMailComposer::canCompose() const { return hasEmailTool_ && takesAttachments(handler_); }

void XdgMailComposer::compose(const MailDraft& draft) const {
    auto output = runner_->run(std::filesystem::path(emailTool), arguments(draft));
    if (!output.succeeded()) {
        throw duruzivoza::CommandError::failed(std::string(emailTool), output.exitCode, output.standardError);
    }
}

} // namespace deruzev
