#pragma once

#include "Interface/Design/ConfirmingButton.h"
#include "Interface/Design/Spacing.h"
#include "Interface/Memory/MemoryHolderCard.h"
#include "Modules/Memory/MemoryHolder.h"
#include "Store/Threads/Timers.h"

#include <QWidget>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace deruzev {

class PanelHolders;

// The panel's memory holder rows, painted as one view: the application's
// icon, the name (cut in its middle), the process count from two up, the
// footprint and, when every process can be signalled, an end control that
// takes two presses (the second no sooner than the double-click interval,
// disarming after 3 s or when the list leaves the screen). Tab moves between
// the end controls; Space or Return presses the one reached.
class MenuHolderList : public QWidget {
    Q_OBJECT

public:
    static constexpr double iconSize = 14;
    static constexpr double spacing = Spacing::small;
    static constexpr double endSize = 14;

    MenuHolderList(PanelHolders& holders, std::function<void(const duruzivoza::MemoryHolder&)> onEnd, Timers& timers,
                   std::optional<std::chrono::milliseconds> settle = std::nullopt, QWidget* parent = nullptr);
    ~MenuHolderList() override;

    std::size_t rowCount() const;
    double rowHeight() const;
    QRectF rowRect(std::size_t row) const;
    // What each row shows.
    QString nameText(std::size_t row) const;
    std::optional<QString> countText(std::size_t row) const;
    QString sizeText(std::size_t row) const;
    bool showsIcon(std::size_t row) const;
    bool canEnd(std::size_t row) const;
    // The end control's place (empty without one) and help text.
    QRectF endRect(std::size_t row) const;
    QString endHelp(std::size_t row) const;
    bool isArmed(std::size_t row) const;
    // One press of a row's end control, as a click makes it. A holder the
    // desktop session stands on is ended only after the question the memory
    // tab asks too, naming what goes with it.
    void pressEnd(std::size_t row);
    void setAsker(MemoryHolderCard::Asker asker) { asker_ = std::move(asker); }
    std::optional<std::size_t> focusedRow() const { return focused_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    bool focusNextPrevChild(bool next) override;
    void hideEvent(QHideEvent* event) override;

private:
    void follow();
    void disarmAll();
    std::vector<std::size_t> endableRows() const;
    void setFocusedRow(std::optional<std::size_t> row);
    QString armedText() const;

    PanelHolders& holders_;
    std::function<void(const duruzivoza::MemoryHolder&)> onEnd_;
    MemoryHolderCard::Asker asker_ = &MemoryHolderCard::askWithMessageBox;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    Timers& timers_;
    std::chrono::milliseconds settle_;
    // By holder id.
    std::map<std::string, TwoStepPress> presses_;
    std::map<std::string, Timers::Handle> disarming_;
    std::optional<std::size_t> focused_;
};

} // namespace deruzev
