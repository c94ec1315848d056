#include "Services/StartupReaders/OtherPlatform/LaunchdJob.h"

#include "Support/FileDates.h"

namespace duruzivoza {

std::vector<std::string> LaunchdJob::commandFrom(const PropertyListValue& plist) {
    std::vector<std::string> arguments;
    if (const auto* value = plist.find("ProgramArguments"); value != nullptr && value->array() != nullptr) {
        for (const auto& element : *value->array()) {
            if (const auto* text = element.text()) {
                arguments.push_back(*text);
            }
        }
    }
    const auto* program = plist.find("Program");
    if (program != nullptr && program->text() != nullptr && !program->text()->empty()) {
        if (arguments.empty()) {
            return {*program->text()};
        }
        arguments.front() = *program->text();
    }
    return arguments;
}

std::vector<StartupTrigger> LaunchdJob::triggersFrom(const PropertyListValue& plist) {
    std::vector<StartupTrigger> found;
    auto present = [&](std::string_view key) { return plist.find(key) != nullptr; };
    if (const auto* value = plist.find("RunAtLoad"); value != nullptr && value->boolean() == true) {
        found.push_back(StartupTrigger::atLoad());
    }
    if (const auto* value = plist.find("KeepAlive");
        value != nullptr && (value->boolean() == true || value->dictionary() != nullptr)) {
        found.push_back(StartupTrigger::keptAlive());
    }
    if (present("StartCalendarInterval")) {
        found.push_back(StartupTrigger::calendar());
    }
    if (const auto* value = plist.find("StartInterval"); value != nullptr && value->integer()) {
        found.push_back(StartupTrigger::interval(*value->integer()));
    }
    if (present("WatchPaths") || present("QueueDirectories")) {
        found.push_back(StartupTrigger::watchedPaths());
    }
    if (present("Sockets") || present("MachServices")) {
        found.push_back(StartupTrigger::socketsOrMachServices());
    }
    if (found.empty()) {
        found.push_back(StartupTrigger::onDemand());
    }
    return found;
}

std::variant<StartupJob, StartupJob::ParseFailure> LaunchdJob::read(const std::filesystem::path& url,
                                                                    StartupScope domain) {
    using ParseFailure = StartupJob::ParseFailure;
    auto reading = PropertyList::read(url);
    if (const auto* failure = std::get_if<PropertyListFailure>(&reading)) {
        if (failure->kind == PropertyListFailure::Kind::unreadable) {
            return ParseFailure::unreadable(failure->posixCode);
        }
        return ParseFailure::malformed();
    }
    const auto& plist = std::get<PropertyListValue>(reading);
    if (plist.dictionary() == nullptr) {
        return ParseFailure::malformed();
    }
    StartupJob job;
    job.url = url;
    job.domain = domain;
    if (const auto* value = plist.find("Label");
        value != nullptr && value->text() != nullptr && !value->text()->empty()) {
        job.label = *value->text();
    }
    job.command = commandFrom(plist);
    job.triggers = triggersFrom(plist);
    if (const auto* value = plist.find("Disabled")) {
        job.isDisabledInPlist = value->boolean().value_or(false);
    }
    job.firstSeen = FileDates::creationDate(url);
    return job;
}

} // namespace duruzivoza
