#include "Model/RemovalCommand.h"

namespace duruzivoza {

std::string RemovalCommand::label() const {
    std::string text = executable.filename().string();
    for (const auto& argument : arguments) {
        text += ' ';
        text += argument;
    }
    return text;
}

} // namespace duruzivoza
