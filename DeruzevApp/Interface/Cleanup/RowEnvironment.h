#pragma once

#include <QObject>
#include <memory>

class QWidget;

namespace deruzev {

class FileReveal;
class WindowState;

// What the doors of item rows reach beyond their list: the main window's
// navigation and the file manager. A screen that shows item lists sets one on
// itself; a list uses the one of its nearest ancestor, so the lists in cards
// and details need not be handed either.
class RowEnvironment : public QObject {
    Q_OBJECT

public:
    // Owned by `owner`; the rows show files through `reveal`.
    RowEnvironment(QWidget* owner, WindowState* windowState, std::shared_ptr<FileReveal> reveal);

    WindowState* windowState() const { return windowState_; }
    // The file manager, reached on first use.
    FileReveal& reveal() const;

    // The environment set on `widget` or its nearest ancestor that has one.
    static RowEnvironment* of(const QWidget* widget);

private:
    WindowState* windowState_;
    std::shared_ptr<FileReveal> reveal_;
};

} // namespace deruzev
