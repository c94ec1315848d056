#pragma once

#include "Store/Threads/Timers.h"

#include <QWidget>

class QLabel;

namespace deruzev {

class OnboardingFlow;
class QuitPromptHint;

// The detail of the Full Disk Access step: where the switch lives, a sketch
// of the application's row there whose switch slides on by itself 0.7 s
// after the guide shows, the instruction (or the confirmation once granted)
// with the quit-prompt hint, and, once the user has been sent to the
// settings without success, a card to drag the program itself from. While
// it shows it keeps the flow watching for the grant.
class FullDiskAccessGuide : public QWidget {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds demonstrationDelay{700};

    explicit FullDiskAccessGuide(OnboardingFlow& flow, Timers& timers, QWidget* parent = nullptr);
    ~FullDiskAccessGuide() override;

    bool isDemonstrating() const { return isDemonstrating_; }
    bool isGranted() const;
    // The sketched switch is drawn on.
    bool sketchIsOn() const;
    // Where the sketched switch's knob stands now: 0 off, 1 on.
    double sketchPosition() const;
    QLabel& instruction() const { return *instruction_; }
    QuitPromptHint& quitHint() const { return *quitHint_; }
    QWidget& dragCard() const { return *dragCard_; }
    // What a drag of the program's icon carries.
    static QList<QUrl> draggedUrls();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void refreshFromFlow();

    OnboardingFlow* flow_;
    Timers* timers_;
    Timers::Handle demonstration_ = 0;
    bool isDemonstrating_ = false;
    QWidget* sketch_;
    QLabel* instruction_;
    QWidget* divider_;
    QuitPromptHint* quitHint_ = nullptr;
    QWidget* guideContent_;
    QWidget* dragCard_;
};

} // namespace deruzev
