#pragma once

#include "Store/Threads/Timers.h"

#include <QWidget>
#include <cstdint>
#include <memory>
#include <optional>

namespace duruzivoza {
struct MemoryHolder;
}

namespace deruzev {

class CleanerStore;
class LiveGaugeClock;
class MenuHolderList;
class PanelHolders;
class PurgeMemoryButton;
class PurgeStatusLine;
class TokenLabel;

// The panel's memory section: a heading with the swap in use, the three
// heaviest memory holders with their end controls, the last process error,
// and the memory purge with its status. Each time it comes on screen it asks
// the store for the heaviest holders (read on a worker; they land only while
// the section is still shown) and brings the helper's state up to date.
// Ending a holder quits or ends it, then reads the holders again.
class MenuMemorySection : public QWidget {
    Q_OBJECT

public:
    static constexpr int holderLimit = 3;

    MenuMemorySection(CleanerStore& store, LiveGaugeClock& clock, PanelHolders& holders, Timers& timers,
                      std::optional<std::chrono::milliseconds> settle = std::nullopt, QWidget* parent = nullptr);

    // The swap line's text; empty while it is hidden.
    QString swapText() const;
    QString processErrorText() const;
    MenuHolderList* holderList() const { return list_; }
    PurgeMemoryButton* purgeButton() const { return purge_; }
    PurgeStatusLine* purgeStatusLine() const { return status_; }

    // Ends a holder as its confirmed end control does.
    void end(const duruzivoza::MemoryHolder& holder);

signals:
    // A read of the holders answered; `landed` is false when the section
    // had left the screen (or been shown again) meanwhile.
    void holdersRead(bool landed);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void readHolders();
    void followSwap();
    void followProcessError();

    CleanerStore& store_;
    LiveGaugeClock& clock_;
    PanelHolders& holders_;
    TokenLabel* swap_;
    MenuHolderList* list_;
    TokenLabel* processError_;
    PurgeMemoryButton* purge_;
    PurgeStatusLine* status_;
    bool isShown_ = false;
    // Moves on at every showing and hiding: a read of an older showing does
    // not land.
    std::uint64_t showing_ = 0;
    // Answers that land after the section is gone find this expired.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace deruzev
