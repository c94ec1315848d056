#include "Interface/Cleanup/RowEnvironment.h"

#include "Interface/Frame/FileReveal.h"

#include <QWidget>

namespace deruzev {

RowEnvironment::RowEnvironment(QWidget* owner, WindowState* windowState, std::shared_ptr<FileReveal> reveal)
    : QObject(owner), windowState_(windowState), reveal_(std::move(reveal)) {}

FileReveal& RowEnvironment::reveal() const { return *reveal_; }

RowEnvironment* RowEnvironment::of(const QWidget* widget) {
    for (const QWidget* at = widget; at != nullptr; at = at->parentWidget()) {
        if (auto* found = at->findChild<RowEnvironment*>(QString(), Qt::FindDirectChildrenOnly)) {
            return found;
        }
    }
    return nullptr;
}

} // namespace deruzev

#include "moc_RowEnvironment.cpp"
