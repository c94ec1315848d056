#pragma once

#include "CleanerStore.h"
#include "CleanupBar.h"

#include <string>

namespace deruzev {

// The action bar under a module pane: a cleanup bar over the module's
// selection and what cleaning it would reclaim; pressing it plans the
// module's cleanup. It follows the store.
class ModuleFooter : public CleanupBar {
    Q_OBJECT

public:
    ModuleFooter(CleanerStore& store, std::string moduleID, QWidget* parent = nullptr);

    const std::string& moduleID() const { return moduleID_; }

private:
    void refresh();
    std::vector<CleanerStore::Module> rows() const;

    CleanerStore& store_;
    std::string moduleID_;
};

} // namespace deruzev
