#pragma once

#include "CleanerStore.h"

#include <QAbstractButton>
#include <functional>
#include <string>

namespace deruzev {

// A group as one pressable card line: its title, item count and size. It
// stands where the full group card is not built; pressing it (click, Return
// or Space) calls `onPress`.
class PlainGroupCard : public QAbstractButton {
    Q_OBJECT

public:
    PlainGroupCard(CleanerStore& store, std::string moduleID, std::string groupID, std::function<void()> onPress,
                   std::function<bool()> isShown, QWidget* parent = nullptr);

    const std::string& groupID() const { return groupID_; }
    void refresh();

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    CleanerStore& store_;
    std::string moduleID_;
    std::string groupID_;
    std::function<bool()> isShown_;
    QString title_;
    QString figures_;
};

} // namespace deruzev
