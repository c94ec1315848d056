#include "Services/StartupReaders/ScheduledJobInventory.h"

#include "Platform/RegularFile.h"
#include "Services/Commands/CommandError.h"
#include "Support/AsciiText.h"
#include "Support/FileDates.h"
#include "Support/Localization.h"
#include "Support/SystemMessage.h"
#include "Support/TextTrimming.h"
#include "Support/ValidUtf8.h"

#include <sys/stat.h>

#include <algorithm>
#include <charconv>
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

} // namespace

ScheduledJobInventory::ScheduledJobInventory(std::shared_ptr<const CommandRunning> runner,
                                             std::filesystem::path systemRoot, std::vector<JobSource> moreJobs,
                                             ProgramCheck crontabInstalled, std::filesystem::path atFolder)
    : runner_(std::move(runner)), systemRoot_(std::move(systemRoot)), moreJobs_(std::move(moreJobs)),
      crontabInstalled_(std::move(crontabInstalled)),
      atFolder_(atFolder.empty() ? systemRoot_ / atSpool : std::move(atFolder)) {}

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

ScheduledJobInventory::AtJobFile ScheduledJobInventory::parseAtJob(std::string_view text) {
    std::vector<std::string_view> lines;
    for (std::size_t start = 0; start < text.size();) {
        auto end = text.find('\n', start);
        if (end == std::string_view::npos) {
            end = text.size();
        }
        auto line = text.substr(start, end - start);
        if (line.ends_with('\r')) {
            line.remove_suffix(1);
        }
        lines.push_back(TextTrimming::trimmed(line, false));
        start = end + 1;
    }
    AtJobFile job;
    // The owner comes from at's own header only: the comment lines it
    // writes first, before the environment. Nothing typed into the job, nor
    // a working folder whose name holds a newline, reaches them.
    std::size_t index = 0;
    for (; index < lines.size() && lines[index].starts_with('#'); ++index) {
        const auto line = lines[index];
        if (line.starts_with("# atrun ") && !job.uid) {
            if (auto at = line.find("uid="); at != std::string_view::npos) {
                std::uint32_t uid = 0;
                const char* first = line.data() + at + 4;
                if (auto [end, code] = std::from_chars(first, line.data() + line.size(), uid);
                    code == std::errc() && end != first) {
                    job.uid = uid;
                }
            }
        } else if (line.starts_with("# mail ") && job.mailUser.empty()) {
            auto rest = line.substr(7);
            job.mailUser = std::string(rest.substr(0, rest.find(' ')));
        }
    }
    // The command follows the block that changes to the working folder:
    // "cd DIR || {" … "}". at writes a newline in DIR as a quoted newline,
    // so the "cd" line may run on over more lines; every other character
    // that is not a letter, digit or "/" is escaped, so only at's own
    // "|| {" ends it.
    std::optional<std::size_t> commandStart;
    bool inChdir = false;
    bool inCd = false;
    for (; index < lines.size() && !commandStart; ++index) {
        const auto line = lines[index];
        if (!inCd && !inChdir && line.starts_with("cd ")) {
            inCd = true;
        }
        if (inCd && line.ends_with("|| {")) {
            inCd = false;
            inChdir = true;
        } else if (inChdir && line == "}") {
            commandStart = index + 1;
        }
    }
    if (!commandStart) {
        return job;
    }
    index = *commandStart;
    while (index < lines.size() && lines[index].empty()) {
        ++index;
    }
    // Older versions hand the command to the user's shell as a here-document.
    std::string delimiter;
    if (index < lines.size() && lines[index].starts_with("${SHELL")) {
        const auto line = lines[index];
        auto open = line.find("<< '");
        auto close = open == std::string_view::npos ? open : line.find('\'', open + 4);
        if (close != std::string_view::npos) {
            delimiter = std::string(line.substr(open + 4, close - open - 4));
            ++index;
        }
    }
    for (; index < lines.size(); ++index) {
        if (!delimiter.empty() && lines[index] == delimiter) {
            break;
        }
        if (!lines[index].empty()) {
            job.command.emplace_back(lines[index]);
        }
    }
    return job;
}

std::optional<std::chrono::system_clock::time_point> ScheduledJobInventory::atJobTime(std::string_view fileName) {
    if (fileName.size() != 14 || !(isAsciiLetter(fileName[0]) || fileName[0] == '=') ||
        !std::all_of(fileName.begin() + 1, fileName.end(), isAsciiHexDigit)) {
        return std::nullopt;
    }
    std::uint64_t minutes = 0;
    auto digits = fileName.substr(6);
    std::from_chars(digits.data(), digits.data() + digits.size(), minutes, 16);
    // Eight hex digits of minutes reach far beyond what the clock can hold
    // (its nanoseconds end in 2262): such a time is not told.
    constexpr auto latest =
        std::chrono::duration_cast<std::chrono::minutes>(std::chrono::system_clock::duration::max()).count();
    if (minutes > static_cast<std::uint64_t>(latest)) {
        return std::nullopt;
    }
    return std::chrono::system_clock::time_point(std::chrono::minutes(minutes));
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
                output.exitCode != 0 && asciiLowered(output.standardError).find("no crontab for") != std::string::npos;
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

    // The at queue: each visible entry is a job; its file, where it can be
    // read, tells the owner and the command.
    const auto denied = [](const std::error_code& code) {
        return code == std::errc::permission_denied || code == std::errc::operation_not_permitted;
    };
    std::error_code error;
    auto type = std::filesystem::status(atFolder_, error).type();
    if (type == std::filesystem::file_type::not_found || error == std::errc::no_such_file_or_directory) {
        // No at installed: nothing queued.
    } else if (denied(error)) {
        result.atQueueDenied = true;
    } else if (error) {
        result.failures.push_back({ScheduledJob::Source::atQueue, L("startup.scheduled.folder_unreadable",
                                                                    atFolder_.string(), systemMessage(error.value()))});
    } else if (auto listing = visibleEntries(atFolder_); denied(listing.error)) {
        result.atQueueDenied = true;
    } else if (listing.error) {
        result.failures.push_back(
            {ScheduledJob::Source::atQueue,
             L("startup.scheduled.folder_unreadable", atFolder_.string(), systemMessage(listing.error.value()))});
    } else {
        for (const auto& entry : listing.entries) {
            ScheduledJob job{ScheduledJob::Source::atQueue, entry.filename().string(), entry.string(),
                             FileDates::creationDate(entry)};
            job.runsAt = atJobTime(job.line);
            RegularFile::ReadOptions options;
            options.maxBytes = 1024 * 1024;
            options.oversize = RegularFile::Oversize::truncate;
            options.followsLink = false;
            if (auto text = RegularFile::read(entry, options)) {
                auto file = parseAtJob(validUtf8(*text));
                job.owner = !file.mailUser.empty() ? file.mailUser
                            : file.uid             ? "uid " + std::to_string(*file.uid)
                                                   : std::string();
                for (const auto& line : file.command) {
                    job.command += (job.command.empty() ? "" : "; ") + line;
                }
            }
            result.jobs.push_back(std::move(job));
        }
    }
    for (const auto& source : moreJobs_) {
        for (auto& job : source()) {
            result.jobs.push_back(std::move(job));
        }
    }
    return result;
}

} // namespace duruzivoza
