#include "Support/CleanerLog.h"

namespace duruzivoza::CleanerLog {

const Logger& app() {
    static const Logger logger("app");
    return logger;
}

const Logger& measurement() {
    static const Logger logger("measurement");
    return logger;
}

const Logger& removal() {
    static const Logger logger("removal");
    return logger;
}

const Logger& memory() {
    static const Logger logger("memory");
    return logger;
}

} // namespace duruzivoza::CleanerLog
