// The design system: the colour tokens, the components, the marks, the symbols, the confirming
// button, the update controls and the motion frames.
#include "Access/SystemSettingsPane.h"
#include "AppComposition.h"
#include "DeruzevApp.h"
#include "Interface/Access/AccessSectionView.h"
#include "Interface/Access/PermissionList.h"
#include "Interface/Applications/ApplicationDetail.h"
#include "Interface/Applications/ApplicationPicker.h"
#include "Interface/Applications/ApplicationsTabView.h"
#include "Interface/Applications/LeftoversDetail.h"
#include "Interface/Applications/UninstallBatchDetail.h"
#include "Interface/Applications/UninstallDropTarget.h"
#include "Interface/Cleanup/CleanupSheet.h"
#include "Interface/Cleanup/CleanupTabView.h"
#include "Interface/Cleanup/GroupCard.h"
#include "Interface/Cleanup/GroupDetail.h"
#include "Interface/Cleanup/GroupItemsList.h"
#include "Interface/Cleanup/ModuleFooter.h"
#include "Interface/Cleanup/ModulePane.h"
#include "Interface/Cleanup/PlanReviewView.h"
#include "Interface/Cleanup/RunProgressView.h"
#include "Interface/Cleanup/RunResultView.h"
#include "Interface/Cleanup/TypedConfirmationField.h"
#include "Interface/Design/BlankLine.h"
#include "Interface/Design/BrandMark.h"
#include "Interface/Design/Components.h"
#include "Interface/Design/ConfirmingButton.h"
#include "Interface/Design/ControlPalette.h"
#include "Interface/Design/DesignTokens.h"
#include "Interface/Design/ReadOnlyTextView.h"
#include "Interface/Design/Symbols.h"
#include "Interface/Design/TokenLabel.h"
#include "Interface/DiskMap/DiskMapModuleView.h"
#include "Interface/DiskMap/DiskMapPageParts.h"
#include "Interface/Frame/CleanupBar.h"
#include "Interface/Frame/FileReveal.h"
#include "Interface/Frame/PageColumn.h"
#include "Interface/Frame/RunningCount.h"
#include "Interface/Frame/ScanFeed.h"
#include "Interface/Frame/ScanFootnotes.h"
#include "Interface/Frame/ScanPlaceholder.h"
#include "Interface/Frame/SideDetailLayout.h"
#include "Interface/Frame/Workspace.h"
#include "Interface/History/HistoryView.h"
#include "Interface/History/LifetimeCard.h"
#include "Interface/Maintenance/MaintenanceTabView.h"
#include "Interface/Memory/DockerMemoryCard.h"
#include "Interface/Memory/MemoryHolderCard.h"
#include "Interface/Memory/MemoryTabView.h"
#include "Interface/Motion/MotionPreference.h"
#include "Interface/Network/NetworkDetailList.h"
#include "Interface/Network/NetworkFlowBandsView.h"
#include "Interface/Network/NetworkFlowDiagram.h"
#include "Interface/Network/NetworkSelectionDetail.h"
#include "Interface/Network/NetworkTabView.h"
#include "Interface/Onboarding/OnboardingView.h"
#include "Interface/Overview/OverviewFlow.h"
#include "Interface/Overview/OverviewGauges.h"
#include "Interface/Overview/OverviewTabView.h"
#include "Interface/Panel/MenuAlertsCard.h"
#include "Interface/Panel/MenuContentView.h"
#include "Interface/Panel/MenuMemorySection.h"
#include "Interface/Readings/DiskRing.h"
#include "Interface/Readings/MenuGaugeStrip.h"
#include "Interface/Readings/RingLegend.h"
#include "Interface/Readings/RingReading.h"
#include "Interface/Readings/StatusGrid.h"
#include "Interface/Report/ProblemReportSheet.h"
#include "Interface/Rows/ClamAVSection.h"
#include "Interface/Settings/AutomaticUpdateChecksSwitch.h"
#include "Interface/Settings/AutomaticUpdateInstallsSwitch.h"
#include "Interface/Settings/GeneralSettingsTab.h"
#include "Interface/Settings/LanguageSettingsTab.h"
#include "Interface/Settings/SettingsForm.h"
#include "Interface/Settings/SettingsView.h"
#include "Interface/Shell/CheckForUpdatesButton.h"
#include "Interface/Window/AppScenes.h"
#include "Interface/Window/DetailScreens.h"
#include "Interface/Window/MainWindowView.h"
#include "Live/Live.h"
#include "Modules/Memory/PrivilegedHelperControlling.h"
#include "Modules/Startup/StartupCleaner.h"
#include "Modules/Uninstaller/UninstallerCatalogue.h"
#include "Platform/CodeSigning.h"
#include "Removal/RemovalLog.h"
#include "Screens/MotionFrames.h"
#include "Screens/ScreenRegistry.h"
#include "Screens/ScreenSheet.h"
#include "Services/LinuxApplications/XdgLocations.h"
#include "Services/StartupReaders/LinuxStartupSources.h"
#include "Store/Applications/InstalledApplicationIndex.h"
#include "Store/Modules/ScanModule.h"
#include "Store/Network/NetworkFlowLayout.h"
#include "Store/Overview/LiveGaugeClock.h"
#include "Store/Overview/PanelHolders.h"
#include "Store/Sessions/CleanerStore.h"
#include "Store/Settings/Preferences.h"
#include "Store/Settings/UserDefaults.h"
#include "Store/Shell/AppTab.h"
#include "Store/Shell/AppUpdater.h"
#include "Store/Shell/FirstRunGate.h"
#include "Store/Shell/LoginItem.h"
#include "Store/Shell/WindowState.h"
#include "Store/Text/StoreTexts.h"
#include "Store/Watch/WatchNotifier.h"
#include "Store/Watch/WatchNotifying.h"
#include "Support/Localization.h"
#include "Support/PathIdentity.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QTemporaryDir>
#include <QUuid>
#include <QVBoxLayout>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <tuple>
#include <vector>

using namespace deruzev;
using namespace deruzev::screens;

namespace {

// One colour token: a swatch and its name.
class Swatch : public QWidget {
public:
    Swatch(QString name, AppearanceColor colour) : name_(std::move(name)), colour_(std::move(colour)) {
        setFixedSize(150, 58);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF chip(0, 0, width(), 34);
        painter.fillPath(Brand::row().path(chip), colour_.current());
        painter.setPen(Brand::chipEdge().current());
        painter.drawPath(Brand::row().path(chip.adjusted(0.5, 0.5, -0.5, -0.5)));
        painter.setFont(Typography::monospaced(10));
        painter.setPen(Brand::secondaryLabel().current());
        painter.drawText(QRectF(0, 38, width(), 18), Qt::AlignLeft | Qt::AlignVCenter, name_);
    }

private:
    QString name_;
    AppearanceColor colour_;
};

// A motion's curve, plotted over its duration.
class CurvePlot : public QWidget {
public:
    CurvePlot(QString name, Motion motion) : name_(std::move(name)), motion_(std::move(motion)) {
        setFixedSize(150, 110);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        paintCardSurface(painter, QRectF(0, 0, width(), 88));
        QPainterPath path;
        const QRectF plot(10, 10, width() - 20, 68);
        for (int step = 0; step <= 60; ++step) {
            const double progress = step / 60.0;
            const QPointF point(plot.left() + progress * plot.width(),
                                plot.bottom() - motion_.curve.valueForProgress(progress) * plot.height());
            step == 0 ? path.moveTo(point) : path.lineTo(point);
        }
        painter.setPen(QPen(Brand::accent().current(), 2));
        painter.drawPath(path);
        painter.setFont(Typography::monospaced(10));
        painter.setPen(Brand::secondaryLabel().current());
        painter.drawText(QRectF(0, 90, width(), 18), Qt::AlignLeft | Qt::AlignVCenter,
                         QStringLiteral("%1 %2 ms").arg(name_).arg(motion_.durationMilliseconds));
    }

private:
    QString name_;
    Motion motion_;
};

// A symbol at a readable size with its name.
class SymbolTile : public QWidget {
public:
    SymbolTile(QString name, AppearanceColor tint) : name_(std::move(name)), tint_(std::move(tint)) {
        setFixedSize(170, 64);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        Symbols::paint(painter, QRectF(0, 4, 32, 32), name_, tint_.current());
        painter.setFont(Typography::monospaced(9));
        painter.setPen(Brand::secondaryLabel().current());
        painter.drawText(QRectF(0, 40, width(), 20), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWrapAnywhere, name_);
    }

private:
    QString name_;
    AppearanceColor tint_;
};

// An image drawn at a multiple of its size (pixels kept sharp).
class Magnified : public QWidget {
public:
    Magnified(QImage image, int factor) : image_(std::move(image)), factor_(factor) {
        const auto size = image_.deviceIndependentSize() * factor_;
        setFixedSize(size.toSize() + QSize(2, 2));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setPen(Brand::chipEdge().current());
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
        painter.drawImage(QRectF(1, 1, width() - 2, height() - 2), image_);
    }

private:
    QImage image_;
    int factor_;
};

Sheet* tokensSheet() {
    const std::vector<std::pair<const char*, const AppearanceColor*>> colours{
        {"accent", &Brand::accent()},
        {"labelTeal", &Brand::labelTeal()},
        {"labelAmber", &Brand::labelAmber()},
        {"labelViolet", &Brand::labelViolet()},
        {"labelBlue", &Brand::labelBlue()},
        {"labelGreen", &Brand::labelGreen()},
        {"labelSky", &Brand::labelSky()},
        {"pageSky", &Brand::pageSky()},
        {"pageBottom", &Brand::pageBottom()},
        {"canvas", &Brand::canvas()},
        {"trackFill", &Brand::trackFill()},
        {"measuredArc", &Brand::measuredArc()},
        {"mapRestFill", &Brand::mapRestFill()},
        {"mapRestLabel", &Brand::mapRestLabel()},
        {"rowSelected", &Brand::rowSelected()},
        {"rowHover", &Brand::rowHover()},
        {"chipEdge", &Brand::chipEdge()},
        {"meterTrack", &Brand::meterTrack()},
        {"cardFill", &Brand::cardFill()},
        {"cardStroke", &Brand::cardStroke()},
        {"accentWash", &Brand::accentWash()},
        {"accentSelected", &Brand::accentSelected()},
        {"accentHover", &Brand::accentHover()},
        {"accentStroke", &Brand::accentStroke()},
        {"ready", &Brand::ready()},
        {"readyWash", &Brand::readyWash()},
        {"attention", &Brand::attention()},
        {"attentionWash", &Brand::attentionWash()},
        {"failure", &Brand::failure()},
        {"danger", &Brand::danger()},
        {"neutralTint", &Brand::neutralTint()},
        {"onTint", &Brand::onTint()},
        {"mapLabel", &Brand::mapLabel()},
        {"label", &Brand::label()},
        {"secondaryLabel", &Brand::secondaryLabel()},
        {"tertiaryLabel", &Brand::tertiaryLabel()},
    };
    std::vector<QWidget*> swatches;
    for (const auto& [name, colour] : colours) {
        swatches.push_back(new Swatch(QString::fromLatin1(name), *colour));
    }
    std::vector<QWidget*> slices;
    for (int index = 0; index < 6; ++index) {
        slices.push_back(new Swatch(QStringLiteral("mapSlice(%1)").arg(index), Brand::mapSlice(index)));
    }
    std::vector<QWidget*> tabs;
    for (const auto tab : AppTabs::allCases()) {
        tabs.push_back(new Swatch(text(AppTabs::title(tab)), tint(tab)));
    }
    std::vector<QWidget*> modules;
    for (const auto module : ScanModules::allCases()) {
        modules.push_back(new Swatch(text(ScanModules::title(module)), tint(module)));
    }
    std::vector<QWidget*> curves{new CurvePlot("settle", Brand::settle()), new CurvePlot("snap", Brand::snap()),
                                 new CurvePlot("slide", Brand::slide()), new CurvePlot("glide", Brand::glide())};
    return sheet(1060,
                 {caption("Brand"), grid(swatches, 6), caption("mapSlices"), grid(slices, 6), caption("AppTab.tint"),
                  grid(tabs, 6), caption("ScanModule.tint"), grid(modules, 6), caption("motion"), row(curves)});
}

Sheet* componentsSheet() {
    const auto cleanup = AppTab::cleanup;
    auto* header = new PageHeader(text(AppTabs::title(cleanup)), text(AppTabs::purpose(cleanup)),
                                  new StatusChip(text(ScanModules::title(ScanModule::cache)), Brand::ready()));
    auto* mirrored = new PageHeader(text(AppTabs::title(AppTab::space)), text(AppTabs::purpose(AppTab::space)),
                                    new CapsuleButton(text(duruzivoza::L("plan.action.trash")), CapsuleStyle::primary));
    mirrored->setLayoutDirection(Qt::RightToLeft);

    std::vector<QWidget*> labels;
    for (const auto module : {ScanModule::cache, ScanModule::memory, ScanModule::security, ScanModule::diskMap}) {
        labels.push_back(
            new MonoLabel(text(ScanModules::title(module)),
                          QString::fromUtf8(ScanModules::symbolName(module).data(),
                                            static_cast<qsizetype>(ScanModules::symbolName(module).size())),
                          tint(module), 1.4));
    }
    labels.push_back(
        new MonoLabel(text(AppTabs::title(AppTab::maintenance)), std::nullopt, Brand::secondaryLabel(), 1.4));

    const auto parts = byteParts(1'500'000'000);
    auto* figures = row({new Figure(text(parts.count), text(parts.unit)),
                         new Figure(text(byteParts(0).count), text(byteParts(0).unit)),
                         new Figure(QStringLiteral("42"), std::nullopt)},
                        28);

    std::vector<QWidget*> meters;
    for (const double fraction : {0.0, 0.001, 0.35, 0.8, 1.5}) {
        auto* meter = new Meter(fraction, Brand::labelTeal(), 4);
        meter->setFixedWidth(200);
        meters.push_back(meter);
    }

    auto* cardContent = new QWidget;
    auto* cardLayout = new QVBoxLayout(cardContent);
    cardLayout->setContentsMargins(0, 0, 0, 0);
    cardLayout->addWidget(new MonoLabel(text(ScanModules::title(ScanModule::largeAndDuplicate)), std::nullopt,
                                        Brand::secondaryLabel(), 1.4));
    cardLayout->addWidget(new Figure(text(formatted(duruzivoza::EstimateTotal{15'345'000'000, true})), std::nullopt));
    cardLayout->addWidget(new MonoFoot(text(AppTabs::purpose(AppTab::memory))));
    auto* card = new Card(16, cardContent);

    auto* disabled = new CapsuleButton(text(duruzivoza::L("plan.action.delete")), CapsuleStyle::primary);
    disabled->setEnabled(false);
    auto* buttons =
        row({new CapsuleButton(text(duruzivoza::L("plan.action.trash")), CapsuleStyle::primary),
             new CapsuleButton(text(duruzivoza::L("plan.action.delete")), CapsuleStyle::secondary), disabled});
    auto* chips = row({new MonoChip(text(ScanDuration::formatted(75)), std::nullopt),
                       new MonoChip(text(duruzivoza::L("process.end.confirm")), Brand::danger()),
                       new StatusChip(text(ScanModules::title(ScanModule::startup)), Brand::attention())});

    return sheet(760, {header, mirrored, row(labels, 18), figures, grid(meters, 1), card, chips, buttons});
}

Sheet* marksSheet(const BrandImages& images) {
    std::vector<QWidget*> marks{new BrandMark(16, images), new BrandMark(30, images), new BrandMark(64, images),
                                new BrandMark(128, images)};
    std::vector<QWidget*> lockups{new BrandLockup(30, std::nullopt, images), new BrandLockup(30, 20, images),
                                  new BrandLockup(44, std::nullopt, images)};
    std::vector<QWidget*> tray;
    const QColor ink = Brand::label().current();
    if (auto plain = MenuBarMark::plain(images, ink, 2.0)) {
        tray.push_back(new Magnified(*plain, 4));
    }
    if (auto dotted = MenuBarMark::withUpdateDot(images, ink, 2.0)) {
        tray.push_back(new Magnified(*dotted, 4));
    }
    return sheet(640, {row(marks, 20), row(lockups, 28), row(tray, 20)});
}

Sheet* symbolsSheet() {
    std::vector<QWidget*> tiles;
    for (const auto& name : Symbols::names()) {
        tiles.push_back(new SymbolTile(name, Brand::accent()));
    }
    tiles.push_back(new SymbolTile(QStringLiteral("(unknown)"), Brand::neutralTint()));
    return sheet(940, {grid(tiles, 5)});
}

Sheet* confirmingSheet() {
    std::vector<QWidget*> states;
    for (int presses = 0; presses <= 1; ++presses) {
        auto* rest = new MonoLabel(QString(), QStringLiteral("xmark.circle.fill"), Brand::neutralTint(), 0);
        auto* button = new ConfirmingButton([] {}, rest, makeArmedEndChip(), nullptr, screenTimers());
        for (int i = 0; i < presses; ++i) {
            button->press();
        }
        states.push_back(button);
        auto* restChip = new MonoChip(text(ScanModules::title(ScanModule::docker)), std::nullopt);
        auto* armedChip = new MonoChip(text(duruzivoza::L("process.end.confirm")), Brand::danger());
        auto* chipButton = new ConfirmingButton([] {}, restChip, armedChip, nullptr, screenTimers());
        for (int i = 0; i < presses; ++i) {
            chipButton->press();
        }
        states.push_back(chipButton);
    }
    return sheet(420, {row(states, 24)});
}

// The Updates section of the General settings as this build shows it (the
// updater is unavailable: both switches off and greyed over the reason), the
// onboarding card's checks row, the check button, and the read-only text view.
Sheet* updatesSheet() {
    auto* updater = new AppUpdater();
    auto* section = new QWidget;
    auto* column = new QVBoxLayout(section);
    column->setContentsMargins(0, 0, 0, 0);
    auto* header = new TokenLabel(text(duruzivoza::L("settings.updates.title")), Brand::label());
    header->setFont(Typography::system(13, QFont::DemiBold));
    column->addWidget(header);
    column->addWidget(new AutomaticUpdateChecksSwitch(AutomaticUpdateChecksSwitch::Arrangement::form, *updater));
    column->addWidget(new AutomaticUpdateInstallsSwitch(*updater));
    // A card gives its content only the width the content asks for.
    auto* cardRow = new AutomaticUpdateChecksSwitch(AutomaticUpdateChecksSwitch::Arrangement::card, *updater);
    cardRow->setMinimumWidth(460 - 2 * 24 - 2 * 16);
    auto* card = new Card(16, cardRow);
    auto* report =
        new ReadOnlyTextView(QStringLiteral("Deruzev 1.0 (1)\nLinux x86_64\n\nscan: 14 modules, 2 unreadable\n"
                                            "removal log: 3 runs, 0 failures"));
    report->setFixedHeight(130);
    auto* page = sheet(
        460, std::vector<QWidget*>{caption(QStringLiteral("settings / general / updates")), section,
                                   caption(QStringLiteral("onboarding card")), card,
                                   new CheckForUpdatesButton(*updater, text(duruzivoza::L("menu.check_for_updates"))),
                                   caption(QStringLiteral("read-only text")), report});
    updater->setParent(page);
    return page;
}

} // namespace

void deruzev::screens::addDesignScreens(ScreenRegistry& registry) {
    registry.addSheet(QStringLiteral("tokens"), [](const ScreenPass&) { return tokensSheet(); });
    registry.addSheet(QStringLiteral("components"), [](const ScreenPass&) { return componentsSheet(); });
    registry.addSheet(QStringLiteral("marks"), [](const ScreenPass& pass) { return marksSheet(pass.images); });
    registry.addSheet(QStringLiteral("symbols"), [](const ScreenPass&) { return symbolsSheet(); });
    registry.addSheet(QStringLiteral("confirming"), [](const ScreenPass&) { return confirmingSheet(); });
    registry.addSheet(QStringLiteral("updates"), [](const ScreenPass&) { return updatesSheet(); });
    registry.addSheet(QStringLiteral("motion"), [](const ScreenPass&) { return sheet(900, {motionFrames(caption)}); });
}
