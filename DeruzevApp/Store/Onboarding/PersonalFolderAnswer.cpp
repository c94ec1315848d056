#include "Store/Onboarding/PersonalFolderAnswer.h"

#include "Store/Settings/Preferences.h"

#include <QThreadPool>

namespace deruzev {

bool PersonalFolderAnswer::record(bool answer, Preferences& preferences, duruzivoza::PersonalFolderAccess access,
                                  const Background& background, std::function<void()> finished) {
    preferences.setScansProtectedFolders(answer);
    preferences.setHasAnsweredPersonalFolders(true);
    if (!answer) {
        return false;
    }
    background([access = std::move(access), finished = std::move(finished)] {
        access.request();
        if (finished) {
            finished();
        }
    });
    return true;
}

PersonalFolderAnswer::Background PersonalFolderAnswer::threadPool() {
    return [](std::function<void()> job) { QThreadPool::globalInstance()->start(std::move(job)); };
}

} // namespace deruzev
