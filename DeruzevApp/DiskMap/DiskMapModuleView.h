#pragma once

#include "CleanerStore.h"

#include <QWidget>
#include <functional>
#include <optional>
#include <string>

namespace deruzev {

class CapsuleButton;

// The disk map of the Space tab. For now a stand-in: it names the module and
// offers its group action, which opens the large-and-duplicate files where
// the map would open the group of a tile.
class DiskMapModuleView : public QWidget {
    Q_OBJECT

public:
    using OpenGroup = std::function<void(const std::string& moduleID, const std::optional<std::string>& groupID)>;

    DiskMapModuleView(CleanerStore::Module module, OpenGroup onOpenGroup, std::function<void()> onOpenAccess,
                      QWidget* parent = nullptr);

    const CleanerStore::Module& module() const { return module_; }
    // As a tile's group action does.
    void openGroup(const std::string& moduleID, const std::optional<std::string>& groupID);
    CapsuleButton* groupButton() const { return groupButton_; }

private:
    CleanerStore::Module module_;
    OpenGroup onOpenGroup_;
    std::function<void()> onOpenAccess_;
    CapsuleButton* groupButton_;
};

} // namespace deruzev
