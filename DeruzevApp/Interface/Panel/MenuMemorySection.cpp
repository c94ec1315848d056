#include "Interface/Panel/MenuMemorySection.h"

#include "Interface/Design/CleanupText.h"
#include "Interface/Design/Components.h"
#include "Interface/Design/DisplayPath.h"
#include "Interface/Design/TokenLabel.h"
#include "Interface/Memory/PurgeMemoryButton.h"
#include "Interface/Memory/PurgeStatusLine.h"
#include "Interface/Panel/MenuHolderList.h"
#include "Store/Overview/LiveGaugeClock.h"
#include "Store/Overview/PanelHolders.h"
#include "Store/Sessions/CleanerStore.h"
#include "Store/Sessions/MemoryControls.h"
#include "Store/Sessions/ProcessControls.h"
#include "Store/Text/QtText.h"
#include "Support/ByteCountText.h"
#include "Support/Localization.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QShowEvent>
#include <QVBoxLayout>
#include <cmath>

namespace deruzev {

MenuMemorySection::MenuMemorySection(CleanerStore& store, LiveGaugeClock& clock, PanelHolders& holders, Timers& timers,
                                     std::optional<std::chrono::milliseconds> settle, QWidget* parent)
    : QWidget(parent), store_(store), clock_(clock), holders_(holders) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);

    auto* heading = new QHBoxLayout;
    heading->setSpacing(8);
    heading->addWidget(
        new MonoLabel(localizedText("menu.memory.title"), std::nullopt, Brand::secondaryLabel(), 0.5, this));
    heading->addStretch(1);
    swap_ = new TokenLabel(QString(), Brand::secondaryLabel(), this);
    swap_->setFont(CleanupText::caption2());
    heading->addWidget(swap_);
    column->addLayout(heading);

    list_ = new MenuHolderList(
        holders_, [this](const duruzivoza::MemoryHolder& holder) { end(holder); }, timers, settle, this);
    column->addWidget(list_);

    processError_ = new TokenLabel(QString(), Brand::secondaryLabel(), this);
    processError_->setFont(CleanupText::caption2());
    processError_->setWordWrap(true);
    // At most three lines.
    processError_->setMaximumHeight(
        static_cast<int>(std::ceil(3 * QFontMetricsF(CleanupText::caption2()).lineSpacing())));
    column->addWidget(processError_);

    purge_ = new PurgeMemoryButton(store_, true, this);
    column->addSpacing(2);
    column->addWidget(purge_);
    status_ = new PurgeStatusLine(store_, CleanupText::caption2(), this);
    column->addWidget(status_);

    connect(&clock_, &LiveGaugeClock::readingsChanged, this, &MenuMemorySection::followSwap);
    connect(&store_.processes(), &ProcessControls::processErrorChanged, this, &MenuMemorySection::followProcessError);
    followSwap();
    followProcessError();
}

QString MenuMemorySection::swapText() const { return swap_->isHidden() ? QString() : swap_->text(); }

QString MenuMemorySection::processErrorText() const {
    return processError_->isHidden() ? QString() : processError_->text();
}

void MenuMemorySection::followSwap() {
    const auto& memory = clock_.readings().memory;
    const auto& reading = memory.value();
    if (memory.isMeasured() && reading && reading->swapUsedBytes >= 1) {
        swap_->setText(
            qtText(duruzivoza::L("memory.swap.title", duruzivoza::ByteCountText::numericFile(reading->swapUsedBytes))));
        swap_->show();
    } else {
        swap_->clear();
        swap_->hide();
    }
}

void MenuMemorySection::followProcessError() {
    const auto& error = store_.processes().processError();
    // It may carry a holder's name: shown with visible escapes.
    processError_->setText(error ? DisplayPath::visible(*error) : QString());
    processError_->setHidden(!error);
}

void MenuMemorySection::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (isShown_) {
        return;
    }
    isShown_ = true;
    ++showing_;
    readHolders();
    store_.memory().refreshHelperState();
}

void MenuMemorySection::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // A window minimised keeps its widgets; only leaving the screen counts.
    if (event->spontaneous()) {
        return;
    }
    isShown_ = false;
    ++showing_;
}

void MenuMemorySection::readHolders() {
    const std::weak_ptr<bool> alive = alive_;
    const auto showing = showing_;
    store_.processes().heaviestHolders(holderLimit,
                                       [this, alive, showing](std::vector<duruzivoza::MemoryHolder> holders) {
                                           if (alive.expired()) {
                                               return;
                                           }
                                           const bool landed = isShown_ && showing_ == showing;
                                           if (landed) {
                                               holders_.setHolders(std::move(holders));
                                           }
                                           emit holdersRead(landed);
                                       });
}

void MenuMemorySection::end(const duruzivoza::MemoryHolder& holder) {
    const std::weak_ptr<bool> alive = alive_;
    store_.processes().end(holder, false, [this, alive] {
        if (!alive.expired() && isShown_) {
            readHolders();
        }
    });
}

} // namespace deruzev

#include "moc_MenuMemorySection.cpp"
