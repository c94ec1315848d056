#pragma once

#include "Measurement/ProtectedFolders.h"
#include "Model/SecurityReadings.h"
#include "Platform/CodeSigning.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace duruzivoza {

// The localized name of a signature reading: the signer's own name for
// `identified`; status codes are never shown.
std::string label(const ProgramSignature& signature);

// The system has no code-signing service to ask (`unreadable` with the
// service's "not implemented" status): no reading at all, neither good nor bad.
bool isUnavailable(const ProgramSignature& signature);

// Nothing vouches for the program: broken, unreadable, ad hoc, unsigned, a
// script or missing. A signature that could not be asked for at all
// (`isUnavailable`) says nothing either way and is not counted.
bool isUnvouched(const ProgramSignature& signature);

// Tells what vouches for one program file, and which file of a job's command
// is the program. Safe to use from several threads at once.
class ProgramSignatureProbe {
public:
    // `home` is the user whose personal folders are never opened;
    // `codeSigning` is the service asked what vouches for a program.
    ProgramSignatureProbe(std::filesystem::path home, std::shared_ptr<const CodeSigning> codeSigning);

    // The signature of each program path, read by one such probe.
    static std::function<ProgramSignature(const std::filesystem::path&)>
    reader(std::filesystem::path home, std::shared_ptr<const CodeSigning> codeSigning);

    // Gated places first (nothing there is touched), then a missing file, then
    // the signature. Never throws.
    ProgramSignature signature(const std::filesystem::path& url) const;

    // The shells and interpreters that stand in front of the real program:
    // the 13 usual paths, dash, and their merged-/usr twins ("/usr/bin/bash").
    static const std::set<std::string>& interpreters();

    // The first element that is not an interpreter and names an existing
    // absolute path; else the first element; nothing for an empty command.
    static std::optional<std::string> subject(const std::vector<std::string>& command);

    // The file begins with "#!". Opened without blocking; any failure is false.
    static bool isScript(const std::filesystem::path& url);

private:
    ProtectedFolders protectedFolders_;
    std::shared_ptr<const CodeSigning> codeSigning_;
};

} // namespace duruzivoza
