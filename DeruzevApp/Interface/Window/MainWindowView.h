#pragma once

#include "Interface/Design/BrandMark.h"
#include "Interface/Report/ProblemReportSheet.h"
#include "Interface/Window/SceneParts.h"
#include "Store/Shell/MainWindowPresenter.h"
#include "Store/Shell/WindowState.h"

#include <QPointer>
#include <QWidget>
#include <functional>

class QStackedWidget;
class QVariantAnimation;

namespace deruzev {

class CleanupSheet;
class DeruzevApp;
class SidebarColumn;
class SplitView;

// What a detail screen is built with: the application's long-lived objects
// and the action that jumps to the access page (the overview, cleanup,
// applications, space and memory screens offer it).
struct DetailContext {
    DeruzevApp& app;
    std::function<void()> onOpenAccess;
    // Opens the settings window (the uninstaller's off state links to it).
    std::function<void()> openSettings{};
};

// Builds the screen of a sidebar selection, anew at every change of selection.
using DetailFactory = std::function<QWidget*(const SidebarSelection&, const DetailContext&)>;

// The main window's content. Onboarding while `OnboardingFlow::isActive`,
// otherwise the split view: the sidebar on the leading side (224 to 280
// points, 240 at first) and the screen of the sidebar selection. The two
// faces cross-fade on `slide`. The split view opens the store whenever it
// comes on screen; the onboarding face never does. The problem-report sheet
// follows `WindowState::isReportPresented` over either face; the cleanup sheet
// follows the store's cleanup phase over the split view.
class MainWindowView : public QWidget {
    Q_OBJECT
public:
    static constexpr int minimumWidth = 900, minimumHeight = 620;

    struct Options {
        // Builds the detail screens; the default shows a placeholder per selection.
        DetailFactory detailFactory;
        // How the split view opens the store (the store's own open by default).
        std::function<void(bool scanning)> openStore;
        // Opens the settings window.
        std::function<void()> openSettings;
        // Whose activation policy the window switches; the shared presenter by default.
        MainWindowPresenter* presenter = nullptr;
        // What stays at hand while a sheet is up (Quit): a sheet blocks its
        // window, and with it the shortcuts of the window's actions, so each
        // sheet carries these itself.
        QList<QAction*> sheetActions;
    };

    // The problem-report sheets, the cleanup sheet and onboarding work with
    // `scene`'s parts.
    MainWindowView(DeruzevApp& app, const SceneParts& scene, Options options, QWidget* parent = nullptr);
    ~MainWindowView() override;

    // The placeholder screen of a selection.
    static QWidget* placeholderDetail(const SidebarSelection& selection, const DetailContext& context);

    bool showsOnboarding() const;
    bool isFading() const;
    QWidget* onboardingFace() const { return onboardingFace_; }
    QWidget* splitFace() const { return splitFace_; }
    SplitView* splitter() const { return splitter_; }
    SidebarColumn* sidebar() const { return sidebar_; }
    // The screen now shown in the detail area.
    QWidget* detail() const { return detail_; }
    CleanupSheet* cleanupSheet() const { return cleanupSheet_; }
    // The problem-report sheet while the window state asks for it; a fresh
    // one (with a fresh model) each time the flag goes up.
    ProblemReportSheet* reportSheet() const { return reportSheet_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend class SplitFace;
    void buildOnboardingFace();
    void buildSplitFace();
    void showFace(bool animated);
    void splitAppeared();
    void replaceDetail();
    void followCleanupPhase();
    void followReport();
    void leftScreen();

    DeruzevApp* app_;
    Options options_;
    std::function<ProblemReportModel::Parts()> reportParts_;
    OnboardingStep::Parts onboardingStep_;
    BrandImages images_;
    QStackedWidget* faces_;
    QWidget* onboardingFace_ = nullptr;
    QWidget* splitFace_ = nullptr;
    SplitView* splitter_ = nullptr;
    SidebarColumn* sidebar_ = nullptr;
    QWidget* detailArea_ = nullptr;
    QPointer<QWidget> detail_;
    CleanupSheet* cleanupSheet_ = nullptr;
    QPointer<ProblemReportSheet> reportSheet_;
    QPointer<QWidget> fadeOverlay_;
    QVariantAnimation* fade_ = nullptr;
    bool filtersWindow_ = false;
};

} // namespace deruzev
