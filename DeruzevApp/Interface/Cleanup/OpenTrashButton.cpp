#include "Interface/Cleanup/OpenTrashButton.h"

#include "Interface/Frame/FileReveal.h"
#include "Store/Text/QtText.h"
#include "Support/Localization.h"

namespace deruzev {

OpenTrashButton::OpenTrashButton(const duruzivoza::RemovalRunResult& result, std::shared_ptr<FileReveal> reveal,
                                 QWidget* parent)
    : CapsuleButton(localizedText("result.open_trash"), CapsuleStyle::secondary, parent), reveal_(std::move(reveal)) {
    // The first of the run's Trash places (items in order, attempts in
    // order), found without listing them all: a run may hold many.
    for (const auto& item : result.items) {
        for (const auto& attempt : item.attempts) {
            if (const auto* record = attempt.outcome.record(); record != nullptr && record->trashedURL) {
                target_ = *record->trashedURL;
                break;
            }
        }
        if (target_) {
            break;
        }
    }
    // Only ever hidden here: showing a button that has no parent yet would
    // put it up as a window of its own and take the sheet's activation.
    if (!target_) {
        setVisible(false);
    }
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (target_ && reveal_) {
            reveal_->reveal(*target_);
        }
    });
}

} // namespace deruzev

#include "moc_OpenTrashButton.cpp"
