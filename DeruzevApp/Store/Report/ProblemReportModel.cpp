#include "Store/Report/ProblemReportModel.h"

#include "DeruzevHelperInterface/PrivilegedHelperIdentity.h"
#include "Platform/UserFolders.h"
#include "ProblemReport/CrashReports.h"
#include "Services/Commands/CommandRunning.h"
#include "Services/LiveReadings/SystemFacts.h"
#include "Store/Report/ReportFile.h"
#include "Store/Sessions/CleanerStore.h"
#include "Store/Sessions/HomeVolumeCapacity.h"
#include "Store/Sessions/MemoryControls.h"
#include "Store/Text/QtText.h"
#include "Store/Threads/LockedHandover.h"
#include "Support/ByteCountText.h"
#include "Support/CleanerLog.h"
#include "Support/EngineError.h"
#include "Support/Localization.h"
#include "Support/LogSink.h"

#include <unistd.h>

#include <QCoreApplication>
#include <QLocale>
#include <QMetaObject>
#include <QPointer>
#include <QThreadPool>

namespace deruzev {
namespace {

using duruzivoza::ProblemReport::Facts;

std::string byteText(std::int64_t bytes) { return duruzivoza::ByteCountText::numericFile(bytes); }

void onReportThread(QPointer<ProblemReportModel> model, std::function<void(ProblemReportModel&)> job) {
    postToReceiver(std::move(model), std::move(job));
}

} // namespace

ProblemReportModel::Parts ProblemReportModel::Parts::live(MakeComposer composer,
                                                          std::shared_ptr<const duruzivoza::CommandRunning> runner) {
    Parts parts;
    parts.collect = [composer = std::move(composer), runner = std::move(runner)](const Facts& given) {
        return liveCollect(given, composer, runner);
    };
    parts.background = [](std::function<void()> job) { QThreadPool::globalInstance()->start(std::move(job)); };
    parts.reportsFolder = ReportFile::directory();
    parts.now = [] { return std::chrono::system_clock::now(); };
    return parts;
}

Facts ProblemReportModel::liveFacts(duruzivoza::PrivilegedHelperState helper,
                                    const std::optional<std::string>& shortVersion,
                                    const std::optional<std::string>& buildNumber,
                                    const duruzivoza::VolumeSource& volumes) {
    const auto system = duruzivoza::SystemFacts::current();
    const auto languages = QLocale::system().uiLanguages();
    // As the overview's machine card names the system: its name, then the version.
    std::string osText = system.systemName;
    if (!system.systemVersion.empty()) {
        osText += (osText.empty() ? "" : " ") + system.systemVersion;
    }
    return {
        {"Deruzev", shortVersion.value_or("?") + " (" + buildNumber.value_or("?") + ")"},
        {"OS", osText.empty() ? "?" : osText},
        {"Model", duruzivoza::SystemFacts::model().value_or("?")},
        {"Chip", system.chip.value_or("?")},
        {"Memory", memoryText(system.memoryBytes)},
        {"Disk", disk(duruzivoza::UserFolders::home(), volumes)},
        {"Language", languages.isEmpty() ? "?" : languages.front().toStdString()},
        {"Memory helper", std::string(duruzivoza::name(helper))},
    };
}

std::string ProblemReportModel::memoryText(std::int64_t bytes) { return byteText(bytes); }

std::string ProblemReportModel::disk(const std::filesystem::path& home, const duruzivoza::VolumeSource& volumes) {
    try {
        auto capacity = HomeVolumeCapacity::read(home, volumes);
        return byteText(capacity.availableBytes) + " free of " + byteText(capacity.totalBytes);
    } catch (...) {
        return "not read: " + duruzivoza::describe(std::current_exception());
    }
}

ProblemReportModel::Collected
ProblemReportModel::liveCollect(const Facts& facts, const MakeComposer& composer,
                                const std::shared_ptr<const duruzivoza::CommandRunning>& runner) {
    duruzivoza::ProblemReport::Sources sources;
    sources.logs.folder = duruzivoza::LogSink::directory();
    sources.logs.helperUnit = PrivilegedHelperIdentity::serviceUnit();
    sources.logs.hasJournal = ::access(std::string(duruzivoza::DeruzevLogs::journalTool).c_str(), X_OK) == 0;
    sources.logs.owner = ::geteuid();
    sources.crashReports = duruzivoza::CrashReports::directory();
    Collected collected;
    collected.report = duruzivoza::ProblemReport::collect(facts, *runner, sources, std::chrono::system_clock::now(),
                                                          duruzivoza::ReportRedaction::current());
    collected.composer = composer(runner);
    return collected;
}

ProblemReportModel::ProblemReportModel(Parts parts, QObject* parent) : QObject(parent), parts_(std::move(parts)) {}

void ProblemReportModel::setMessage(const QString& message) {
    if (message_ != message) {
        message_ = message;
        emit changed();
    }
}

void ProblemReportModel::collect(CleanerStore& store) {
    if (collecting_ || report_) {
        return;
    }
    store.memory().refreshHelperState();
    auto facts = parts_.facts ? parts_.facts(store.memory().helperState()) : Facts{};
    factLines_ = QString::fromStdString(duruzivoza::ProblemReport::factLines(facts));
    collecting_ = true;
    emit changed();
    QPointer<ProblemReportModel> self(this);
    parts_.background([self, facts = std::move(facts), collect = parts_.collect] {
        Collected collected;
        try {
            collected = collect(facts);
        } catch (...) {
            // The collection never fails by design; should it, the report says so.
            collected.report = duruzivoza::ProblemReport::factLines(facts) + "\n\n" +
                               duruzivoza::ProblemReport::notRead(std::current_exception());
        }
        onReportThread(self, [collected = std::move(collected)](ProblemReportModel& model) {
            model.collecting_ = false;
            model.report_ = QString::fromStdString(collected.report);
            model.composer_ = collected.composer;
            emit model.changed();
        });
    });
}

void ProblemReportModel::send() {
    if (!report_) {
        return;
    }
    if (failure_) {
        failure_.reset();
        emit changed();
    }
    std::filesystem::path file;
    try {
        file = ReportFile::write(parts_.reportsFolder, fileText(message_, *report_), parts_.now());
    } catch (...) {
        auto description = duruzivoza::describe(std::current_exception());
        duruzivoza::CleanerLog::app().error("problem report not written: %{public}s", {description});
        failure_ = qtText(duruzivoza::L("report.write_failed", description));
        emit changed();
        return;
    }
    file_ = file;
    if (!composer_ || !composer_->canCompose()) {
        reveal(file);
        return;
    }
    MailDraft draft;
    draft.address = std::string(supportAddress);
    draft.subject = duruzivoza::L("report.mail.subject", parts_.shortVersion.value_or("?"));
    draft.body = message_.trimmed().toStdString();
    draft.attachment = file;
    setHandoff(Handoff::mailOpened);
    QPointer<ProblemReportModel> self(this);
    parts_.background([self, composer = composer_, draft = std::move(draft)] {
        try {
            composer->compose(draft);
        } catch (...) {
            auto description = duruzivoza::describe(std::current_exception());
            duruzivoza::CleanerLog::app().error("mail draft not opened: %{public}s", {description});
            onReportThread(self, [file = draft.attachment](ProblemReportModel& model) { model.reveal(file); });
        }
    });
}

std::string ProblemReportModel::fileText(const QString& message, const QString& report) {
    const QString trimmed = message.trimmed();
    if (trimmed.isEmpty()) {
        return report.toStdString();
    }
    return "--- Message ---\n" + trimmed.toStdString() + "\n\n" + report.toStdString();
}

void ProblemReportModel::reveal(const std::filesystem::path& file) {
    if (parts_.copyText) {
        parts_.copyText(QString::fromUtf8(supportAddress.data(), static_cast<qsizetype>(supportAddress.size())));
    }
    setHandoff(Handoff::revealed);
    if (parts_.reveal) {
        // The file manager may answer later, or not at all; a sheet closed by
        // then is not told.
        QPointer<ProblemReportModel> self(this);
        parts_.reveal(file, [self, file] {
            if (self && self->file_ == file) {
                self->setHandoff(Handoff::saved);
            }
        });
    }
}

void ProblemReportModel::setHandoff(Handoff handoff) {
    if (handoff_ != handoff) {
        handoff_ = handoff;
    }
    emit changed();
}

} // namespace deruzev

#include "moc_ProblemReportModel.cpp"
