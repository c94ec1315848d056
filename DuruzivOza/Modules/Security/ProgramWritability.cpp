#include "Modules/Security/ProgramWritability.h"

#include "Support/Localization.h"

namespace duruzivoza {

std::string_view rawValue(ProgramWritability writability) {
    switch (writability) {
    case ProgramWritability::programFile:
        return "programFile";
    case ProgramWritability::enclosingFolder:
        return "enclosingFolder";
    case ProgramWritability::no:
        return "no";
    case ProgramWritability::notChecked:
        return "notChecked";
    }
    return "notChecked";
}

bool isWritable(ProgramWritability writability) {
    return writability == ProgramWritability::programFile || writability == ProgramWritability::enclosingFolder;
}

std::string label(ProgramWritability writability) {
    switch (writability) {
    case ProgramWritability::programFile:
        return L("security.writable.file");
    case ProgramWritability::enclosingFolder:
        return L("security.writable.folder");
    case ProgramWritability::no:
        return L("security.writable.no");
    case ProgramWritability::notChecked:
        return L("security.writable.not_checked");
    }
    return L("security.writable.not_checked");
}

} // namespace duruzivoza
