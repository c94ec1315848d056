#include "Services/StartupReaders/ProgramSignatureProbe.h"

#include "Platform/UniqueDescriptor.h"
#include "Support/Localization.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace duruzivoza {

std::string label(const ProgramSignature& signature) {
    switch (signature.kind()) {
    case ProgramSignature::Kind::identified:
        return signature.name();
    case ProgramSignature::Kind::broken:
        return L("startup.signature.broken");
    case ProgramSignature::Kind::unreadable:
        return L(isUnavailable(signature) ? "startup.signature.unavailable" : "startup.signature.unreadable");
    case ProgramSignature::Kind::apple:
        return L("startup.signature.apple");
    case ProgramSignature::Kind::adHoc:
        return L("startup.signature.ad_hoc");
    case ProgramSignature::Kind::unsigned_:
        return L("startup.signature.unsigned");
    case ProgramSignature::Kind::script:
        return L("startup.signature.script");
    case ProgramSignature::Kind::missing:
        return L("startup.signature.missing");
    case ProgramSignature::Kind::gated:
        return L("startup.signature.gated");
    }
    return L("startup.signature.unreadable");
}

bool isUnavailable(const ProgramSignature& signature) {
    return signature.kind() == ProgramSignature::Kind::unreadable &&
           signature.status() == CodeSigning::unimplementedStatus;
}

bool isUnvouched(const ProgramSignature& signature) {
    if (isUnavailable(signature)) {
        return false;
    }
    switch (signature.kind()) {
    case ProgramSignature::Kind::identified:
    case ProgramSignature::Kind::apple:
    case ProgramSignature::Kind::gated:
        return false;
    default:
        return true;
    }
}

namespace {

bool probedPathExists(const std::filesystem::path& path) {
    std::error_code error;
    return std::filesystem::exists(path, error);
}

} // namespace

ProgramSignatureProbe::ProgramSignatureProbe(std::filesystem::path home, std::shared_ptr<const CodeSigning> codeSigning)
    : protectedFolders_(home), codeSigning_(std::move(codeSigning)) {}

std::function<ProgramSignature(const std::filesystem::path&)>
ProgramSignatureProbe::reader(std::filesystem::path home, std::shared_ptr<const CodeSigning> codeSigning) {
    return [probe = ProgramSignatureProbe(std::move(home), std::move(codeSigning))](const std::filesystem::path& path) {
        return probe.signature(path);
    };
}

ProgramSignature ProgramSignatureProbe::signature(const std::filesystem::path& url) const {
    if (protectedFolders_.contains(url)) {
        return ProgramSignature::gated();
    }
    if (!probedPathExists(url)) {
        return ProgramSignature::missing();
    }
    auto creation = codeSigning_->makeStaticCode(url);
    if (creation.status != CodeSigning::successStatus) {
        return ProgramSignature::unreadable(creation.status);
    }
    if (!creation.code) {
        return ProgramSignature::unreadable(0);
    }
    const auto& code = *creation.code;
    std::int32_t validity = codeSigning_->checkBasicValidity(code);
    if (validity == CodeSigning::unsignedStatus) {
        return isScript(url) ? ProgramSignature::script() : ProgramSignature::unsigned_();
    }
    if (validity != CodeSigning::successStatus) {
        return ProgramSignature::broken(validity);
    }
    if (codeSigning_->checkRequirement(code, CodeSigning::appleAnchorRequirement) == CodeSigning::successStatus) {
        return ProgramSignature::apple();
    }
    auto subject = codeSigning_->leafCertificateSubject(code);
    if (!subject || subject->empty()) {
        return ProgramSignature::adHoc();
    }
    return ProgramSignature::identified(*subject);
}

const std::set<std::string>& ProgramSignatureProbe::interpreters() {
    // The shells and interpreters at their usual paths, and their twins of a
    // merged /usr, where /bin is /usr/bin and both spellings run the same file.
    static const std::set<std::string> paths{
        "/bin/sh",      "/bin/bash",        "/bin/zsh",      "/bin/ksh",      "/bin/csh",           "/bin/tcsh",
        "/usr/bin/env", "/usr/bin/python3", "/usr/bin/perl", "/usr/bin/ruby", "/usr/bin/osascript", "/usr/bin/swift",
        "/usr/bin/php", "/bin/dash",        "/usr/bin/sh",   "/usr/bin/bash", "/usr/bin/zsh",       "/usr/bin/ksh",
        "/usr/bin/csh", "/usr/bin/tcsh",    "/usr/bin/dash", "/bin/env",      "/bin/python3",       "/bin/perl",
        "/bin/ruby",    "/bin/php"};
    return paths;
}

std::optional<std::string> ProgramSignatureProbe::subject(const std::vector<std::string>& command) {
    if (command.empty()) {
        return std::nullopt;
    }
    for (const auto& element : command) {
        if (interpreters().contains(element)) {
            continue;
        }
        if (element.starts_with('/') && probedPathExists(element)) {
            return element;
        }
    }
    return command.front();
}

bool ProgramSignatureProbe::isScript(const std::filesystem::path& url) {
    UniqueDescriptor file(::open(url.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!file.isOpen()) {
        return false;
    }
    char bytes[2] = {};
    std::size_t filled = 0;
    while (filled < sizeof bytes) {
        ssize_t count = ::read(file.get(), bytes + filled, sizeof bytes - filled);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count <= 0) {
            break;
        }
        filled += static_cast<std::size_t>(count);
    }
    return filled == 2 && bytes[0] == '#' && bytes[1] == '!';
}

} // namespace duruzivoza
