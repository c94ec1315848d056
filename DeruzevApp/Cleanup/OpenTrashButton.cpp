/*
 * Hands the first Trash location of a removal result to the reveal object when pressed, and stays
 * hidden if the result has none.
 */
#include "Cleanup/OpenTrashButton.h"

#include "Shell/FileReveal.h"
#include "Support/Localization.h"

namespace deruzev {

OpenTrashButton::OpenTrashButton(const duruzivoza::RemovalRunResult& result, std::shared_ptr<FileReveal> reveal,
                                 QWidget* parent)
    : QPushButton(QString::fromStdString(duruzivoza::L("result.open_trash")), parent), reveal_(std::move(reveal)) {
    // Push buttons inside a dialog are auto-default, so Return could press this one without it
    // having focus.
    setAutoDefault(false);
    setDefault(false);
    const auto places = result.trashURLs();
    if (!places.empty()) {
        target_ = places.front();
    }
    setVisible(target_.has_value());
    connect(this, &QPushButton::clicked, this, [this] {
        if (target_ && reveal_) {
            reveal_->reveal(*target_);
        }
    });
}

} // namespace deruzev
