#include "Support/ErrorLogText.h"

namespace duruzivoza {

std::string describeForLog(const std::exception_ptr& error) {
    if (!error) {
        return "unknown error";
    }
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& any) {
        return any.what();
    } catch (...) {
        return "unknown error";
    }
}

} // namespace duruzivoza
