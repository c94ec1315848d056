#pragma once

#include "Access/FullDiskAccessStatus.h"
#include "Modules/Memory/PrivilegedHelperState.h"
#include "Platform/VolumeSource.h"
#include "ProblemReport/ProblemReport.h"
#include "Store/Report/MailComposer.h"

#include <QObject>
#include <QString>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace deruzev {

class CleanerStore;

// The problem report behind its sheet, one per presentation: gathers the
// machine facts at once, has the report collected and redacted on a worker
// thread, and on send writes the report file and hands it to a mail draft
// addressed to the support address, or shows the file in the file manager
// and puts the address on the clipboard. The saved file begins with what the
// user wrote, so it is not lost whichever way the file leaves. Lives on the
// main thread.
class ProblemReportModel : public QObject {
    Q_OBJECT
public:
    // `saved`: no mail program and no file manager to show the file; the
    // user is told where it lies.
    enum class Handoff { mailOpened, revealed, saved };

    static constexpr std::string_view supportAddress = "support@zelbrantovik.com";

    // What the collection gives: the redacted report, and the mail program
    // found while it ran (none when no draft can be opened).
    struct Collected {
        std::string report;
        std::shared_ptr<const MailComposing> composer;
    };
    // Makes the mail composer over a command runner (blocks while it asks).
    using MakeComposer =
        std::function<std::shared_ptr<const MailComposing>(std::shared_ptr<const duruzivoza::CommandRunning>)>;

    // Where the model reads, writes and hands over; live() gives the real ones
    // (but for the file manager and the clipboard, which the windows bring).
    struct Parts {
        // The nine facts, given the helper's state (main thread).
        std::function<duruzivoza::ProblemReport::Facts(duruzivoza::PrivilegedHelperState)> facts;
        // The blocking collection (a worker thread).
        std::function<Collected(const duruzivoza::ProblemReport::Facts&)> collect;
        // Runs a job on a worker thread.
        std::function<void(std::function<void()>)> background;
        std::filesystem::path reportsFolder;
        std::function<std::chrono::system_clock::time_point()> now;
        // Shows the file, selected, in the file manager; calls `unshown` (on
        // the main thread, possibly at once) when no file manager shows it.
        std::function<void(const std::filesystem::path&, std::function<void()> unshown)> reveal;
        // Puts a plain text on the clipboard.
        std::function<void(const QString&)> copyText;
        // The short version for the mail's subject; "?" when absent.
        std::optional<std::string> shortVersion;

        // This machine's collection, over `runner`, and reports folder;
        // `composer` makes the mail composer over that runner.
        static Parts live(MakeComposer composer, std::shared_ptr<const duruzivoza::CommandRunning> runner);
    };

    // The live facts (the store's helper state handed in), the disk's read
    // from `volumes`.
    static duruzivoza::ProblemReport::Facts liveFacts(duruzivoza::PrivilegedHelperState helper,
                                                      const std::optional<std::string>& shortVersion,
                                                      const std::optional<std::string>& buildNumber,
                                                      const duruzivoza::VolumeSource& volumes);
    // The "Disk" fact of the volume holding `home`, as `volumes` reads it.
    static std::string disk(const std::filesystem::path& home, const duruzivoza::VolumeSource& volumes);
    // The installed memory as the report states it: in the decimal units of
    // every memory figure the program shows.
    static std::string memoryText(std::int64_t bytes);
    // The live collection, over `runner`, with the mail composer `composer`
    // makes over it.
    static Collected liveCollect(const duruzivoza::ProblemReport::Facts& facts, const MakeComposer& composer,
                                 const std::shared_ptr<const duruzivoza::CommandRunning>& runner);

    explicit ProblemReportModel(Parts parts, QObject* parent = nullptr);

    const QString& factLines() const { return factLines_; }
    const std::optional<QString>& report() const { return report_; }
    const std::optional<Handoff>& handoff() const { return handoff_; }
    const std::optional<QString>& failure() const { return failure_; }
    const QString& message() const { return message_; }
    // The file last written by a send (empty before).
    const std::filesystem::path& file() const { return file_; }
    void setMessage(const QString& message);
    bool isCollecting() const { return collecting_; }

    // Refreshes the store's helper state, shows the facts and starts the
    // collection; its result lands here unless the model is gone by then.
    void collect(CleanerStore& store);
    // Writes the report and hands it over; nothing before the report is ready.
    void send();

    // The saved file's text: the trimmed message under its own head, when
    // there is one, then the report.
    static std::string fileText(const QString& message, const QString& report);

signals:
    void changed();

private:
    void reveal(const std::filesystem::path& file);
    void setHandoff(Handoff handoff);

    Parts parts_;
    QString factLines_;
    std::optional<QString> report_;
    std::optional<Handoff> handoff_;
    std::optional<QString> failure_;
    QString message_;
    std::filesystem::path file_;
    bool collecting_ = false;
    std::shared_ptr<const MailComposing> composer_;
};

} // namespace deruzev
