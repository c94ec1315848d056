#include "Support/EngineError.h"

namespace duruzivoza {

std::string describe(const std::exception_ptr& error) {
    if (!error) {
        return "unknown error";
    }
    try {
        std::rethrow_exception(error);
    } catch (const EngineError& engineError) {
        return engineError.description();
    } catch (const std::exception& other) {
        return other.what();
    } catch (...) {
        return "unknown error";
    }
}

std::string describe(const std::exception& error) {
    if (const auto* engineError = dynamic_cast<const EngineError*>(&error)) {
        return engineError->description();
    }
    return error.what();
}

} // namespace duruzivoza
