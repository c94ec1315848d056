#pragma once

#include "Services/Commands/CommandRunning.h"

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace deruzev {

// A new mail draft with the report attached.
struct MailDraft {
    std::string address;
    std::string subject;
    // The user's description; empty sends the file alone.
    std::string body;
    std::filesystem::path attachment;
};

// Hands a draft to the user's mail program.
class MailComposing {
public:
    virtual ~MailComposing() = default;
    // Whether a draft with its attachment can be opened at all.
    virtual bool canCompose() const = 0;
    // Opens the draft; blocks until the mail program has taken it. Throws
    // when the draft was not opened.
    virtual void compose(const MailDraft& draft) const = 0;
};

// The desktop's way: xdg-email, started directly (no shell), with the
// message and the file as arguments of their own. Only the mail programs
// known to take attachments through it are used; with any other handler no
// draft is opened (a draft without the report is never the outcome).
class XdgMailComposer final : public MailComposing {
public:
    static constexpr std::string_view emailTool = "/usr/bin/xdg-email";
    static constexpr std::string_view mimeTool = "/usr/bin/xdg-mime";

    XdgMailComposer(std::shared_ptr<const duruzivoza::CommandRunning> runner, std::string handler, bool hasEmailTool);

    // Asks xdg-mime for the default mailto handler (blocks while it runs);
    // the tools are looked for below `root`.
    static std::shared_ptr<XdgMailComposer> live(std::shared_ptr<const duruzivoza::CommandRunning> runner,
                                                 const std::filesystem::path& root = "/");

    // The desktop entry of the default mailto handler, or empty when there is
    // none or it cannot be asked.
    static std::string defaultHandler(const duruzivoza::CommandRunning& runner);
    // Whether the handler's desktop entry names a mail program that takes
    // attachments from xdg-email.
    static bool takesAttachments(std::string_view handler);
    // The arguments of xdg-email for a draft.
    static std::vector<std::string> arguments(const MailDraft& draft);

    const std::string& handler() const { return handler_; }

    bool canCompose() const override;
    void compose(const MailDraft& draft) const override;

private:
    std::shared_ptr<const duruzivoza::CommandRunning> runner_;
    std::string handler_;
    bool hasEmailTool_;
};

} // namespace deruzev
