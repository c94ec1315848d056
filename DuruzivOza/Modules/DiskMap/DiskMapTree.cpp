#include "Modules/DiskMap/DiskMapTree.h"

namespace duruzivoza {

DiskMapTree::Resolution DiskMapTree::resolving(const std::vector<std::string>& names) const {
    Resolution result{root, {}};
    for (const auto& name : names) {
        auto next = result.node.child(name);
        if (!next) {
            break;
        }
        result.node = *next;
        result.names.push_back(name);
    }
    return result;
}

} // namespace duruzivoza
