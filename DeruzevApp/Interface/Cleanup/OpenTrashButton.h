#pragma once

#include "Interface/Design/Components.h"
#include "Removal/RemovalRunResult.h"

#include <filesystem>
#include <memory>

namespace deruzev {

class FileReveal;

// Shows the first item the run moved to the Trash, selected in the file
// manager. Hidden when the run moved nothing to the Trash. It sets no look
// of its own (its host does) and is never the default button.
class OpenTrashButton : public CapsuleButton {
    Q_OBJECT

public:
    OpenTrashButton(const duruzivoza::RemovalRunResult& result, std::shared_ptr<FileReveal> reveal,
                    QWidget* parent = nullptr);

    // What a press reveals; none when the button is hidden.
    const std::optional<std::filesystem::path>& target() const { return target_; }

private:
    std::optional<std::filesystem::path> target_;
    std::shared_ptr<FileReveal> reveal_;
};

} // namespace deruzev
