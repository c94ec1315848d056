#pragma once

#include "Measurement/PersonalFolderAccess.h"

#include <functional>

namespace deruzev {

class Preferences;

// The one place the answer to the personal-folder question is recorded.
struct PersonalFolderAnswer {
    using Background = std::function<void(std::function<void()>)>;

    // Writes the answer (scansProtectedFolders, then hasAnsweredPersonalFolders)
    // before returning. A yes also reads each personal folder once through
    // `access`, as a job handed to `background`; `finished` then runs on that
    // job's thread. Answers whether such a job was started (a no starts none
    // and runs nothing).
    static bool record(bool answer, Preferences& preferences, duruzivoza::PersonalFolderAccess access,
                       const Background& background, std::function<void()> finished = {});

    // The application's thread pool.
    static Background threadPool();
};

} // namespace deruzev
