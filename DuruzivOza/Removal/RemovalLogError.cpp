#include "Removal/RemovalLogError.h"

#include "Support/Localization.h"
#include "Support/SystemMessage.h"

namespace duruzivoza {

RemovalLogError::RemovalLogError(Kind kind, std::filesystem::path path, int errnoValue, std::string detail)
    : kind_(kind), path_(std::move(path)), errnoValue_(errnoValue), detail_(std::move(detail)) {}

std::string RemovalLogError::description() const {
    auto reason = systemMessage(errnoValue_);
    auto where = path_.string();
    switch (kind_) {
    case Kind::createFolder:
        return L("removal_log.error.create_folder", where, reason);
    case Kind::lock:
        return L("removal_log.error.lock", where, reason);
    case Kind::read:
        return L("removal_log.error.read", where, reason);
    case Kind::decode:
        return L("removal_log.error.decode", where);
    case Kind::setAside:
        return L("removal_log.error.set_aside", where, reason);
    case Kind::write:
        return L("removal_log.error.write", where, reason);
    }
    return L("removal_log.error.write", where, reason);
}

const char* RemovalLogError::what() const noexcept {
    switch (kind_) {
    case Kind::createFolder:
        return "removal log: folder could not be created";
    case Kind::lock:
        return "removal log: folder could not be locked";
    case Kind::read:
        return "removal log: day file could not be read";
    case Kind::decode:
        return "removal log: day file is not a valid record list";
    case Kind::setAside:
        return "removal log: day file could not be set aside";
    case Kind::write:
        return "removal log: day file could not be written";
    }
    return "removal log error";
}

} // namespace duruzivoza
