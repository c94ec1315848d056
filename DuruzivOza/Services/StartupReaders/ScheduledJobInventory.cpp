#include "Services/StartupReaders/ScheduledJobInventory.h"

#include "Platform/RegularFile.h"
#include "Services/Commands/CommandError.h"
#include "Support/FileDates.h"
#include "Support/Localization.h"
#include "Support/SystemMessage.h"
#include "Support/TextTrimming.h"
#include "Support/ValidUtf8.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <system_error>

namespace duruzivoza {

std::string_view rawValue(ScheduledJob::Source source) {
    switch (source) {
    case ScheduledJob::Source::userCrontab:
        return "userCrontab";
    case ScheduledJob::Source::systemCrontab:
        return "systemCrontab";
    case ScheduledJob::Source::atQueue:
        return "atQueue";
    case ScheduledJob::Source::userTimer:
        return "userTimer";
    case ScheduledJob::Source::systemTimer:
        return "systemTimer";
    }
    return "atQueue";
}

namespace {

struct Listing {
    std::vector<std::filesystem::path> entries;
    std::error_code error;
};

// The visible entries of a folder in name order.
Listing visibleEntries(const std::filesystem::path& folder) {
    Listing listing;
    std::filesystem::directory_iterator iterator(folder, listing.error);
    if (listing.error) {
        return listing;
    }
    for (std::filesystem::directory_iterator end; iterator != end; iterator.increment(listing.error)) {
        if (listing.error) {
            listing.entries.clear();
            return listing;
        }
        if (!iterator->path().filename().string().starts_with('.')) {
            listing.entries.push_back(iterator->path());
        }
    }
    std::sort(listing.entries.begin(), listing.entries.end(),
              [](const auto& a, const auto& b) { return a.filename().string() < b.filename().string(); });
    return listing;
}

std::string lowercased(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

} // namespace

ScheduledJobInventory::ScheduledJobInventory(std::shared_ptr<const CommandRunning> runner,
                                             std::filesystem::path systemRoot, std::vector<JobSource> moreJobs,
                                             ProgramCheck crontabInstalled)
    : runner_(std::move(runner)), systemRoot_(std::move(systemRoot)), moreJobs_(std::move(moreJobs)),
      crontabInstalled_(std::move(crontabInstalled)) {}

ScheduledJobInventory::ProgramCheck ScheduledJobInventory::crontabBelow(const std::filesystem::path& systemRoot) {
    return [program = systemRoot / crontabExecutable.relative_path()] {
        struct stat status {};
        return ::stat(program.c_str(), &status) == 0 && S_ISREG(status.st_mode) &&
               (status.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) != 0;
    };
}

std::vector<std::string> ScheduledJobInventory::jobLines(std::string_view text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) {
            end = text.size();
        }
        std::string_view line = TextTrimming::trimmed(text.substr(start, end - start), false);
        start = end + 1;
        if (line.empty() || line.starts_with('#')) {
            continue;
        }
        if (auto equals = line.find('=');
            equals != std::string_view::npos && line.substr(0, equals).find(' ') == std::string_view::npos) {
            continue;
        }
        lines.emplace_back(line);
    }
    return lines;
}

ScheduledJobInventory::Result ScheduledJobInventory::scan(std::stop_token stop) const {
    Result result;

    // The user's own crontab.
    if (crontabInstalled_ && !crontabInstalled_()) {
        result.crontabAbsent = true;
    } else {
        try {
            CommandOutput output = runner_->run(crontabExecutable, {"-l"}, stop);
            bool noCrontab =
                output.exitCode != 0 && lowercased(output.standardError).find("no crontab for") != std::string::npos;
            if (output.exitCode != 0 && !noCrontab) {
                auto failure = CommandError::failed(crontabExecutable.string(), output.exitCode, output.standardError);
                result.failures.push_back({ScheduledJob::Source::userCrontab, failure.description()});
            } else {
                for (auto& line : jobLines(validUtf8(output.standardOutput))) {
                    result.jobs.push_back(
                        {ScheduledJob::Source::userCrontab, std::move(line), "crontab -l", std::nullopt});
                }
            }
        } catch (const CommandError& error) {
            result.failures.push_back({ScheduledJob::Source::userCrontab, error.description()});
        }
    }

    // The system crontabs; any that cannot be read are passed over.
    std::vector<std::filesystem::path> files{systemRoot_ / "etc/crontab"};
    for (auto& entry : visibleEntries(systemRoot_ / "etc/cron.d").entries) {
        files.push_back(std::move(entry));
    }
    for (const auto& file : files) {
        auto text = RegularFile::read(file);
        if (!text || !isValidUtf8(*text)) {
            continue;
        }
        auto created = FileDates::creationDate(file);
        for (auto& line : jobLines(*text)) {
            result.jobs.push_back({ScheduledJob::Source::systemCrontab, std::move(line), file.string(), created});
        }
    }

    // The at queue: the job files are listed, never opened.
    auto atFolder = systemRoot_ / "var/at/jobs";
    std::error_code error;
    bool folderExists = std::filesystem::status(atFolder, error).type() != std::filesystem::file_type::not_found;
    if (folderExists && !error) {
        auto listing = visibleEntries(atFolder);
        if (listing.error) {
            result.failures.push_back(
                {ScheduledJob::Source::atQueue,
                 L("startup.scheduled.folder_unreadable", atFolder.string(), systemMessage(listing.error.value()))});
        } else {
            for (const auto& entry : listing.entries) {
                result.jobs.push_back({ScheduledJob::Source::atQueue, entry.filename().string(), entry.string(),
                                       FileDates::creationDate(entry)});
            }
        }
    } else if (error && error != std::errc::no_such_file_or_directory) {
        result.failures.push_back({ScheduledJob::Source::atQueue, L("startup.scheduled.folder_unreadable",
                                                                    atFolder.string(), systemMessage(error.value()))});
    }
    for (const auto& source : moreJobs_) {
        for (auto& job : source()) {
            result.jobs.push_back(std::move(job));
        }
    }
    return result;
}

} // namespace duruzivoza
