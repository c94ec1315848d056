#include "Interface/Cleanup/CleanupSheet.h"

#include "Interface/Cleanup/PlanReviewView.h"
#include "Interface/Cleanup/RunProgressView.h"
#include "Interface/Cleanup/RunResultView.h"
#include "Interface/Design/CleanupText.h"
#include "Interface/Design/Components.h"
#include "Interface/Frame/FileReveal.h"
#include "Store/Sessions/CleanupSession.h"
#include "Store/Text/QtText.h"
#include "Support/Localization.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace deruzev {

using duruzivoza::L;

namespace {

constexpr int sheetPadding = 20;

} // namespace

CleanupSheet::CleanupSheet(CleanerStore& store, QWidget* parent, std::shared_ptr<FileReveal> reveal)
    : QDialog(parent), store_(store), reveal_(std::move(reveal)), layout_(new QVBoxLayout(this)) {
    setObjectName("sheet.cleanup");
    setWindowModality(Qt::WindowModal);
    // A sheet: a title and a close control (which cancels, as Escape does),
    // no minimise, maximise or help controls. Naming the close control tells
    // an X11 window manager the window's functions; with none named it would
    // offer every one, maximise included.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    if (parent != nullptr) {
        parent->window()->installEventFilter(this);
    }
    setWindowTitle(localizedText("window.placeholder.cleanup_sheet"));
    setLayoutDirection(parent ? parent->layoutDirection() : Qt::LeftToRight);
    setFixedSize(sheetWidth, sheetHeight);
    setSizeGripEnabled(false);
    layout_->setContentsMargins(sheetPadding, sheetPadding, sheetPadding, sheetPadding);
    connect(&store_.cleanup(), &CleanupSession::cleanupPhaseChanged, this, &CleanupSheet::redraw);
    redraw();
}

void CleanupSheet::follow(bool presented) {
    // The screen is already the phase's: the sheet redraws on every phase
    // change, shown or not.
    if (presented && !isVisible()) {
        open();
    } else if (!presented && isVisible()) {
        QDialog::done(QDialog::Rejected);
    }
}

QAbstractButton* CleanupSheet::closeButton() const { return close_.data(); }

PlanReviewView* CleanupSheet::review() const { return qobject_cast<PlanReviewView*>(screen_.data()); }

void CleanupSheet::place(QWidget* screen) {
    if (screen_) {
        // The old screen may be the sender of the call that got here.
        screen_->hide();
        layout_->removeWidget(screen_);
        screen_->deleteLater();
    }
    screen_ = screen;
    layout_->addWidget(screen, 1);
    if (isVisible()) {
        screen->show();
        if (auto* shown = review()) {
            shown->firstFocus()->setFocus(Qt::OtherFocusReason);
        } else if (close_) {
            close_->setFocus(Qt::OtherFocusReason);
        }
    }
}

void CleanupSheet::redraw() {
    const auto& phase = store_.cleanup().cleanupPhase().value;
    if (const auto* review = std::get_if<CleanupPhase::Review>(&phase)) {
        // Another plan under review (another method): the same screen, the
        // typed text kept.
        if (auto* shown = this->review()) {
            shown->setPlan(review->plan);
            return;
        }
        auto* shown = new PlanReviewView(store_, review->plan);
        close_ = shown->cancelButton();
        place(shown);
        return;
    }
    close_ = nullptr;
    if (const auto* running = std::get_if<CleanupPhase::Running>(&phase)) {
        // Each report redraws the same progress screen.
        auto* shown = qobject_cast<RunProgressView*>(screen_.data());
        if (shown == nullptr) {
            shown = new RunProgressView(store_.homeDirectory());
            shown->setObjectName("cleanup.running");
            place(shown);
        }
        shown->setProgress(running->progress);
        return;
    }
    if (const auto* finished = std::get_if<CleanupPhase::Finished>(&phase)) {
        auto* shown = new RunResultView(store_, finished->result, reveal_);
        shown->setObjectName("cleanup.finished");
        close_ = shown->closeButton();
        place(shown);
        return;
    }
    // Idle: nothing, for the moment the sheet is being taken away.
    auto* empty = new QWidget;
    empty->setObjectName("cleanup.idle");
    place(empty);
}

void CleanupSheet::reject() {
    // Only the store closes the sheet; never while a cleanup runs.
    if (store_.cleanup().cleanupPhase().isRunning()) {
        return;
    }
    store_.cleanup().closeCleanup();
}

void CleanupSheet::closeEvent(QCloseEvent* event) {
    event->ignore();
    reject();
}

void CleanupSheet::keyPressEvent(QKeyEvent* event) {
    // Escape and Ctrl+W close it (never while a cleanup runs).
    if (event->key() == Qt::Key_Escape || (event->key() == Qt::Key_W && event->modifiers() == Qt::ControlModifier)) {
        event->accept();
        reject();
        return;
    }
    // Return presses the default button only where a screen has one.
    QDialog::keyPressEvent(event);
}

void CleanupSheet::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Brand::canvas().current());
}

QRect CleanupSheet::placement() const {
    const QWidget* owner = parentWidget() != nullptr ? parentWidget()->window() : nullptr;
    if (owner == nullptr) {
        return geometry();
    }
    const QRect area = owner->geometry();
    return {area.x() + (area.width() - width()) / 2, area.y(), width(), height()};
}

bool CleanupSheet::eventFilter(QObject* watched, QEvent* event) {
    // The sheet goes wherever its window goes.
    if ((event->type() == QEvent::Move || event->type() == QEvent::Resize) && isVisible() &&
        parentWidget() != nullptr && watched == parentWidget()->window()) {
        move(placement().topLeft());
    }
    return QDialog::eventFilter(watched, event);
}

void CleanupSheet::showEvent(QShowEvent* event) {
    move(placement().topLeft());
    QDialog::showEvent(event);
    if (auto* shown = review()) {
        shown->firstFocus()->setFocus(Qt::OtherFocusReason);
    } else if (close_) {
        close_->setFocus(Qt::OtherFocusReason);
    }
}

} // namespace deruzev

#include "moc_CleanupSheet.cpp"
