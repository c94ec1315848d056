#include "Interface/Window/MainWindowView.h"

#include "AppComposition.h"
#include "DeruzevApp.h"
#include "Interface/Cleanup/CleanupSheet.h"
#include "Interface/Design/Components.h"
#include "Interface/Design/DesignTokens.h"
#include "Interface/Frame/FocusScrollView.h"
#include "Interface/Motion/MotionPreference.h"
#include "Interface/Onboarding/OnboardingView.h"
#include "Interface/Report/ProblemReportSheet.h"
#include "Interface/Shell/AppResources.h"
#include "Interface/Window/Sidebar.h"
#include "Interface/Window/SplitView.h"
#include "Store/Sessions/CleanupSession.h"
#include "Store/Text/QtText.h"
#include "Support/Localization.h"

#include <QCloseEvent>
#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QPainter>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace deruzev {
namespace {

std::optional<std::filesystem::path> appBundleFolder() {
    if (const auto& bundle = AppResources::bundle()) {
        return bundle->resourceFolder ? *bundle->resourceFolder : bundle->folder;
    }
    return std::nullopt;
}

// A centred line of text in the look's colours (placeholders).
class CentredText : public QWidget {
public:
    CentredText(QString content, double points, QWidget* parent)
        : QWidget(parent), text_(std::move(content)), points_(points) {
        setAccessibleName(text_);
        setMinimumHeight(static_cast<int>(points * 2));
    }
    const QString& text() const { return text_; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setFont(Typography::system(points_));
        painter.setPen(Brand::secondaryLabel().current());
        painter.drawText(rect(), Qt::AlignCenter | Qt::TextWordWrap, text_);
    }

private:
    QString text_;
    double points_;
};

QWidget* centredLabel(const QString& content, QWidget* parent, double points = 13) {
    return new CentredText(content, points, parent);
}

} // namespace

// The split face: it opens the store each time it comes on screen.
class SplitFace : public QWidget {
public:
    SplitFace(MainWindowView& view, QWidget* parent) : QWidget(parent), view_(&view) {}

protected:
    void showEvent(QShowEvent* event) override {
        QWidget::showEvent(event);
        if (!event->spontaneous()) {
            view_->splitAppeared();
        }
    }

private:
    MainWindowView* view_;
};

MainWindowView::MainWindowView(DeruzevApp& app, const SceneParts& scene, Options options, QWidget* parent)
    : QWidget(parent), app_(&app), options_(std::move(options)), reportParts_(scene.reportParts),
      onboardingStep_(scene.onboardingStep), images_(appBundleFolder()) {
    setObjectName("main.view");
    setMinimumSize(minimumWidth, minimumHeight);
    if (!options_.detailFactory) {
        options_.detailFactory = &MainWindowView::placeholderDetail;
    }
    if (!options_.openStore) {
        options_.openStore = [&store = app.store()](bool scanning) { store.open(scanning); };
    }
    if (!options_.presenter) {
        options_.presenter = &MainWindowPresenter::shared();
    }

    faces_ = new QStackedWidget(this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(faces_);
    buildOnboardingFace();
    buildSplitFace();
    fade_ = new QVariantAnimation(this);
    fade_->setStartValue(0.0);
    fade_->setEndValue(1.0);
    connect(fade_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        const double shown = value.toDouble();
        if (auto* effect = qobject_cast<QGraphicsOpacityEffect*>(faces_->currentWidget()->graphicsEffect())) {
            effect->setOpacity(shown);
        }
        if (fadeOverlay_) {
            if (auto* effect = qobject_cast<QGraphicsOpacityEffect*>(fadeOverlay_->graphicsEffect())) {
                effect->setOpacity(1.0 - shown);
            }
        }
    });
    connect(fade_, &QVariantAnimation::finished, this, [this] {
        faces_->currentWidget()->setGraphicsEffect(nullptr);
        if (fadeOverlay_) {
            fadeOverlay_->deleteLater();
        }
    });

    // The report sheet hangs off the whole window, so it shows over onboarding too.
    auto& windowState = app.windowState();
    cleanupSheet_ = new CleanupSheet(app.store(), this, scene.reveal);
    cleanupSheet_->addActions(options_.sheetActions);
    connect(&windowState, &WindowState::isReportPresentedChanged, this, &MainWindowView::followReport);
    connect(&app.store().cleanup(), &CleanupSession::cleanupPhaseChanged, this, &MainWindowView::followCleanupPhase);
    connect(&app.onboarding(), &OnboardingFlow::isActiveChanged, this, [this] { showFace(true); });
    showFace(false);
}

MainWindowView::~MainWindowView() {
    if (detail_) {
        for (auto* view : detail_->findChildren<FocusScrollView*>()) {
            view->release();
        }
    }
}

void MainWindowView::buildOnboardingFace() {
    onboardingFace_ = new OnboardingView(app_->onboarding(), app_->updater(), images_, onboardingStep_);
    onboardingFace_->setObjectName("main.onboarding");
    faces_->addWidget(onboardingFace_);
}

void MainWindowView::buildSplitFace() {
    splitFace_ = new SplitFace(*this, faces_);
    splitFace_->setObjectName("main.split");
    auto* layout = new QVBoxLayout(splitFace_);
    layout->setContentsMargins(0, 0, 0, 0);
    sidebar_ =
        new SidebarColumn(app_->store(), app_->windowState(), app_->applicationIndex(), images_, options_.openSettings);
    detailArea_ = new QWidget;
    detailArea_->setObjectName("main.detail");
    auto* detailLayout = new QVBoxLayout(detailArea_);
    detailLayout->setContentsMargins(0, 0, 0, 0);
    splitter_ = new SplitView(sidebar_, detailArea_, SidebarColumn::minimumWidth, SidebarColumn::idealWidth,
                              SidebarColumn::maximumWidth, splitFace_);
    splitter_->setObjectName("main.splitter");
    layout->addWidget(splitter_);
    faces_->addWidget(splitFace_);
    connect(&app_->windowState(), &WindowState::sidebarSelectionChanged, this, &MainWindowView::replaceDetail);
    replaceDetail();
}

QWidget* MainWindowView::placeholderDetail(const SidebarSelection& selection, const DetailContext&) {
    auto* screen = new QWidget;
    auto* layout = new QVBoxLayout(screen);
    layout->addWidget(centredLabel(
        qtText(duruzivoza::L("window.placeholder.detail", SidebarModel::title(selection).toStdString())), screen));
    return screen;
}

void MainWindowView::replaceDetail() {
    // The screen that is left lets go of the window's focus first, so it can
    // never take the focus meant for the screen that replaces it.
    if (detail_) {
        for (auto* view : detail_->findChildren<FocusScrollView*>()) {
            view->release();
        }
        detail_->hide();
        detailArea_->layout()->removeWidget(detail_);
        detail_->deleteLater();
    }
    auto& windowState = app_->windowState();
    const auto selection = windowState.sidebarSelection();
    DetailContext context{*app_, [&windowState] { windowState.setSidebarSelection(SidebarSelection::access()); },
                          options_.openSettings};
    QWidget* screen = options_.detailFactory(selection, context);
    if (!screen) {
        screen = placeholderDetail(selection, context);
    }
    screen->setProperty("deruzev.selection", QString::fromStdString(selection.rawValue()));
    detailArea_->layout()->addWidget(screen);
    detail_ = screen;
    screen->show();
}

bool MainWindowView::showsOnboarding() const { return faces_->currentWidget() == onboardingFace_; }

bool MainWindowView::isFading() const { return fade_->state() == QAbstractAnimation::Running; }

void MainWindowView::showFace(bool animated) {
    QWidget* face = app_->onboarding().isActive() ? onboardingFace_ : splitFace_;
    if (faces_->currentWidget() == face) {
        return;
    }
    // Under reduced motion the faces change in one frame, like every other motion.
    if (animated && isVisible() && !MotionPreference::shared().isReduced() && Brand::slide().durationMilliseconds > 0) {
        // The face that goes is shown as a picture fading out over the face
        // that comes, which fades in.
        fade_->stop();
        if (fadeOverlay_) {
            delete fadeOverlay_.data();
        }
        auto* overlay = new QLabel(this);
        overlay->setPixmap(faces_->currentWidget()->grab());
        overlay->setGeometry(faces_->geometry());
        overlay->setGraphicsEffect(new QGraphicsOpacityEffect(overlay));
        overlay->setAttribute(Qt::WA_TransparentForMouseEvents);
        fadeOverlay_ = overlay;
        auto* effect = new QGraphicsOpacityEffect(face);
        effect->setOpacity(0.0);
        face->setGraphicsEffect(effect);
        faces_->setCurrentWidget(face);
        overlay->show();
        overlay->raise();
        fade_->setDuration(Brand::slide().durationMilliseconds);
        fade_->setEasingCurve(Brand::slide().curve);
        fade_->start();
    } else {
        faces_->setCurrentWidget(face);
    }
    followCleanupPhase();
}

void MainWindowView::splitAppeared() {
    StorePreparation::prepare(options_.openStore, app_->preferences(), app_->defaults());
    followCleanupPhase();
}

void MainWindowView::followCleanupPhase() {
    const auto& phase = app_->store().cleanup().cleanupPhase();
    // Over the split view only; while a cleanup runs it cannot be dismissed.
    const bool presented = !phase.isIdle() && !showsOnboarding() && isVisible();
    cleanupSheet_->follow(presented);
}

void MainWindowView::followReport() {
    auto& windowState = app_->windowState();
    if (!windowState.isReportPresented()) {
        // The sheet and its model go; a collection still running lands nowhere.
        if (reportSheet_) {
            auto* sheet = reportSheet_.data();
            reportSheet_.clear();
            sheet->hide();
            sheet->deleteLater();
        }
        return;
    }
    ProblemReportSheet* sheet = reportSheet_.data();
    if (sheet == nullptr) {
        sheet = new ProblemReportSheet(
            app_->store(), reportParts_(), [&windowState] { windowState.setIsReportPresented(false); }, this);
        sheet->addActions(options_.sheetActions);
        reportSheet_ = sheet;
    }
    // A hidden window takes the sheet along; it comes back with the window.
    if (isVisible() && !sheet->isVisible()) {
        sheet->open();
    } else if (!isVisible() && sheet->isVisible()) {
        sheet->hide();
    }
}

void MainWindowView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Brand::windowBackground(*this));
}

void MainWindowView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (window() != this && !filtersWindow_) {
        filtersWindow_ = true;
        window()->installEventFilter(this);
    }
    // The application shows in the dock and switcher while the window's content is on screen.
    if (options_.presenter->activationPolicy() != ActivationPolicy::regular) {
        options_.presenter->setActivationPolicy(ActivationPolicy::regular);
    }
    followReport();
    followCleanupPhase();
}

void MainWindowView::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    if (!event->spontaneous()) {
        leftScreen();
    }
}

bool MainWindowView::eventFilter(QObject* watched, QEvent* event) {
    // The window itself closing or hiding: its content leaves the screen.
    // A minimised window hides spontaneously and stays.
    if (watched == window() && event->type() == QEvent::Hide && !event->spontaneous()) {
        leftScreen();
    }
    return QWidget::eventFilter(watched, event);
}

void MainWindowView::leftScreen() {
    options_.presenter->setActivationPolicy(ActivationPolicy::accessory);
    // A hidden window takes its cleanup sheet along; the run goes on and the
    // sheet comes back with the window.
    followCleanupPhase();
    followReport();
}

void MainWindowView::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LayoutDirectionChange) {
        if (reportSheet_) {
            reportSheet_->setLayoutDirection(layoutDirection());
        }
        cleanupSheet_->setLayoutDirection(layoutDirection());
    }
}

} // namespace deruzev

#include "moc_MainWindowView.cpp"
