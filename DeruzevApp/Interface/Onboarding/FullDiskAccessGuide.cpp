#include "Interface/Onboarding/FullDiskAccessGuide.h"

#include "Access/SystemSettingsPane.h"
#include "Interface/Design/AppIcon.h"
#include "Interface/Design/Components.h"
#include "Interface/Design/TokenLabel.h"
#include "Interface/Frame/QuitPromptHint.h"
#include "Interface/Motion/Arrival.h"
#include "Interface/Motion/MotionValue.h"
#include "Interface/Onboarding/OnboardingPageLayout.h"
#include "Store/Onboarding/OnboardingFlow.h"
#include "Store/Text/QtText.h"
#include "Support/Localization.h"

#include <QApplication>
#include <QDrag>
#include <QHBoxLayout>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>

namespace deruzev {

using duruzivoza::L;

namespace {

// The sketched switch of the application's row.
// Turning on or off, the knob slides across as the track takes the accent
// (Brand::settle).
class SwitchSketch final : public QWidget {
public:
    SwitchSketch(Timers& timers, QWidget* parent)
        : QWidget(parent), position_(timers, 0.0, Brand::settle(), [this] { update(); }) {
        setFixedSize(32, 19);
        position_.setShownTest([this] { return isVisible(); });
    }
    void setOn(bool on) {
        if (on != on_) {
            on_ = on;
            position_.moveTo(on ? 1.0 : 0.0);
            update();
        }
    }
    bool isOn() const { return on_; }
    double position() const { return position_.value(); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF track(0, 0, 32, 19);
        QPainterPath capsule;
        capsule.addRoundedRect(track, 9.5, 9.5);
        const double position = position_.value();
        painter.fillPath(capsule, Brand::meterTrack().current());
        painter.setOpacity(position);
        painter.fillPath(capsule, Brand::accent().current());
        painter.setOpacity(1);
        const double knob = 19 - 4;
        const double along = 2 + position * (32 - 4 - knob);
        const double x = layoutDirection() == Qt::RightToLeft ? 32 - along - knob : along;
        painter.setPen(Qt::NoPen);
        painter.setBrush(Brand::onTint().current());
        painter.drawEllipse(QRectF(x, 2, knob, knob));
    }

private:
    bool on_ = false;
    MotionValue position_;
};

// The program's icon, dragged as the program's own file.
class DraggableIcon final : public AppIcon {
public:
    DraggableIcon(std::string path, QWidget* parent) : AppIcon(std::move(path), 36, parent) {
        setAccessibleName(QString::fromLatin1(onboardingProductName));
        setCursor(Qt::OpenHandCursor);
    }

protected:
    void mousePressEvent(QMouseEvent* event) override { pressedAt_ = event->position().toPoint(); }
    void mouseMoveEvent(QMouseEvent* event) override {
        if (!(event->buttons() & Qt::LeftButton) ||
            (event->position().toPoint() - pressedAt_).manhattanLength() < QApplication::startDragDistance()) {
            return;
        }
        auto* drag = new QDrag(this);
        auto* mime = new QMimeData;
        mime->setUrls(FullDiskAccessGuide::draggedUrls());
        drag->setMimeData(mime);
        drag->exec(Qt::CopyAction | Qt::LinkAction);
    }

private:
    QPoint pressedAt_;
};

// The application's row as the settings list shows it when selected.
class RowSketch final : public QWidget {
public:
    explicit RowSketch(QWidget* parent) : QWidget(parent) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), 8, 8);
        painter.fillPath(shape, Brand::rowSelected().current());
    }
};

} // namespace

FullDiskAccessGuide::FullDiskAccessGuide(OnboardingFlow& flow, Timers& timers, QWidget* parent)
    : QWidget(parent), flow_(&flow), timers_(&timers) {
    setObjectName("onboarding.fda.guide");
    const std::string program = QCoreApplication::applicationFilePath().toStdString();
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(14);

    guideContent_ = new QWidget;
    auto* guide = new QVBoxLayout(guideContent_);
    guide->setContentsMargins(0, 0, 0, 0);
    guide->setSpacing(10);
    auto* path = new TokenLabel(
        qtText(duruzivoza::SystemSettings::displayedPath(duruzivoza::SystemSettingsPane::fullDiskAccess)),
        Brand::secondaryLabel(), guideContent_);
    path->setFont(Typography::system(10));
    guide->addWidget(path);

    auto* sketchRow = new RowSketch(guideContent_);
    sketchRow->setObjectName("onboarding.fda.sketch");
    auto* row = new QHBoxLayout(sketchRow);
    row->setContentsMargins(12, 10, 12, 10);
    row->setSpacing(10);
    row->addWidget(new AppIcon(program, 28, sketchRow));
    auto* name = new TokenLabel(QString::fromLatin1(onboardingProductName), Brand::label(), sketchRow);
    name->setFont(Typography::system(12, QFont::Medium));
    row->addWidget(name);
    row->addStretch(1);
    sketch_ = new SwitchSketch(*timers_, sketchRow);
    row->addWidget(sketch_);
    guide->addWidget(sketchRow);

    instruction_ = new TokenLabel(QString(), Brand::secondaryLabel(), guideContent_);
    instruction_->setObjectName("onboarding.fda.instruction");
    instruction_->setFont(Typography::system(12));
    instruction_->setWordWrap(true);
    guide->addWidget(instruction_);
    divider_ = new OnboardingDivider(guideContent_);
    guide->addWidget(divider_);
    quitHint_ = new QuitPromptHint(guideContent_);
    quitHint_->setFont(Typography::system(12));
    guide->addWidget(quitHint_);
    stack->addWidget(new OnboardingCard(16, guideContent_, this));

    auto* dragContent = new QWidget;
    auto* drag = new QHBoxLayout(dragContent);
    drag->setContentsMargins(0, 0, 0, 0);
    drag->setSpacing(12);
    drag->addWidget(new DraggableIcon(program, dragContent));
    auto* dragText =
        new TokenLabel(qtText(L("onboarding.fda.drag", onboardingProductName)), Brand::secondaryLabel(), dragContent);
    dragText->setFont(Typography::system(12));
    dragText->setWordWrap(true);
    drag->addWidget(dragText, 1);
    dragCard_ = new OnboardingCard(16, dragContent, this);
    dragCard_->setObjectName("onboarding.fda.drag");
    stack->addWidget(dragCard_);
    new Arrival(dragCard_, *timers_, Brand::settle());

    connect(&flow, &OnboardingFlow::statusesChanged, this, &FullDiskAccessGuide::refreshFromFlow);
    connect(&flow, &OnboardingFlow::hasOpenedFullDiskAccessChanged, this, &FullDiskAccessGuide::refreshFromFlow);
    connect(&flow, &OnboardingFlow::pageChanged, this, [this] {
        if (isVisible()) {
            flow_->watchFullDiskAccess();
        }
    });
    refreshFromFlow();
}

FullDiskAccessGuide::~FullDiskAccessGuide() { timers_->cancel(demonstration_); }

QList<QUrl> FullDiskAccessGuide::draggedUrls() {
    return {QUrl::fromLocalFile(QCoreApplication::applicationFilePath())};
}

bool FullDiskAccessGuide::isGranted() const {
    return flow_->status(OnboardingPermission::fullDiskAccess) == duruzivoza::PermissionStatus::granted;
}

bool FullDiskAccessGuide::sketchIsOn() const { return static_cast<SwitchSketch*>(sketch_)->isOn(); }

double FullDiskAccessGuide::sketchPosition() const { return static_cast<SwitchSketch*>(sketch_)->position(); }

void FullDiskAccessGuide::refreshFromFlow() {
    const bool granted = isGranted();
    static_cast<SwitchSketch*>(sketch_)->setOn(granted || isDemonstrating_);
    auto* instruction = static_cast<TokenLabel*>(instruction_);
    if (granted) {
        instruction->setText(localizedText("onboarding.fda.granted"));
        instruction->setColour(Brand::ready());
    } else {
        instruction->setText(qtText(L("onboarding.fda.how", onboardingProductName)));
        instruction->setColour(Brand::secondaryLabel());
    }
    quitHint_->setVisible(!granted);
    divider_->setVisible(!granted);
    Arrival::setPresent(dragCard_, flow_->hasOpenedFullDiskAccess() && !granted);
}

void FullDiskAccessGuide::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!isDemonstrating_ && demonstration_ == 0) {
        demonstration_ = timers_->after(demonstrationDelay, [this] {
            demonstration_ = 0;
            isDemonstrating_ = true;
            refreshFromFlow();
        });
    }
    flow_->watchFullDiskAccess();
}

void FullDiskAccessGuide::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    timers_->cancel(demonstration_);
    demonstration_ = 0;
    // A guide that has faded out after its page was left may go while a new
    // guide of the same step is on screen again: the watch is then that one's.
    const auto guides = window()->findChildren<FullDiskAccessGuide*>();
    const bool another = std::any_of(guides.begin(), guides.end(), [this](const FullDiskAccessGuide* guide) {
        return guide != this && guide->flow_ == flow_ && guide->isVisible();
    });
    if (!another) {
        flow_->stopWatchingFullDiskAccess();
    }
}

} // namespace deruzev

#include "moc_FullDiskAccessGuide.cpp"
