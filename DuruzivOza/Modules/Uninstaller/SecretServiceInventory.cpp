#include "Modules/Uninstaller/SecretServiceInventory.h"

#include "Modules/Uninstaller/KeychainInventory.h"

namespace duruzivoza {

std::string SecretServiceItem::subject() const {
    if (!label.empty()) {
        return label;
    }
    std::string text;
    for (const auto& [name, value] : attributes) {
        if (value.empty()) {
            continue;
        }
        if (!text.empty()) {
            text += " \u00B7 ";
        }
        text += value;
    }
    return text;
}

std::vector<SecretServiceItem> SecretServiceInventory::naming(const LinuxApplication& application,
                                                              const std::vector<SecretServiceItem>& items) {
    const auto naming = KeychainInventory::Naming(application.identifiers(), application.tokens());
    std::vector<SecretServiceItem> named;
    if (naming.isEmpty()) {
        return named;
    }
    for (const auto& item : items) {
        std::string text = item.label;
        for (const auto& [name, value] : item.attributes) {
            text += " " + value;
        }
        if (naming.names(text)) {
            named.push_back(item);
        }
    }
    return named;
}

} // namespace duruzivoza
