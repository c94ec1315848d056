#pragma once

#include "Interface/Design/Components.h"

namespace deruzev {

class CleanerStore;

// Frees inactive memory through the privileged helper: a secondary capsule
// with the memory chip symbol. Disabled exactly while a purge works; a press
// starts the store's purge, which outlives the button.
class PurgeMemoryButton : public CapsuleButton {
    Q_OBJECT

public:
    // `fillsWidth` stretches it across the width it is offered.
    PurgeMemoryButton(CleanerStore& store, bool fillsWidth, QWidget* parent = nullptr);

    bool fillsWidth() const { return fillsWidth_; }

private:
    void follow();

    CleanerStore& store_;
    bool fillsWidth_;
};

} // namespace deruzev
