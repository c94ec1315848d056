#include "Removal/DeletionError.h"

#include "Support/Localization.h"
#include "Support/SystemMessage.h"
#include "Support/ValidUtf8.h"

namespace duruzivoza {

bool DeletionError::leftWhole() const {
    return report_.removedBelow == 0 && report_.leftCount == 1 && report_.left.size() == 1 &&
           report_.left.front().path == path_;
}

std::string DeletionError::reasonText(const LeftEntry& entry) {
    switch (entry.reason) {
    case LeftEntry::Reason::otherFileSystem:
        return L("error.delete.reason.other_file_system");
    case LeftEntry::Reason::changedDuringRemoval:
        return L("error.delete.reason.changed");
    case LeftEntry::Reason::failed:
        return systemMessage(entry.errnoValue);
    }
    return systemMessage(entry.errnoValue);
}

std::string DeletionError::description() const {
    std::string path = validUtf8(path_.native());
    if (report_.left.empty()) {
        return L("error.delete.failed", path, L("error.delete.reason.changed"));
    }
    if (leftWhole()) {
        return L("error.delete.failed", path, reasonText(report_.left.front()));
    }
    const LeftEntry& first = report_.left.front();
    return L("error.delete.incomplete", path, report_.leftCount, validUtf8(first.path.native()), reasonText(first));
}

} // namespace duruzivoza
