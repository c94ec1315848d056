#pragma once

#include <filesystem>
#include <string_view>

namespace duruzivoza::CrashHandler {

// Installs, once per process, a handler for SIGSEGV, SIGBUS, SIGFPE, SIGILL
// and SIGABRT that writes "<process>-<yyyy-MM-dd-HHmmss>.crash" into `folder`
// (created 0700; the file is created exclusively, 0600): the process, the
// version, the signal, the time and the stack frames, never the environment
// or the command line. The signal is then raised again with its default
// action. Answers false when the folder is not a folder of the current user
// (the handler is then not installed).
bool install(const std::filesystem::path& folder, std::string_view process, std::string_view version);

} // namespace duruzivoza::CrashHandler
