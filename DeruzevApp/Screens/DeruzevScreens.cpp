// Draws everything of the interface's design built so far into PNG files, in
// the light and the dark look, for one language (right to left for Arabic):
//   DeruzevScreens <output folder> <language>
// writes <output folder>/<sheet>-<look>-<language>.png. A developer's tool: it
// runs on the offscreen platform and needs no display.
#include "AppComposition.h"
#include "DeruzevApp.h"
#include "Interface/Access/AccessSectionView.h"
#include "Interface/Access/PermissionList.h"
#include "Interface/Applications/ApplicationPicker.h"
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
#include "Interface/Frame/DetailScreens.h"
#include "Interface/Frame/FileReveal.h"
#include "Interface/Frame/MainWindowView.h"
#include "Interface/Frame/RunningCount.h"
#include "Interface/Frame/ScanFeed.h"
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
#include "Interface/Network/NetworkFlowBandsView.h"
#include "Interface/Network/NetworkFlowDiagram.h"
#include "Interface/Overview/DiskRing.h"
#include "Interface/Overview/MenuAlertsCard.h"
#include "Interface/Overview/MenuContentView.h"
#include "Interface/Overview/MenuGaugeStrip.h"
#include "Interface/Overview/MenuMemorySection.h"
#include "Interface/Overview/OverviewTabView.h"
#include "Interface/Security/ClamAVSection.h"
#include "Interface/Settings/GeneralSettingsTab.h"
#include "Interface/Settings/LanguageSettingsTab.h"
#include "Interface/Settings/SettingsForm.h"
#include "Interface/Settings/SettingsView.h"
#include "Interface/Shell/AppScenes.h"
#include "Interface/Shell/AutomaticUpdateChecksSwitch.h"
#include "Interface/Shell/AutomaticUpdateInstallsSwitch.h"
#include "Interface/Shell/CheckForUpdatesButton.h"
#include "Live/Live.h"
#include "Modules/Memory/PrivilegedHelperControlling.h"
#include "Modules/Startup/LinuxStartupSources.h"
#include "Modules/Startup/StartupCleaner.h"
#include "Platform/CodeSigning.h"
#include "Removal/RemovalLog.h"
#include "Screens/MotionFrames.h"
#include "Store/Applications/InstalledApplicationIndex.h"
#include "Store/CleanerStore.h"
#include "Store/Network/NetworkFlowLayout.h"
#include "Store/Overview/LiveGaugeClock.h"
#include "Store/Overview/PanelHolders.h"
#include "Store/Preferences.h"
#include "Store/ScanModule.h"
#include "Store/Shell/AppTab.h"
#include "Store/Shell/AppUpdater.h"
#include "Store/Shell/FirstRunGate.h"
#include "Store/Shell/WindowState.h"
#include "Store/StoreTexts.h"
#include "Store/UserDefaults.h"
#include "Store/WatchNotifying.h"
#include "Support/Localization.h"
#include "Support/PathIdentity.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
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
#include <mutex>
#include <set>
#include <vector>

using namespace deruzev;

namespace {

QString text(const std::string& value) { return QString::fromStdString(value); }

// A page of the sheet: the window background behind its content.
class Sheet : public QWidget {
public:
    explicit Sheet(int width) { setFixedWidth(width); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), Brand::windowBackground(rect()));
    }
};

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

QWidget* row(const std::vector<QWidget*>& widgets, int spacing = 12) {
    auto* holder = new QWidget;
    auto* layout = new QHBoxLayout(holder);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    for (auto* widget : widgets) {
        layout->addWidget(widget, 0, Qt::AlignVCenter);
    }
    layout->addStretch(1);
    return holder;
}

QWidget* grid(const std::vector<QWidget*>& widgets, int columns) {
    auto* holder = new QWidget;
    auto* layout = new QGridLayout(holder);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    for (std::size_t i = 0; i < widgets.size(); ++i) {
        layout->addWidget(widgets[i], static_cast<int>(i) / columns, static_cast<int>(i) % columns);
    }
    return holder;
}

Sheet* sheet(int width, const std::vector<QWidget*>& parts) {
    auto* page = new Sheet(width);
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(18);
    for (auto* part : parts) {
        layout->addWidget(part);
    }
    layout->addStretch(1);
    return page;
}

QWidget* caption(const QString& words) { return new MonoLabel(words, std::nullopt, Brand::secondaryLabel(), 1.4); }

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
        auto* button = new ConfirmingButton([] {}, rest, makeArmedEndChip());
        for (int i = 0; i < presses; ++i) {
            button->press();
        }
        states.push_back(button);
        auto* restChip = new MonoChip(text(ScanModules::title(ScanModule::docker)), std::nullopt);
        auto* armedChip = new MonoChip(text(duruzivoza::L("process.end.confirm")), Brand::danger());
        auto* chipButton = new ConfirmingButton([] {}, restChip, armedChip);
        for (int i = 0; i < presses; ++i) {
            chipButton->press();
        }
        states.push_back(chipButton);
    }
    return sheet(420, {row(states, 24)});
}

// The store and window state the frame sheets show: a finished scan with a
// few measured modules, nothing read from the machine.
struct FrameModel {
    QTemporaryDir settings;
    UserDefaults defaults{std::filesystem::path(settings.path().toStdString())};
    CleanerStore store{[] {
        CleanerStore::Parts parts;
        parts.makeCleaners = [] { return CleanerStore::CleanerList{}; };
        parts.homeDirectory = "/home/user";
        return parts;
    }()};
    WindowState windowState{defaults};

    FrameModel() {
        std::vector<CleanerStore::Module> rows;
        for (const auto module : {ScanModule::cache, ScanModule::largeAndDuplicate, ScanModule::diskMap}) {
            CleanerStore::Module row;
            row.id = ScanModules::id(module);
            row.title = ScanModules::title(module);
            row.symbolName = std::string(ScanModules::symbolName(module));
            row.state = ModuleState::ready();
            row.measuredAt = std::chrono::system_clock::now() - std::chrono::minutes(3);
            duruzivoza::CleanupItem item;
            item.id = row.id + ".sample";
            item.title = row.title;
            row.items.push_back(item);
            rows.push_back(row);
        }
        store.setModulesForTesting(rows);
        store.setSelectedItemIDsForTesting({"cache.sample", "large-and-duplicate.sample"});
        windowState.setPaneModuleIDs({{AppTab::space, ScanModules::id(ScanModule::largeAndDuplicate)}});
    }
};

// The detail area of the smallest window (900 by 620, less the sidebar).
QWidget* detailScreen(FrameModel& model, AppTab tab, Qt::LayoutDirection direction) {
    auto* screen = makeDetailScreen(SidebarSelection::ofTab(tab), {&model.store, &model.windowState, [] {}, {}, {}});
    screen->setLayoutDirection(direction);
    screen->setFixedSize(900 - 240, 620);
    return screen;
}

Sheet* screensSheet(FrameModel& model) {
    return sheet(1440, {row({detailScreen(model, AppTab::space, Qt::LeftToRight),
                             detailScreen(model, AppTab::space, Qt::RightToLeft)},
                            24),
                        row({detailScreen(model, AppTab::cleanup, Qt::LeftToRight),
                             detailScreen(model, AppTab::overview, Qt::LeftToRight)},
                            24)});
}

Sheet* framePiecesSheet(FrameModel& model) {
    using Verb = CleanupBar::Verb;
    const duruzivoza::EstimateTotal here{1'234'000'000, false};
    const duruzivoza::EstimateTotal lower{56'000'000, true};
    std::vector<QWidget*> bars{
        new CleanupBar({3, 12}, {CleanupPromise::Here{here}}, Verb::clean, true, {}),
        new CleanupBar({2, 12}, {CleanupPromise::Split{lower, here}}, Verb::clean, true, {}),
        new CleanupBar({0, 12}, {CleanupPromise::NothingSelected{}}, Verb::clean, true, {}),
        new CleanupBar({1, 1}, {CleanupPromise::Here{here}}, Verb::quitAndUninstall, true, {}),
    };
    std::vector<CleanerStore::ScanFeedLine> lines;
    for (const char* subject :
         {"/home/user/.cache/org.example.App", "/home/user", "/opt/tools/share/cache",
          "/home/user/Projects/site/node_modules", "/home/user/.cache/thumbnails", "/var/tmp/build"}) {
        lines.push_back({QUuid::createUuid(), subject});
    }
    auto* feed = new ScanFeed(lines, true, "/home/user");
    feed->setFixedWidth(420);
    auto* placeholders = row({new ScanPlaceholder(model.store, QStringLiteral("internaldrive")),
                              new ScanPlaceholder(model.store, QStringLiteral("sparkles"))});
    placeholders->setFixedHeight(260);
    CleanerStore::Module counting;
    counting.partialItemCount = 1234;
    auto* blank = new BlankLine(Typography::system(15), Qt::AlignLeading, new RunningCount(counting));

    auto* main = new TokenLabel(text(AppTabs::purpose(AppTab::cleanup)), Brand::label());
    main->setWordWrap(true);
    main->setAlignment(Qt::AlignTop | Qt::AlignLeading);
    auto* side = new SideDetailLayout(
        true, [](double width) { return std::max(width - 452, width / 2); }, 24, [] {}, main,
        [] {
            auto* body = new QWidget;
            auto* column = new QVBoxLayout(body);
            column->setContentsMargins(0, 0, 0, 0);
            column->addWidget(new SideDetailHeader(
                text(ScanModules::title(ScanModule::largeAndDuplicate)) + QStringLiteral(" — ") +
                    text(AppTabs::purpose(AppTab::space)),
                nullptr, new MonoFoot(text(formatted(duruzivoza::EstimateTotal{1'234'000'000, true})))));
            auto* scrolled = new TokenLabel(text(AppTabs::purpose(AppTab::applications)), Brand::label());
            scrolled->setWordWrap(true);
            column->addWidget(new DetailScroll(scrolled), 1);
            return body;
        });
    side->setFixedSize(900 - 240, 240);
    return sheet(760, {caption("CleanupBar"), grid(bars, 1), caption("ScanFeed"), feed, caption("ScanPlaceholder"),
                       placeholders, caption("RunningCount / BlankLine"), blank, caption("SideDetailLayout"), side});
}

bool write(QWidget* page, const QString& path) {
    page->adjustSize();
    page->show();
    QCoreApplication::processEvents();
    const bool written = page->grab().save(path, "PNG");
    if (!written) {
        std::fprintf(stderr, "DeruzevScreens: could not write %s\n", qPrintable(path));
    }
    delete page;
    return written;
}

// The main window over a composition root of its own (a temporary settings
// folder and home, no modules, nothing of the machine read): the onboarding
// face, then the split view with each of the nine sidebar entries.
// The main window at `size`, every screen of the sidebar; the smallest
// window (900 by 620) as "smallest".
bool writeWindow(const QDir& output, const QString& look, const QString& language, QSize size = {980, 680},
                 const QString& kind = QStringLiteral("window")) {
    QTemporaryDir folder;
    if (!folder.isValid()) {
        std::fprintf(stderr, "DeruzevScreens: no temporary folder\n");
        return false;
    }
    const std::filesystem::path root(folder.path().toStdString());
    auto parts = std::make_shared<CompositionParts>();
    parts->settingsFolder = root / "config";
    parts->homeDirectory = root / "home";
    parts->removalLog = std::make_shared<duruzivoza::RemovalLog>(root / "log");
    parts->makers = {};
    auto& store = parts->storeParts;
    store.fullDiskAccess = [] { return duruzivoza::FullDiskAccessStatus::undetermined; };
    store.codeSignature = [] { return duruzivoza::CodeSignatureStatus::undetermined; };
    store.listedVolumes = [] { return std::vector<std::filesystem::path>{"/"}; };
    store.volumeReadings = [] { return std::vector<duruzivoza::VolumeReading>{}; };
    store.homeCapacity = [](const std::filesystem::path&) {
        return HomeVolumeCapacity{182'400'000'000, 494'380'000'000, std::filesystem::path("/")};
    };
    DeruzevApp app(AppFactories::live(parts));
    // Badges as after a scan: the free space and the last scan's findings.
    app.store().setAvailableBytesForTesting(182'400'000'000);
    LastScan last;
    last.cleanupFound = {12'345'678'901, false};
    app.store().setLastScanForTesting(last);
    app.applicationIndex().setApplications(std::vector<std::filesystem::path>(42));

    MainWindowPresenter presenter{[] {}};
    MainWindowView::Options options;
    options.openStore = [](bool) {};
    options.presenter = &presenter;
    options.detailFactory = liveDetailFactory();
    MainWindowView view(app, std::move(options));
    view.setLayoutDirection(DeruzevApp::interfaceDirection());
    view.resize(size);
    view.show();
    QCoreApplication::processEvents();
    auto save = [&](const QString& name) {
        QCoreApplication::processEvents();
        const auto path = output.filePath(QStringLiteral("%1-%2-%3-%4.png").arg(kind, name, look, language));
        const bool written = view.grab().save(path, "PNG");
        if (!written) {
            std::fprintf(stderr, "DeruzevScreens: could not write %s\n", qPrintable(path));
        }
        return written;
    };
    bool ok = true;
    if (app.onboarding().isActive()) {
        ok = save(QStringLiteral("onboarding")) && ok;
        app.onboarding().finish();
        QDeadlineTimer deadline(5000);
        while (view.isFading() && !deadline.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
    }
    for (const auto& selection : SidebarSelection::every()) {
        app.windowState().setSidebarSelection(selection);
        ok = save(QString::fromStdString(selection.rawValue()).replace(':', '-')) && ok;
    }
    return ok;
}

// The settings window's desktop as the screens show it: the login item
// awaiting approval after a failed change, notices with no server to show them.
struct ScreensLoginItem final : LoginItemRegistering {
    std::optional<std::string> registerItem() override { return std::string("Not a directory"); }
    std::optional<std::string> unregisterItem() override { return std::nullopt; }
    LoginItemStatus status() override { return LoginItemStatus::requiresApproval; }
};

struct ScreensNotifier final : WatchNotifying {
    void say(std::int64_t, Completion done) override { done(); }
    void post(const MachineNotice&, Completion done) override { done(); }
    void requestPermission(std::function<void(bool)> done) override { done(false); }
    void isPermitted(std::function<void(std::optional<bool>)> done) override { done(false); }
};

// The settings window's four tabs with every callout showing: the window as
// it opens, and each tab's whole form.
bool writeSettings(const QDir& output, const QString& look, const QString& language) {
    QTemporaryDir folder;
    if (!folder.isValid()) {
        return false;
    }
    UserDefaults defaults(std::filesystem::path(folder.path().toStdString()) / "settings");
    Preferences preferences(defaults);
    auto parts = std::make_shared<CompositionParts>();
    parts->homeDirectory = std::filesystem::path(folder.path().toStdString()) / "home";
    auto& storeParts = parts->storeParts;
    storeParts.makeCleaners = [] { return CleanerStore::CleanerList{}; };
    storeParts.homeDirectory = parts->homeDirectory;
    storeParts.fullDiskAccess = [] { return duruzivoza::FullDiskAccessStatus::undetermined; };
    storeParts.codeSignature = [] { return duruzivoza::CodeSignatureStatus::undetermined; };
    storeParts.listedVolumes = [] { return std::vector<std::filesystem::path>{"/"}; };
    storeParts.volumeReadings = [] { return std::vector<duruzivoza::VolumeReading>{}; };
    storeParts.homeCapacity = [](const std::filesystem::path&) {
        return HomeVolumeCapacity{182'400'000'000, 494'380'000'000, std::filesystem::path("/")};
    };
    CleanerStore store(storeParts);
    WindowState windowState(defaults);
    CleanerStore::Module cache;
    cache.id = "cache";
    cache.title = ScanModules::title(ScanModule::cache);
    cache.state = ModuleState::ready();
    store.setModulesForTesting({cache});
    // Every callout on: permanent deletion, a short stale age, the personal
    // folders, every module off, another language than the launch's.
    preferences.setRemovalMethod(duruzivoza::RemovalPreference::permanent);
    preferences.setStaleTemporaryDays(3);
    preferences.setScansProtectedFolders(true);
    for (const auto module : ScanModules::allCases()) {
        preferences.setEnabled(false, module);
    }
    preferences.setLanguage(language == QStringLiteral("tr") ? LanguagePreference::english
                                                             : LanguagePreference::turkish);
    preferences.setWatchInterval(duruzivoza::WatchInterval::weekly);

    SettingsEnvironment environment;
    environment.preferences = &preferences;
    environment.store = &store;
    environment.windowState = &windowState;
    environment.notifier = std::make_shared<ScreensNotifier>();
    environment.loginItem = [] { return std::make_unique<ScreensLoginItem>(); };
    environment.homeDirectory = parts->homeDirectory;
    environment.inBackground = [](std::function<void()>) {};
    environment.relaunch = [](const std::function<void(const std::string&)>& onFailure) {
        onFailure("No such file or directory");
    };
    SettingsWindow window(environment);
    window.setAttribute(Qt::WA_DeleteOnClose, false);
    window.show();
    QCoreApplication::processEvents();
    // The failures a user would have met.
    window.view().general()->loginSwitch()->click();
    window.view().language()->relaunchButton()->click();
    bool ok = true;
    static const char* names[] = {"general", "scan", "removal", "language"};
    for (int index = 0; index < 4; ++index) {
        window.view().setCurrentIndex(index);
        QCoreApplication::processEvents();
        const QString name = QString::fromLatin1(names[index]);
        const auto path = output.filePath(QStringLiteral("settings-%1-%2-%3.png").arg(name, look, language));
        ok = window.grab().save(path, "PNG") && ok;
        auto* form = window.view().tab(index)->findChild<SettingsForm*>();
        const auto whole = output.filePath(QStringLiteral("settings-%1-form-%2-%3.png").arg(name, look, language));
        ok = form && form->content()->grab().save(whole, "PNG") && ok;
    }
    if (!ok) {
        std::fprintf(stderr, "DeruzevScreens: could not write the settings sheets\n");
    }
    return ok;
}

// The cleanup sheet's review of a mixed plan: Trash, delete and call badges, a
// locked entry with its prompt, blocked and unavailable entries, an entry
// with three paths unfolded, and all four notes.
namespace CleanupReviewScreen {

struct NoReveal final : FileReveal {
    void reveal(const std::filesystem::path&) override {}
};

duruzivoza::PlannedRemoval planned(std::string id, std::string title, duruzivoza::PlannedAction action,
                                   std::optional<std::int64_t> bytes, std::vector<std::filesystem::path> paths) {
    duruzivoza::PlannedRemoval entry;
    entry.itemID = std::move(id);
    entry.title = std::move(title);
    entry.action = std::move(action);
    entry.estimatedBytes = bytes;
    entry.paths = std::move(paths);
    entry.risk = duruzivoza::RiskTier::on;
    entry.reversibility = duruzivoza::Reversibility::trash;
    return entry;
}

duruzivoza::RemovalPlan mixedPlan(const std::filesystem::path& home) {
    using duruzivoza::PlannedAction;
    duruzivoza::RemovalPlan plan;
    auto locked = planned("locked", "Mail downloads", PlannedAction::trash(), 734'003'200,
                          {home / ".local/share/mail-client/downloads"});
    locked.risk = duruzivoza::RiskTier::locked;
    locked.warning = "Attachments you saved only here are removed with it.";
    auto caches = planned("caches", "Browser caches", PlannedAction::trash(), 1'288'490'188,
                          {home / ".cache/browser/Default/Cache", home / ".cache/browser/Default/Code Cache",
                           home / ".cache/browser/Profile 1/Cache"});
    caches.isPartialMeasurement = true;
    auto logs = planned("logs", "Old logs", PlannedAction::delete_(), 52'428'800, {home / ".local/state/old.log"});
    logs.reversibility = duruzivoza::Reversibility::none;
    auto images =
        planned("images", "Unused container images", PlannedAction::run("Container engine call"), std::nullopt, {});
    duruzivoza::RemovalCommand prune;
    prune.executable = "/usr/bin/podman";
    prune.arguments = {"image", "prune"};
    images.calls = {duruzivoza::CallTarget{duruzivoza::RemovalCall(prune)}};
    images.reversibility = duruzivoza::Reversibility::none;
    auto blocked =
        planned("blocked", "Editor caches", PlannedAction::blocked("x"), std::nullopt, {home / ".config/Editor/Cache"});
    duruzivoza::Precondition running;
    running.statement = "The editor is not running.";
    running.isSatisfied = false;
    blocked.preconditions = {running};
    auto unavailable =
        planned("process", "Background helper",
                PlannedAction::unavailableInThisVersion(duruzivoza::L("plan.unsupported.signal")), 12'000'000, {});
    plan.entries = {locked, caches, logs, images, blocked, unavailable};
    return plan;
}

bool write(const QDir& output, const QString& look, const QString& language) {
    CleanerStore::Parts parts;
    parts.makeCleaners = [] { return CleanerStore::CleanerList{}; };
    parts.homeDirectory = "/home/ada";
    parts.fullDiskAccess = [] { return duruzivoza::FullDiskAccessStatus::undetermined; };
    parts.codeSignature = [] { return duruzivoza::CodeSignatureStatus::undetermined; };
    parts.listedVolumes = [] { return std::vector<std::filesystem::path>{"/"}; };
    parts.volumeReadings = [] { return std::vector<duruzivoza::VolumeReading>{}; };
    parts.homeCapacity = [](const std::filesystem::path&) {
        return HomeVolumeCapacity{182'400'000'000, 494'380'000'000, std::filesystem::path("/")};
    };
    parts.removalLog = nullptr;
    CleanerStore store(parts);
    store.setCleanupPhaseForTesting(CleanupPhase{CleanupPhase::Review{mixedPlan(parts.homeDirectory)}});
    CleanupSheet sheet(store, nullptr, std::make_shared<NoReveal>());
    sheet.setLayoutDirection(DeruzevApp::interfaceDirection());
    sheet.show();
    if (auto* review = sheet.review()) {
        review->model()->toggleUnfolded(2);
        review->confirmationField()->field()->setText(QStringLiteral("REM"));
    }
    QCoreApplication::processEvents();
    const auto path = output.filePath(QStringLiteral("cleanup-review-%1-%2.png").arg(look, language));
    const bool written = sheet.grab().save(path, "PNG");
    if (!written) {
        std::fprintf(stderr, "DeruzevScreens: could not write %s\n", qPrintable(path));
    }
    return written;
}

} // namespace CleanupReviewScreen

// The run screens of the cleanup sheet: the progress at 5 of 10, and a
// result with failures, a skip, a removal the log missed and two volumes,
// each in the sheet's content size.
Sheet* runScreensSheet(FrameModel& frame) {
    using duruzivoza::PlannedAction;
    using duruzivoza::RemovalAttempt;
    using duruzivoza::RemovalItemResult;
    using duruzivoza::RemovalOutcome;
    using duruzivoza::RemovalRecord;
    const std::string home = frame.store.parts().homeDirectory.string();
    auto removedTo = [&](const std::string& path, std::int64_t bytes, std::optional<std::filesystem::path> trashed,
                         std::optional<std::string> logFailure = std::nullopt) {
        const char* method = trashed ? "trash" : "permanent";
        return RemovalAttempt::forPath(
            path, RemovalOutcome::removed(RemovalRecord(path, bytes, bytes, 0, 0, duruzivoza::EvidenceLevel::strong,
                                                        method, std::move(trashed), {}),
                                          std::move(logFailure)));
    };
    duruzivoza::RemovalRunResult result;
    result.items.push_back(RemovalItemResult{"a",
                                             "Build caches",
                                             PlannedAction::trash(),
                                             {removedTo(home + "/.cache/bazel", 4'210'000'000,
                                                        home + "/.local/share/Trash/files/bazel/")}});
    result.items.push_back(RemovalItemResult{
        "b", "Old installers", PlannedAction::delete_(), {removedTo(home + "/Downloads/setup.AppImage", 812'000'000, {})}});
    result.items.push_back(RemovalItemResult{
        "c",
        "Unused container images",
        PlannedAction::run("docker image prune"),
        {RemovalAttempt::forSubject(
            "docker image prune --all --force",
            RemovalOutcome::removed(RemovalRecord("Unused container images", 0, 0, 0, 0,
                                                  duruzivoza::EvidenceLevel::certain, "call", std::nullopt, {})))}});
    std::vector<RemovalAttempt> locked;
    for (int i = 0; i < 8; ++i) {
        locked.push_back(RemovalAttempt::forPath(home + "/.cache/org.example.sync/shard-" + std::to_string(i),
                                                 RemovalOutcome::failed("Operation not permitted")));
    }
    result.items.push_back(RemovalItemResult{"d", "Sync client cache", PlannedAction::trash(), locked});
    result.items.push_back(RemovalItemResult{
        "e",
        "Browser cache",
        PlannedAction::trash(),
        {RemovalAttempt::forPath(home + "/.cache/browser", RemovalOutcome::skipped("It is no longer there."))}});
    result.items.push_back(
        RemovalItemResult{"f",
                          "Thumbnails",
                          PlannedAction::trash(),
                          {removedTo(home + "/.cache/thumbnails", 96'000'000,
                                     home + "/.local/share/Trash/files/thumbnails/", "No space left on device")}});
    result.gains = {
        duruzivoza::VolumeGain{"/", "System", 5'118'000'000, std::nullopt},
        duruzivoza::VolumeGain{"/mnt/data", std::nullopt, std::nullopt, "The volume is no longer mounted."}};

    auto* progress = new RunProgressView(frame.store.parts().homeDirectory);
    progress->setProgress(duruzivoza::RemovalProgress{home + "/.cache/org.example.app/http-cache", 5, 10});
    progress->setFixedSize(580, 220);
    auto* results = new RunResultView(frame.store, std::move(result),
                                      std::make_shared<DesktopFileReveal>(QDBusConnection(QString())));
    results->setFixedSize(580, 520);
    return sheet(640, {caption("RunProgressView"), progress, caption("RunResultView"), results});
}

// The cleanup tab and the module panes after a scan: a cache module with a
// failure, groups and notes, modules waiting for a permission, stopped and
// unavailable (the container engine's application installed, so its start
// offer shows), and the startup and security modules with their counts.
bool writeCleanupScreens(const QDir& output, const QString& look, const QString& language) {
    QTemporaryDir folder;
    if (!folder.isValid()) {
        return false;
    }
    const std::filesystem::path root(folder.path().toStdString());
    const auto home = root / "home";
    const auto applications = root / "system/usr/share/applications";
    std::filesystem::create_directories(applications);
    std::ofstream(applications / "docker-desktop.desktop")
        << "[Desktop Entry]\nType=Application\nName=Docker Desktop\nExec=/opt/docker-desktop/bin/docker-desktop\n";
    Workspace quiet;
    quiet.open = [](const QUrl&) { return true; };
    quiet.start = [](const std::vector<std::string>&) { return true; };
    quiet.exists = duruzivoza::DockerDesktop::fileExists;
    quiet.systemRoot = root / "system";
    const Workspace::Override workspace(quiet);
    UserDefaults defaults(root / "settings");
    CleanerStore store{[&] {
        CleanerStore::Parts parts;
        parts.makeCleaners = [] { return CleanerStore::CleanerList{}; };
        parts.homeDirectory = home;
        return parts;
    }()};
    WindowState windowState{defaults};

    auto sample = [](const std::string& id, const std::string& group, duruzivoza::RiskTier risk, std::int64_t bytes) {
        duruzivoza::CleanupItem item;
        item.id = id;
        item.title = id;
        item.groupID = group;
        item.risk = risk;
        item.reclaimableBytes = bytes;
        item.logicalBytes = bytes;
        item.method = duruzivoza::RemovalMethod::trash();
        item.path = "/home/user/" + id;
        return item;
    };
    auto module = [](ScanModule which, ModuleState state, duruzivoza::ResourceDimension dimension) {
        CleanerStore::Module row;
        row.id = ScanModules::id(which);
        row.title = ScanModules::title(which);
        row.symbolName = std::string(ScanModules::symbolName(which));
        row.state = std::move(state);
        row.dimension = dimension;
        row.measuredAt = std::chrono::system_clock::now() - std::chrono::minutes(2);
        return row;
    };
    using duruzivoza::ResourceDimension;
    using duruzivoza::RiskTier;
    auto cache = module(ScanModule::cache, ModuleState::ready(), ResourceDimension::disk);
    cache.items = {sample("cache.browser", "cache.group.browsers", RiskTier::on, 1'250'000'000),
                   sample("cache.thumbs", "cache.group.thumbnails", RiskTier::on, 310'000'000),
                   sample("cache.thumbs.2", "cache.group.thumbnails", RiskTier::off, 42'000'000),
                   sample("cache.note", "cache.group.notes", RiskTier::info, 5'000'000)};
    cache.failures = {{"cache.failure", "~/.cache/fontconfig", "Permission denied"}};
    auto junk = module(ScanModule::userJunk, ModuleState::needsPermission("Home folder"), ResourceDimension::disk);
    auto agents = module(ScanModule::aiResidue, ModuleState::stopped(), ResourceDimension::disk);
    auto docker = module(ScanModule::docker, ModuleState::unavailable("The container engine is not running."),
                         ResourceDimension::disk);
    auto startup = module(ScanModule::startup, ModuleState::ready(), ResourceDimension::startup);
    startup.items = {sample("startup.agent", "startup.group.user", RiskTier::on, 0),
                     sample("startup.other", "startup.group.user", RiskTier::off, 0)};
    auto security = module(ScanModule::security, ModuleState::ready(), ResourceDimension::security);
    security.counts = {{"examined", 128}, {"flagged", 2}};
    store.setModulesForTesting({cache, junk, agents, docker, startup, security});
    store.setSelectedItemIDsForTesting({"cache.browser", "cache.thumbs"});
    store.setAvailableBytesForTesting(182'400'000'000);

    bool ok = true;
    auto save = [&](QWidget* page, const QString& name) {
        page->show();
        QDeadlineTimer deadline(3000);
        while (!deadline.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            auto* tab = qobject_cast<CleanupTabView*>(page);
            if (!tab || !tab->detailLayout() || tab->detailLayout()->hasPanelArrived()) {
                break;
            }
        }
        QCoreApplication::processEvents();
        const auto path = output.filePath(QStringLiteral("%1-%2-%3.png").arg(name, look, language));
        const bool written = page->grab().save(path, "PNG");
        if (!written) {
            std::fprintf(stderr, "DeruzevScreens: could not write %s\n", qPrintable(path));
        }
        delete page;
        ok = written && ok;
    };
    auto* tab = new CleanupTabView(store, windowState, [] {});
    tab->setLayoutDirection(DeruzevApp::interfaceDirection());
    tab->resize(960, 760);
    tab->toggle({"cache", "cache.group.browsers"});
    save(tab, QStringLiteral("cleanup-tab"));
    for (const auto& id : {std::string("cache"), std::string("startup"), std::string("security")}) {
        auto* page = new QWidget;
        auto* column = new QVBoxLayout(page);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        column->addWidget(new ModulePane(store, windowState, id, [] {}), 1);
        column->addWidget(new ModuleFooter(store, id));
        page->setLayoutDirection(DeruzevApp::interfaceDirection());
        page->resize(900 - 240, 620);
        save(page, QStringLiteral("pane-%1").arg(QString::fromStdString(id)));
    }
    return ok;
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

// A disk group with a row in every state, shown in the side detail both ways
// round, and group cards: one partly selected, one open in place.
Sheet* groupsSheet() {
    using duruzivoza::CleanupItem;
    using duruzivoza::RemovalMethod;
    using duruzivoza::RiskTier;
    static CleanerStore* store = [] {
        CleanerStore::Parts parts;
        parts.makeCleaners = [] { return CleanerStore::CleanerList{}; };
        parts.homeDirectory = "/home/user";
        return new CleanerStore(parts);
    }();
    auto item = [](std::string id, std::string title, RiskTier risk, std::optional<std::int64_t> bytes,
                   RemovalMethod method = RemovalMethod::trash()) {
        CleanupItem made;
        made.id = std::move(id);
        made.title = std::move(title);
        made.groupID = "cache.group.temporary";
        made.path = "/home/user/.cache/" + made.id;
        made.risk = risk;
        made.reclaimableBytes = bytes;
        made.method = std::move(method);
        made.evidence = duruzivoza::EvidenceLevel::certain;
        return made;
    };
    std::vector<CleanupItem> items{
        item("on", "Thumbnails", RiskTier::on, 1'200'000'000),
        item("off", "Font cache", RiskTier::off, 640'000'000),
        item("locked", "Browser profile cache", RiskTier::locked, 2'400'000'000),
        item("unlocked", "Mail attachments", RiskTier::locked, 310'000'000),
        item("stuck", "System font registry", RiskTier::locked, 20'000'000,
             RemovalMethod::notRemovable("Held by the system; it is rebuilt at every start.")),
        item("blocked", "Editor build products", RiskTier::on, 900'000'000),
        item("kept", "Shared runtime", RiskTier::on, 150'000'000,
             RemovalMethod::notRemovable("Other applications still use it.")),
        item("unknown", "Package downloads", RiskTier::on, std::nullopt),
        item("partial", "Compiler cache", RiskTier::on, 4'100'000'000),
        item("info", "Temporary folder of the session: cleared by the system when you log out", RiskTier::info, 80'000),
    };
    items[0].warning = "Rebuilt the next time a folder is opened.";
    items[1].warning = "Applications start more slowly once while the cache is rebuilt.";
    items[2].warning = "Signed-in sessions of the browser are kept here.";
    items[3].warning = "Attachments are downloaded again when a message is opened.";
    items[5].preconditions = {{"Quit the editor first.", false, {}}, {"Stop the running build.", false, {}}};
    items[8].isPartialMeasurement = true;
    items[8].evidence = duruzivoza::EvidenceLevel::weak;
    items[9].evidence = duruzivoza::EvidenceLevel::nameOnly;
    CleanerStore::Module cache;
    cache.id = ScanModules::id(ScanModule::cache);
    cache.title = ScanModules::title(ScanModule::cache);
    cache.symbolName = std::string(ScanModules::symbolName(ScanModule::cache));
    cache.state = ModuleState::ready();
    cache.items = items;
    CleanerStore::Module junk = cache;
    junk.id = ScanModules::id(ScanModule::userJunk);
    junk.title = ScanModules::title(ScanModule::userJunk);
    junk.items.clear();
    for (int index = 0; index < 3; ++index) {
        auto made = item("junk" + std::to_string(index), "installer-" + std::to_string(10 - index * 4) + ".deb",
                         RiskTier::on, 300'000'000 * (index + 1));
        made.groupID = "junk.group.installers";
        junk.items.push_back(made);
    }
    store->setModulesForTesting({cache, junk});
    store->setUnlockedItemIDsForTesting({"unlocked"});
    store->setSelectedItemIDsForTesting({"on", "unlocked", "junk0"});
    const auto cacheGroup = store->groups(store->modules()[0]).at(0);
    const auto junkGroup = store->groups(store->modules()[1]).at(0);

    auto detail = [&](Qt::LayoutDirection direction) {
        auto* shown = new GroupDetail(*store, store->modules()[0], cacheGroup);
        shown->setLayoutDirection(direction);
        shown->setFixedSize(520, 560);
        return shown;
    };
    auto* mixed = new GroupCard(*store, store->modules()[1], junkGroup, false);
    auto* closedMixed = new GroupCard(*store, store->modules()[1], junkGroup, false);
    closedMixed->pressHeader();
    auto* open = new GroupCard(*store, store->modules()[0], cacheGroup, true);
    for (auto* card : {mixed, closedMixed, open}) {
        card->setFixedWidth(520);
    }
    return sheet(1120, {caption("GroupDetail"), row({detail(Qt::LeftToRight), detail(Qt::RightToLeft)}, 24),
                        caption("GroupCard"), row({closedMixed, mixed}, 24), open});
}

// The disk map's page over trees of its own (no walk, nothing of the machine
// read): a folder of nine children with a rest tile, one selected, one moved
// to the Trash, the omissions open and a refused move in the note; then a
// protected root waiting for permission.
namespace diskMapScreens {

class KeptTrees final : public DiskMapModel::Survey {
public:
    std::map<std::string, duruzivoza::DiskMapTree> trees;
    std::optional<std::filesystem::path> walkingRoot() const override { return std::nullopt; }
    std::optional<duruzivoza::DiskMapTree> map(const std::filesystem::path& root) const override {
        auto found = trees.find(duruzivoza::PathIdentity::canonical(root));
        return found == trees.end() ? std::nullopt : std::optional(found->second);
    }
    bool start(duruzivoza::DiskMapWalk) override { return false; }
    void stop() override {}
    void stopAndWait() override {}
};

using duruzivoza::DiskMapNode;
using Kind = duruzivoza::DiskMapNode::Kind;

DiskMapNode node(const std::filesystem::path& url, std::int64_t bytes, Kind kind,
                 std::vector<DiskMapNode> children = {}) {
    return DiskMapNode(url, url.filename().string(), bytes, kind, std::move(children), {}, true);
}

void waitFor(const std::function<bool()>& condition) {
    QDeadlineTimer deadline(5000);
    while (!condition() && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
}

bool writeDiskMapScreens(const QDir& output, const QString& look, const QString& language) {
    QTemporaryDir folder;
    if (!folder.isValid()) {
        return false;
    }
    const std::filesystem::path base(folder.path().toStdString());
    const auto home = base / "home";
    const auto projects = home / "Projects";
    std::filesystem::create_directories(home / "Documents" / "Letters");
    FrameModel frame;
    frame.store.setAvailableBytesForTesting(182'400'000'000);
    auto survey = std::make_shared<KeptTrees>();

    std::vector<DiskMapNode> children;
    const std::pair<const char*, std::int64_t> sizes[] = {{"node_modules", 9'400'000'000}, {"videos", 6'100'000'000},
                                                          {"Design.app", 3'300'000'000},   {"datasets", 2'200'000'000},
                                                          {"build", 1'500'000'000},        {"archive.zip", 900'000'000},
                                                          {"notes", 420'000'000},          {"site", 310'000'000}};
    for (const auto& [name, bytes] : sizes) {
        const auto url = projects / name;
        const std::string text(name);
        if (text.ends_with(".app")) {
            children.push_back(node(url, bytes, Kind::package()));
        } else if (text.ends_with(".zip")) {
            children.push_back(node(url, bytes, Kind::file()));
        } else {
            children.push_back(node(url, bytes, Kind::directory(), {node(url / "part", bytes, Kind::file())}));
        }
    }
    children.emplace_back(std::nullopt, projects.string(), 260'000'000, Kind::rest(37), std::vector<DiskMapNode>{},
                          std::vector<duruzivoza::DiskMapOmission>{}, true);
    std::int64_t total = 0;
    for (const auto& child : children) {
        total += child.allocatedBytes();
    }
    duruzivoza::DiskMapTree tree;
    tree.root = DiskMapNode(projects, "Projects", total, Kind::directory(), children, {}, true);
    tree.rootURL = projects;
    tree.isComplete = true;
    tree.filesCounted = 248'311;
    tree.countedOnceFiles = 1'204;
    tree.unreadableCount = 9;
    for (int i = 0; i < 7; ++i) {
        tree.omissions.push_back({projects / "site" / ("private-" + std::to_string(i)),
                                  i == 0 ? duruzivoza::DiskMapOmission::Reason::privacyChoice()
                                         : duruzivoza::DiskMapOmission::Reason::denied(13)});
    }
    tree.measuredAt = std::chrono::system_clock::now();
    survey->trees[duruzivoza::PathIdentity::canonical(projects)] = tree;

    bool refuse = false;
    DiskMapModel::Parts parts;
    parts.survey = survey;
    parts.home = home;
    parts.roots = std::vector<duruzivoza::DiskMapRoot>{{projects, "Projects", duruzivoza::DiskMapRoot::Kind::chosen}};
    parts.volumes = [] { return std::vector<duruzivoza::ListedVolume>{}; };
    parts.mover = [&refuse](const DiskMapNode&) {
        DiskMapTrashMove::Outcome outcome;
        outcome.kind = refuse ? DiskMapTrashMove::Outcome::Kind::refused : DiskMapTrashMove::Outcome::Kind::trashed;
        outcome.reason = duruzivoza::L("error.removal.unsupported");
        return outcome;
    };
    DiskMapModel model(std::move(parts));
    model.read();

    const auto pageOf = [&](DiskMapModel& shown) {
        DiskMapModuleView::Parts page;
        page.model = &shown;
        page.store = &frame.store;
        page.reveal = [](const std::filesystem::path&) {};
        page.layoutRunner = TreemapTiles::inlineRunner();
        auto* view = new DiskMapModuleView(frame.store.modules().back(), std::move(page));
        view->setFixedSize(900 - 240, 760);
        return view;
    };
    bool ok = true;
    {
        auto* view = pageOf(model);
        auto* page = sheet(900 - 240 + 48, {view});
        page->show();
        // One moved to the Trash, a refused one, and one selected.
        model.trash(children[4]);
        waitFor([&] { return !model.isTrashing(); });
        refuse = true;
        model.trash(children[5]);
        waitFor([&] { return !model.isTrashing(); });
        model.select(children[2]);
        view->footnotes()->omissionsButton()->click();
        ok = write(page, output.filePath(QStringLiteral("diskmap-page-%1-%2.png").arg(look, language))) && ok;
    }
    {
        DiskMapModel::Parts gatedParts;
        gatedParts.survey = survey;
        gatedParts.home = home;
        gatedParts.roots = std::vector<duruzivoza::DiskMapRoot>{
            {home / "Documents" / "Letters", "Letters", duruzivoza::DiskMapRoot::Kind::chosen}};
        gatedParts.volumes = [] { return std::vector<duruzivoza::ListedVolume>{}; };
        DiskMapModel gated(std::move(gatedParts));
        auto* page = sheet(900 - 240 + 48, {pageOf(gated)});
        ok = write(page, output.filePath(QStringLiteral("diskmap-gated-%1-%2.png").arg(look, language))) && ok;
    }
    return ok;
}

} // namespace diskMapScreens

#include "Interface/Report/ProblemReportSheet.h"

#include <QFile>

// The problem-report sheet in its four moments: collecting, a mail draft
// opened, the file revealed, and a report that could not be written.
namespace reportScreens {

class QuietComposer final : public MailComposing {
public:
    bool available = true;
    bool canCompose() const override { return available; }
    void compose(const MailDraft&) const override {}
};

bool writeReportScreens(const QDir& output, const QString& look, const QString& language) {
    QTemporaryDir folder;
    if (!folder.isValid()) {
        return false;
    }
    const std::filesystem::path root(folder.path().toStdString());
    CleanerStore store{[&] {
        CleanerStore::Parts parts;
        parts.makeCleaners = [] { return CleanerStore::CleanerList{}; };
        parts.homeDirectory = root / "home";
        return parts;
    }()};
    auto composer = std::make_shared<QuietComposer>();
    auto parts = [&](bool collects) {
        ProblemReportModel::Parts made;
        made.facts = [](duruzivoza::PrivilegedHelperState) {
            return duruzivoza::ProblemReport::Facts{{"Deruzev", "1.0 (1)"},
                                                    {"OS", "Debian GNU/Linux 12 (bookworm) 6.1"},
                                                    {"Model", "ThinkPad X1 Carbon Gen 11"},
                                                    {"Chip", "13th Gen Intel(R) Core(TM) i7-1365U"},
                                                    {"Memory", "32 GB"},
                                                    {"Disk", "212.4 GB free of 1 TB"},
                                                    {"Language", "en-GB"},
                                                    {"Full Disk Access", "undetermined"},
                                                    {"Memory helper", "ready"}};
        };
        made.collect = [composer](const duruzivoza::ProblemReport::Facts& facts) {
            return ProblemReportModel::Collected{
                duruzivoza::ProblemReport::factLines(facts) +
                    "\n\n--- Log, last 24 hours ---\n"
                    "2026-12-13T09:14:02.118Z info app: scan started\n"
                    "2026-12-13T09:14:09.540Z error measurement: ~/.cache/\u2026 not read: Permission denied (13)\n"
                    "2026-12-13T09:14:11.002Z info app: scan finished\n\n"
                    "--- Crash reports, last 14 days ---\n(none)",
                composer};
        };
        made.background = [collects](std::function<void()> job) {
            if (collects) {
                job();
            }
        };
        made.reportsFolder = root / "reports";
        made.now = [] { return std::chrono::system_clock::now(); };
        made.reveal = [](const std::filesystem::path&) {};
        made.copyText = [](const QString&) {};
        made.shortVersion = "1.0";
        return made;
    };
    auto settle = [](ProblemReportSheet& sheet) {
        QDeadlineTimer deadline(5000);
        while (!sheet.model().report() && !deadline.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
    };
    bool ok = true;
    auto shot = [&](const QString& name, bool collects, const std::function<void(ProblemReportSheet&)>& prepare) {
        auto* sheet = new ProblemReportSheet(store, parts(collects), [] {});
        sheet->show();
        if (collects) {
            settle(*sheet);
        }
        prepare(*sheet);
        ok = write(sheet, output.filePath(QStringLiteral("report-%1-%2-%3.png").arg(name, look, language))) && ok;
    };
    shot(QStringLiteral("collecting"), false, [](ProblemReportSheet&) {});
    shot(QStringLiteral("mail-opened"), true, [](ProblemReportSheet& sheet) {
        sheet.editor()->setPlainText(QStringLiteral("The scan stops at the caches every time."));
        sheet.model().send();
    });
    shot(QStringLiteral("revealed"), true, [&](ProblemReportSheet& sheet) {
        composer->available = false;
        sheet.model().send();
        composer->available = true;
    });
    shot(QStringLiteral("write-failure"), true, [&](ProblemReportSheet& sheet) {
        std::filesystem::remove_all(root / "reports");
        QFile blocker(QString::fromStdString((root / "reports").string()));
        blocker.open(QIODevice::WriteOnly);
        blocker.close();
        sheet.model().send();
        std::filesystem::remove(root / "reports");
    });
    return ok;
}

} // namespace reportScreens

// Security findings in their five standings and startup rows: an operating-
// system job that is on, a switchable job, a locked one and one whose switch
// failed (a switching service that always refuses).
namespace findingAndStartupScreens {

class RefusingSwitch final : public duruzivoza::StartupSwitching {
public:
    duruzivoza::LaunchdSwitchState setOn(bool, const std::string&, duruzivoza::LaunchdDomain) const override {
        throw duruzivoza::StartupSwitchError::commandFailed("launchctl is not available");
    }
};

bool writeFindingAndStartupRows(const QDir& output, const QString& look, const QString& language) {
    using duruzivoza::CleanupItem;
    using duruzivoza::FindingStanding;
    using duruzivoza::FindingSubject;
    using duruzivoza::RemovalMethod;
    using duruzivoza::RiskTier;
    CleanerStore::Parts parts;
    parts.makeCleaners = [] { return CleanerStore::CleanerList{}; };
    parts.homeDirectory = "/home/user";
    parts.startupSwitch = std::make_shared<RefusingSwitch>();
    CleanerStore store(parts);

    auto finding = [](std::string id, std::string title, FindingSubject subject, FindingStanding standing) {
        CleanupItem made;
        made.id = std::move(id);
        made.title = std::move(title);
        made.groupID = "security.group.persistence";
        made.risk = RiskTier::info;
        made.method = RemovalMethod::notRemovable("Reported only: security findings are never removed here.");
        made.finding = duruzivoza::Finding{subject, standing};
        return made;
    };
    std::vector<CleanupItem> findings{
        finding("signed", "Editor", FindingSubject::application, FindingStanding::signed_),
        finding("unvouched", "org.example.updater", FindingSubject::startupItem, FindingStanding::unvouched),
        finding("suspicious", "Helper that hides itself", FindingSubject::startupItem, FindingStanding::suspicious),
        finding("withdrawn", "Old Tool", FindingSubject::application, FindingStanding::withdrawn),
        finding("unchecked", "Sync Agent", FindingSubject::application, FindingStanding::notChecked),
    };
    findings[0].path = "/home/user/.local/share/applications/org.example.Editor.desktop";
    findings[0].details = {{"signer", "Signed by", "Example Software Ltd"}};
    findings[1].path = "/home/user/.config/autostart/org.example.updater.desktop";
    findings[1].details = {{"runs", "Runs", "/home/user/.local/bin/updater --quiet"}, {"when", "When", "At login"}};
    findings[1].warning = "Nobody vouches for the program this job starts.";
    findings[2].path = "/home/user/.config/autostart/.hidden.desktop";
    findings[2].warning = "The job's file is hidden and starts a program from a temporary folder.";
    findings[3].path = "/opt/old-tool/bin/old-tool";
    findings[3].warning = "Its maker's signature was withdrawn.";
    findings[4].path = "/home/user/Applications/Sync-Agent.AppImage";
    findings[4].warning = "It could not be checked.";
    findings[4].method = RemovalMethod::notRemovable("The check needs the program to be readable.");

    auto job = [](std::string id, std::string label, bool isOn, RiskTier risk) {
        CleanupItem made;
        made.id = std::move(id);
        made.title = label;
        made.groupID = "startup.group.session";
        made.risk = risk;
        made.method = RemovalMethod::startupSwitch(std::move(label), duruzivoza::LaunchdDomain::gui, isOn);
        made.details = {{"state", "State", isOn ? "On" : "Off"},
                        {"runs", "Runs", "/usr/libexec/" + made.id + " --daemon"},
                        {"when", "When", "At login"},
                        {"first-seen", "First seen", "12 March 2026"},
                        {"found-in", "Found in", "~/.config/autostart"}};
        return made;
    };
    std::vector<CleanupItem> jobs{
        job("apple", "org.freedesktop.Notifications", true, RiskTier::info),
        job("switch", "org.example.sync", true, RiskTier::on),
        job("locked", "org.example.vpn", true, RiskTier::locked),
        job("failed", "org.example.backup", false, RiskTier::off),
    };
    jobs[1].warning = "Switching it off stops syncing until you switch it on again.";
    jobs[2].warning = "The network stops working without this job.";

    CleanerStore::Module security;
    security.id = ScanModules::id(ScanModule::security);
    security.title = ScanModules::title(ScanModule::security);
    security.dimension = duruzivoza::ResourceDimension::security;
    security.state = ModuleState::ready();
    security.items = findings;
    CleanerStore::Module startup;
    startup.id = ScanModules::id(ScanModule::startup);
    startup.title = ScanModules::title(ScanModule::startup);
    startup.dimension = duruzivoza::ResourceDimension::startup;
    startup.state = ModuleState::ready();
    startup.items = jobs;
    store.setModulesForTesting({security, startup});
    store.setStartupOn(true, jobs[3]);
    QDeadlineTimer deadline(5000);
    while (!store.busyStartupIDs().empty() && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }

    auto detail = [&](std::size_t module, Qt::LayoutDirection direction) {
        const auto& shown = store.modules()[module];
        auto* made = new GroupDetail(store, shown, store.groups(shown).at(0));
        made->setLayoutDirection(direction);
        made->setFixedSize(520, 900);
        return made;
    };
    auto* page =
        sheet(1120, {caption("SecurityFindingRow"), row({detail(0, Qt::LeftToRight), detail(0, Qt::RightToLeft)}, 24),
                     caption("StartupItemRow"), row({detail(1, Qt::LeftToRight), detail(1, Qt::RightToLeft)}, 24)});
    return write(page, output.filePath(QStringLiteral("finding-startup-rows-%1-%2.png").arg(look, language)));
}

} // namespace findingAndStartupScreens

// The startup screen of a Linux session, with rows the startup module reads
// from a generated home and system: the user's own autostart entry, a
// system-wide one the user switched off, one meant for another desktop, the
// system's own packaged entry, a user unit, an administrator's service, a
// masked service and a timer beside the crontab.
namespace linuxStartupScreens {

class QuietRunner final : public duruzivoza::CommandRunning {
public:
    duruzivoza::CommandOutput run(const std::filesystem::path&, const std::vector<std::string>&,
                                  std::stop_token) const override {
        duruzivoza::CommandOutput output;
        output.exitCode = 0;
        output.standardOutput = "0 3 * * * /usr/local/bin/backup --quiet\n";
        return output;
    }
};

void put(const std::filesystem::path& file, const std::string& text) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file) << text;
}

void link(const std::filesystem::path& target, const std::filesystem::path& at) {
    std::error_code error;
    std::filesystem::create_directories(at.parent_path(), error);
    std::filesystem::create_symlink(target, at, error);
}

bool writeLinuxStartupRows(const QDir& output, const QString& look, const QString& language) {
    QTemporaryDir folder;
    const std::filesystem::path base = folder.path().toStdString();
    const auto home = base / "home", root = base / "root";
    auto entry = [](const std::string& exec, const std::string& more = {}) {
        return "[Desktop Entry]\nType=Application\nName=Item\nExec=" + exec + "\n" + more;
    };
    put(home / ".config/autostart/org.example.Notes.desktop", entry("/usr/bin/notes --minimized"));
    put(root / "etc/xdg/autostart/org.example.Sync.desktop", entry("/usr/bin/sync-client"));
    put(home / ".config/autostart/org.example.Sync.desktop",
        entry("/usr/bin/sync-client", "Hidden=true\nX-Deruzev-Override=true\n"));
    put(root / "etc/xdg/autostart/kde-only.desktop", entry("/usr/bin/kde-helper", "OnlyShowIn=KDE;\n"));
    put(root / "etc/xdg/autostart/org.gnome.Keyring.desktop", entry("/usr/bin/keyring-daemon --start"));
    put(home / ".config/autostart/org.example.Old.desktop", entry("/opt/removed/old-agent"));
    put(home / ".config/systemd/user/mirror.service", "[Service]\nExecStart=/tmp/mirror/run --watch\n");
    link(home / ".config/systemd/user/mirror.service",
         home / ".config/systemd/user/default.target.wants/mirror.service");
    put(root / "etc/systemd/system/local-web.service", "[Service]\nExecStart=/opt/web/serve\n");
    link("/dev/null", root / "etc/systemd/system/bluetooth.service");
    put(root / "usr/lib/systemd/system/logrotate.timer", "[Timer]\nOnCalendar=daily\n");
    link(root / "usr/lib/systemd/system/logrotate.timer",
         root / "etc/systemd/system/timers.target.wants/logrotate.timer");

    duruzivoza::LinuxStartupSources::Places places;
    places.home = home;
    places.configHome = home / ".config";
    places.dataHome = home / ".local/share";
    places.configDirs = {root / "etc/xdg"};
    places.currentDesktops = {"GNOME"};
    places.systemRoot = root;
    const auto keyring = (root / "etc/xdg/autostart/org.gnome.Keyring.desktop").string();
    // No signature service here; one program is gone.
    auto signatureOf = [](const std::filesystem::path& program) {
        return program.string().starts_with("/opt/removed/")
                   ? duruzivoza::ProgramSignature::missing()
                   : duruzivoza::ProgramSignature::unreadable(duruzivoza::CodeSigning::unimplementedStatus);
    };
    duruzivoza::LinuxStartupSources sources(places, signatureOf, [keyring](const std::vector<std::string>& paths) {
        std::map<std::string, std::string> owners;
        for (const auto& path : paths) {
            if (path == keyring) {
                owners[path] = "gnome-keyring";
            } else if (path.starts_with("/usr/bin/")) {
                owners[path] = "example-" + std::filesystem::path(path).filename().string();
            }
        }
        return owners;
    });
    duruzivoza::StartupCleaner cleaner(
        home, root, 1000, [] { return duruzivoza::LaunchdDisabledList::Reading{}; },
        [home, source = sources.inventorySource()](const duruzivoza::LaunchdDisabledList& list) {
            duruzivoza::StartupInventory inventory({}, list, home);
            inventory.sources.push_back(source);
            return inventory;
        },
        duruzivoza::ScheduledJobInventory(std::make_shared<QuietRunner>(), root, {sources.timerSource()}));
    auto scanned = cleaner.scan(std::stop_token{}, {});

    CleanerStore::Parts parts;
    parts.makeCleaners = [] { return CleanerStore::CleanerList{}; };
    parts.homeDirectory = home;
    parts.startupSwitch = std::make_shared<findingAndStartupScreens::RefusingSwitch>();
    CleanerStore store(parts);
    CleanerStore::Module startup;
    startup.id = ScanModules::id(ScanModule::startup);
    startup.title = ScanModules::title(ScanModule::startup);
    startup.dimension = duruzivoza::ResourceDimension::startup;
    startup.state = ModuleState::ready();
    startup.items = scanned.items;
    store.setModulesForTesting({startup});

    const auto& shown = store.modules()[0];
    std::vector<QWidget*> columns;
    for (const auto& group : store.groups(shown)) {
        auto* made = new GroupDetail(store, shown, group);
        made->setFixedSize(520, 760);
        columns.push_back(made);
    }
    std::vector<QWidget*> rows{caption("LinuxStartupRows")};
    for (std::size_t index = 0; index < columns.size(); index += 2) {
        std::vector<QWidget*> pair{columns[index]};
        if (index + 1 < columns.size()) {
            pair.push_back(columns[index + 1]);
        }
        rows.push_back(row(pair, 24));
    }
    auto* page = sheet(1120, rows);
    return write(page, output.filePath(QStringLiteral("linux-startup-rows-%1-%2.png").arg(look, language)));
}

} // namespace linuxStartupScreens

// The menu-bar panel in each phase of a cleanup, one phase mirrored, and
// disk rings at the panel's and the overview's sizes.
namespace panelScreens {

struct PanelModel {
    QTemporaryDir settings;
    UserDefaults defaults{std::filesystem::path(settings.path().toStdString())};
    Preferences preferences{defaults};
    CleanerStore store{[] {
        CleanerStore::Parts parts;
        parts.makeCleaners = [] { return CleanerStore::CleanerList{}; };
        parts.homeDirectory = "/home/user";
        parts.homeCapacity = [](const std::filesystem::path&) {
            return HomeVolumeCapacity{182'400'000'000, 494'380'000'000, std::filesystem::path("/")};
        };
        return parts;
    }()};
    WindowState windowState{defaults};
    AppUpdater updater;

    PanelModel() {
        CleanerStore::Module row;
        row.id = "cache";
        row.title = "Caches";
        row.symbolName = "internaldrive";
        row.state = ModuleState::ready();
        row.dimension = duruzivoza::ResourceDimension::disk;
        duruzivoza::CleanupItem item;
        item.id = "cache.sample";
        item.title = "Caches";
        item.risk = duruzivoza::RiskTier::on;
        item.method = duruzivoza::RemovalMethod::trash();
        item.reclaimableBytes = 3'420'000'000;
        item.path = "/home/user/.cache/sample";
        row.items.push_back(item);
        store.setModulesForTesting({row});
        store.setAvailableBytesForTesting(182'400'000'000);
        store.setHasScannedForTesting(true);
        store.setSelectedItemIDsForTesting({"cache.sample"});
    }

    MenuContentView* panel(Qt::LayoutDirection direction = Qt::LeftToRight) {
        MenuContentView::Parts parts;
        parts.store = &store;
        parts.windowState = &windowState;
        parts.preferences = &preferences;
        parts.updater = &updater;
        parts.openMainWindow = [] {};
        auto* view = new MenuContentView(std::move(parts));
        view->setLayoutDirection(direction);
        view->setFixedHeight(view->contentHeight());
        return view;
    }
};

duruzivoza::PlannedRemoval planned(std::string id, std::string title, std::optional<std::int64_t> bytes,
                                   duruzivoza::RiskTier risk = duruzivoza::RiskTier::on,
                                   duruzivoza::PlannedAction action = duruzivoza::PlannedAction::trash()) {
    duruzivoza::PlannedRemoval made;
    made.itemID = std::move(id);
    made.title = std::move(title);
    made.paths = {"/home/user/" + made.itemID};
    made.action = std::move(action);
    made.estimatedBytes = bytes;
    made.risk = risk;
    made.reversibility = duruzivoza::Reversibility::trash;
    return made;
}

duruzivoza::RemovalPlan reviewPlan() {
    duruzivoza::RemovalPlan plan;
    plan.entries = {planned("apt", "Package caches", 8'200'000'000),
                    planned("locked", "Mail downloads", 1'100'000'000, duruzivoza::RiskTier::locked),
                    planned("docker", "Unused container images", 2'600'000'000, duruzivoza::RiskTier::on,
                            duruzivoza::PlannedAction::run("docker image prune")),
                    planned("npm", "npm cache", std::nullopt),
                    planned("pip", "pip cache", 310'000'000),
                    planned("logs", "Old logs", 42'000'000),
                    planned("thumbs", "Thumbnail cache", 12'000'000)};
    plan.entries[4].isPartialMeasurement = true;
    return plan;
}

bool writePanelScreens(const QDir& output, const QString& look, const QString& language) {
    bool ok = true;
    std::vector<std::unique_ptr<PanelModel>> models;
    auto model = [&] { return models.emplace_back(std::make_unique<PanelModel>()).get(); };
    auto* idle = model();
    auto* pending = model();
    pending->store.setIsScanningForTesting(true);
    auto* review = model();
    review->store.setCleanupPhaseForTesting(CleanupPhase{CleanupPhase::Review{reviewPlan()}});
    auto* running = model();
    running->store.setCleanupPhaseForTesting(CleanupPhase{CleanupPhase::Running{
        duruzivoza::RemovalProgress{"/home/user/.cache/org.example.app/http-cache", 5, 12}}});
    auto* finished = model();
    finished->store.setCleanupPhaseForTesting(CleanupPhase{CleanupPhase::Finished{duruzivoza::RemovalRunResult{}}});
    auto* mirroredIdle = model();
    auto* mirroredReview = model();
    mirroredReview->store.setCleanupPhaseForTesting(CleanupPhase{CleanupPhase::Review{reviewPlan()}});
    auto* page = sheet(
        5 * 346 + 48, {caption("MenuContentView"),
                       row({idle->panel(), pending->panel(), review->panel(), running->panel(), finished->panel()}, 16),
                       caption("right to left"),
                       row({mirroredIdle->panel(Qt::RightToLeft), mirroredReview->panel(Qt::RightToLeft)}, 16)});
    ok = write(page, output.filePath(QStringLiteral("panel-%1-%2.png").arg(look, language))) && ok;

    constexpr std::int64_t GB = 1'000'000'000;
    const std::vector<DiskRing::Figures> figures{{312 * GB, 494 * GB, {}, false},
                                                 {312 * GB, 494 * GB, {3'420'000'000, false}, false},
                                                 {312 * GB, 494 * GB, {987'650'000'000, true}, true},
                                                 {std::nullopt, std::nullopt, {}, false}};
    std::vector<QWidget*> small, large;
    for (const auto& shown : figures) {
        small.push_back(new DiskRing(shown, 74, std::nullopt, true));
        large.push_back(new DiskRing(shown, 220, 260.0, true));
    }
    auto* rings =
        sheet(4 * 290 + 48, {caption("DiskRing 74"), row(small, 24), caption("DiskRing 220"), row(large, 24)});
    ok = write(rings, output.filePath(QStringLiteral("rings-%1-%2.png").arg(look, language))) && ok;
    return ok;
}

} // namespace panelScreens

namespace panelSectionScreens {
bool writePanelSections(const QDir& output, const QString& look, const QString& language);
} // namespace panelSectionScreens
namespace networkScreens {
bool writeNetworkScreens(const QDir& output, const QString& look, const QString& language,
                         Qt::LayoutDirection direction = Qt::LeftToRight);
}
namespace historyScreens {
bool writeHistoryScreens(const QDir& output, const QString& look, const QString& language);
} // namespace historyScreens
namespace overviewScreens {
bool writeOverviewScreens(const QDir& output, const QString& look, const QString& language);
} // namespace overviewScreens
namespace networkFlowScreens {
bool writeNetworkFlowScreens(const QDir& output, const QString& look, const QString& language);
} // namespace networkFlowScreens
namespace accessScreens {
bool writeAccessScreens(const QDir& output, const QString& look, const QString& language);
} // namespace accessScreens
namespace onboardingScreens {
bool writeOnboardingScreens(const QDir& output, const QString& look, const QString& language);
} // namespace onboardingScreens
namespace pickerScreens {
bool writePickerScreens(const QDir& output, const QString& look, const QString& language);
} // namespace pickerScreens
namespace uninstallDetailScreens {
bool writeUninstallDetailScreens(const QDir& output, const QString& look, const QString& language);
} // namespace uninstallDetailScreens
namespace applicationsTabScreens {
bool writeApplicationsTabScreens(const QDir& output, const QString& look, const QString& language);
} // namespace applicationsTabScreens
namespace statusGridScreens {
bool writeStatusGridScreens(const QDir& output, const QString& look, const QString& language);
} // namespace statusGridScreens
namespace overviewTabScreens {
bool writeOverviewTabScreens(const QDir& output, const QString& look, const QString& language);
} // namespace overviewTabScreens

// The memory tab over a table of its own (nothing of the machine read): twelve
// holders with one End armed, the module's readings, the helper waiting for
// approval, the dev-servers block; then the container card with both pieces
// of advice, and a process row with its warning.
namespace memoryScreens {

class WaitingHelper final : public duruzivoza::PrivilegedHelperControlling {
public:
    duruzivoza::PrivilegedHelperState state() const override {
        return duruzivoza::PrivilegedHelperState::needsApproval;
    }
    duruzivoza::PrivilegedHelperState install() const override { return state(); }
    void openApproval() const override {}
    bool waitForApproval(std::stop_token) const override { return false; }
    std::int32_t purgeMemory(std::stop_token) const override { return 0; }
};

bool writeMemoryScreens(const QDir& output, const QString& look, const QString& language) {
    using duruzivoza::CleanupItem;
    using duruzivoza::RiskTier;
    static const char* names[] = {"chromium", "code",  "node",    "java",        "postgres", "python3",
                                  "firefox",  "slack", "dockerd", "gnome-shell", "mysqld",   "redis-server"};
    auto parts = CleanerStore::Parts();
    parts.makeCleaners = [] { return CleanerStore::CleanerList{}; };
    parts.homeDirectory = "/home/user";
    parts.ownPID = 1;
    parts.privilegedHelper = std::make_shared<WaitingHelper>();
    parts.runningProcesses = [] {
        std::vector<duruzivoza::RunningProcess> table;
        for (int index = 0; index < 12; ++index) {
            duruzivoza::RunningProcess process;
            process.pid = 100 + index;
            process.name = names[index];
            process.path = std::string("/usr/bin/") + names[index];
            process.footprintBytes = 3'900'000'000LL / (index + 1);
            process.canSignal = index != 4;
            process.responsiblePID = process.pid;
            table.push_back(process);
            if (index % 3 == 0) {
                auto helper = process;
                helper.pid = 200 + index;
                helper.parentPID = process.pid;
                helper.footprintBytes = 40'000'000;
                table.push_back(helper);
            }
        }
        return table;
    };
    CleanerStore store(parts);
    auto reading = [](std::string id, std::string title) {
        CleanupItem made;
        made.id = std::move(id);
        made.title = std::move(title);
        made.groupID = "memory.readings";
        made.risk = RiskTier::info;
        return made;
    };
    CleanupItem server;
    server.id = "server";
    server.title = "vite dev server";
    server.groupID = "server.forgotten";
    server.risk = RiskTier::on;
    server.reclaimableBytes = 180'000'000;
    server.method = duruzivoza::RemovalMethod::signal(4242, 1);
    server.details = {{"port", "Port", "5173"}, {"idle", "Idle", "6 days"}};
    server.warning = "Unsaved work in the terminal that started it is lost.";
    CleanerStore::Module memory;
    memory.id = "memory";
    memory.title = "Memory";
    memory.dimension = duruzivoza::ResourceDimension::memory;
    memory.state = ModuleState::ready();
    memory.items = {reading("pressure", "Pressure: normal"), reading("swap", "Swap used: 1.2 GB")};
    CleanerStore::Module servers = memory;
    servers.id = "dev-servers";
    servers.title = "Development servers";
    servers.items = {server};
    store.setModulesForTesting({memory, servers});
    store.purgeMemory();

    bool ok = true;
    QTemporaryDir settings;
    UserDefaults defaults(settings.path().toStdString());
    WindowState windowState(defaults);
    MemoryTabParts tabParts;
    tabParts.readDocker = [] {
        std::promise<duruzivoza::DockerMemory> none;
        none.set_exception(std::make_exception_ptr(std::runtime_error("no engine in the screens")));
        return none.get_future();
    };
    auto* tab = new MemoryTabView(
        store, windowState, [] {}, ActivityClock{}, tabParts);
    tab->setFixedSize(960, 1180);
    tab->show();
    diskMapScreens::waitFor([&] { return tab->processList() && tab->processList()->holders().size() == 12; });
    auto* card = tab->processList()->holderCard();
    card->press(tab->processList()->holders().at(2).id, MemoryHolderRow::Control::end);
    ok = write(tab, output.filePath(QStringLiteral("memory-tab-%1-%2.png").arg(look, language))) && ok;

    duruzivoza::DockerMemory docker;
    docker.allocatedBytes = 16LL << 30;
    docker.containersUsedBytes = 1LL << 30;
    docker.runningContainers = 3;
    duruzivoza::MemoryHolder engine;
    engine.id = "/usr/share/applications/docker-desktop.desktop";
    engine.name = "Docker Desktop";
    engine.bundlePath = "/usr/share/applications/docker-desktop.desktop";
    engine.runsContainerEngine = true;
    duruzivoza::RunningProcess vm;
    vm.pid = 300;
    vm.footprintBytes = 6LL << 30;
    vm.canSignal = true;
    engine.processes = {vm};
    auto* dockerCard = new DockerMemoryCard(store, [] {});
    dockerCard->setReading(docker, engine);
    dockerCard->setFixedWidth(640);
    auto* list = new GroupItemsList(store, store.modules()[1], store.groups(store.modules()[1]).at(0),
                                    GroupItemsList::Placement::card);
    list->setFixedWidth(640);
    auto* page = sheet(700, {caption("DockerMemoryCard"), dockerCard, caption("ProcessRow"), list});
    ok = write(page, output.filePath(QStringLiteral("memory-parts-%1-%2.png").arg(look, language))) && ok;
    return ok;
}

} // namespace memoryScreens

namespace securityMaintenanceScreens {

// Holds every program until let go; the administrator batch prints both
// markers, and the font cache tool fails.
class HeldPrograms final : public duruzivoza::CommandRunning {
public:
    duruzivoza::CommandOutput run(const std::filesystem::path& executable, const std::vector<std::string>&,
                                  std::stop_token stop) const override {
        std::unique_lock guard(mutex_);
        std::stop_callback wake(stop, [this] {
            std::lock_guard inner(mutex_);
            changed_.notify_all();
        });
        changed_.wait(guard, [&] { return permits_ > 0 || stop.stop_requested(); });
        if (permits_ > 0) {
            --permits_;
        }
        duruzivoza::CommandOutput output;
        if (executable.filename() == "fc-cache") {
            output.exitCode = 1;
            output.standardError = "/home/user/.cache/fontconfig: not cleaned";
            return output;
        }
        output.standardOutput = "dns-cache\nspotlight-index\n";
        return output;
    }
    void release(int count) {
        std::lock_guard guard(mutex_);
        permits_ += count;
        changed_.notify_all();
    }

private:
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    mutable int permits_ = 0;
};

void waitUntil(const std::function<bool()>& condition) {
    QDeadlineTimer deadline(10000);
    while (!condition() && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
}

// The signature-scan card without a scanner and with a matched report; the
// maintenance tab during a run and after it.
bool writeScreens(const QDir& output, const QString& look, const QString& language) {
    using Phase = SignatureScanState::Phase;
    bool ok = true;
    {
        SignatureScanState absent(SignatureScanState::Parts{duruzivoza::Live::commandRunner(), {}, {}});
        SignatureScanState matched(SignatureScanState::Parts{duruzivoza::Live::commandRunner(), {}, {}});
        matched.setPhase(Phase::ready("ClamAV 1.4.2/27480", "/usr/bin/clamscan"));
        auto* absentCard = new ClamAVSection(&absent);
        absent.setPhase(Phase::absent());
        auto* matchedCard = new ClamAVSection(&matched);
        matched.setPhase(Phase::finished(duruzivoza::ClamAVReport(
            "/usr/bin/clamscan --recursive --infected --stdout /home/user/Downloads /home/user/Documents",
            "/home/user/Downloads/invoice\xE2\x80\xAE"
            "fdp.exe: Win.Test.EICAR_HDB-1 FOUND\n\n"
            "----------- SCAN SUMMARY -----------\nScanned files: 214\nInfected files: 1\n",
            1)));
        auto* page = sheet(720, {absentCard, matchedCard});
        ok = write(page, output.filePath(QStringLiteral("security-scan-%1-%2.png").arg(look, language))) && ok;
    }
    {
        FrameModel frame;
        QTemporaryDir home;
        auto held = std::make_shared<HeldPrograms>();
        // A Linux machine with systemd-resolved, the desktop-file tools and
        // fontconfig, but no locate database and no desktop indexer: the DNS
        // cache and the application database are done, the font cache fails,
        // the search index and the network stores are unavailable.
        const std::filesystem::path homePath = home.path().toStdString();
        std::filesystem::create_directories(homePath / ".local/share/applications");
        std::filesystem::create_directories(homePath / ".cache/thumbnails");
        duruzivoza::MaintenanceRunner::Linux onLinux;
        onLinux.enabled = true;
        onLinux.dataHome = homePath / ".local/share";
        onLinux.configHome = homePath / ".config";
        onLinux.cacheHome = homePath / ".cache";
        onLinux.serviceRuns = [](std::string_view service) { return service == "systemd-resolved"; };
        const std::set<std::string> installed{"/usr/bin/pkexec", "/usr/bin/find", "/usr/bin/resolvectl",
                                              "/usr/bin/update-desktop-database", "/usr/bin/fc-cache"};
        auto runner = std::make_unique<duruzivoza::MaintenanceRunner>(
            held, duruzivoza::BrokenPreferences(homePath), nullptr, [] { return false; }, "/",
            [installed](const std::filesystem::path& program) { return installed.contains(program.native()); },
            std::move(onLinux));
        MaintenanceModel model(std::move(runner), frame.defaults);
        using Task = duruzivoza::MaintenanceTask;
        for (const auto task : {Task::dnsCache, Task::launchServices, Task::quickLook, Task::networkStores,
                                Task::spotlightIndex, Task::fontCache}) {
            model.setSelected(true, task);
        }
        model.setSelected(false, Task::brokenPreferences);
        auto* running = new MaintenanceTabView(frame.store, model);
        running->setFixedSize(900 - 240, 820);
        model.start();
        held->release(1);
        waitUntil([&] { return model.completedCount() == 2 && !model.running().empty(); });
        ok = write(running, output.filePath(QStringLiteral("maintenance-running-%1-%2.png").arg(look, language))) && ok;
        held->release(20);
        waitUntil([&] { return !model.isRunning(); });
        auto* idle = new MaintenanceTabView(frame.store, model);
        idle->setFixedSize(900 - 240, 820);
        ok = write(idle, output.filePath(QStringLiteral("maintenance-idle-%1-%2.png").arg(look, language))) && ok;
    }
    return ok;
}

} // namespace securityMaintenanceScreens

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: DeruzevScreens <output folder> <language>\n");
        return 2;
    }
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    const QString language = QString::fromLocal8Bit(argv[2]);
    duruzivoza::Localization::setPreferredLanguage(language.toStdString());
    QApplication application(argc, argv);
    QLocale::setDefault(QLocale(language));
    // A right-to-left language mirrors every screen, as the application does.
    application.setLayoutDirection(DeruzevApp::interfaceDirection());
    const QDir output(QString::fromLocal8Bit(argv[1]));
    if (!output.mkpath(QStringLiteral("."))) {
        std::fprintf(stderr, "DeruzevScreens: could not make %s\n", argv[1]);
        return 1;
    }
    const BrandImages images(std::filesystem::path(DERUZEV_APP_BUNDLE_SOURCE));
    // Every screen is drawn at rest; the motion sheet holds its frames itself.
    MotionPreference::shared().force(true);
    FrameModel frame;
    ControlPalette::follow();
    bool ok = true;
    for (const auto scheme : {Scheme::light, Scheme::dark}) {
        Appearance::shared().force(scheme);
        const QString look = scheme == Scheme::dark ? QStringLiteral("dark") : QStringLiteral("light");
        const std::vector<std::pair<QString, std::function<Sheet*()>>> sheets{
            {QStringLiteral("tokens"), tokensSheet},
            {QStringLiteral("components"), componentsSheet},
            {QStringLiteral("marks"), [&] { return marksSheet(images); }},
            {QStringLiteral("symbols"), symbolsSheet},
            {QStringLiteral("confirming"), confirmingSheet},
            {QStringLiteral("frame-screens"), [&] { return screensSheet(frame); }},
            {QStringLiteral("frame-pieces"), [&] { return framePiecesSheet(frame); }},
            {QStringLiteral("cleanup-run"), [&] { return runScreensSheet(frame); }},
            {QStringLiteral("groups"), groupsSheet},
            {QStringLiteral("updates"), updatesSheet},
            {QStringLiteral("motion"), [] { return sheet(900, {screens::motionFrames(caption)}); }},
        };
        for (const auto& [name, make] : sheets) {
            ok = write(make(), output.filePath(QStringLiteral("%1-%2-%3.png").arg(name, look, language))) && ok;
        }
        ok = writeWindow(output, look, language) && ok;
        ok = writeWindow(output, look, language, {MainWindowView::minimumWidth, MainWindowView::minimumHeight},
                         QStringLiteral("smallest")) && ok;
        ok = CleanupReviewScreen::write(output, look, language) && ok;
        ok = writeCleanupScreens(output, look, language) && ok;
        ok = diskMapScreens::writeDiskMapScreens(output, look, language) && ok;
        ok = writeSettings(output, look, language) && ok;
        ok = reportScreens::writeReportScreens(output, look, language) && ok;
        ok = findingAndStartupScreens::writeFindingAndStartupRows(output, look, language) && ok;
        ok = linuxStartupScreens::writeLinuxStartupRows(output, look, language) && ok;
        ok = panelScreens::writePanelScreens(output, look, language) && ok;
        ok = panelSectionScreens::writePanelSections(output, look, language) && ok;
        ok = memoryScreens::writeMemoryScreens(output, look, language) && ok;
        ok = securityMaintenanceScreens::writeScreens(output, look, language) && ok;
        ok = historyScreens::writeHistoryScreens(output, look, language) && ok;
        ok = overviewScreens::writeOverviewScreens(output, look, language) && ok;
        ok = networkFlowScreens::writeNetworkFlowScreens(output, look, language) && ok;
        ok = networkScreens::writeNetworkScreens(output, look, language) && ok;
        ok = networkScreens::writeNetworkScreens(output, look, language, Qt::RightToLeft) && ok;
        ok = accessScreens::writeAccessScreens(output, look, language) && ok;
        ok = onboardingScreens::writeOnboardingScreens(output, look, language) && ok;
        ok = pickerScreens::writePickerScreens(output, look, language) && ok;
        ok = uninstallDetailScreens::writeUninstallDetailScreens(output, look, language) && ok;
        ok = applicationsTabScreens::writeApplicationsTabScreens(output, look, language) && ok;
        ok = statusGridScreens::writeStatusGridScreens(output, look, language) && ok;
        ok = overviewTabScreens::writeOverviewTabScreens(output, look, language) && ok;
    }
    return ok ? 0 : 1;
}

// The panel's sections: the gauge strip, the alerts card and the memory
// section over a fake machine (a warning memory pressure with swap, a helper
// waiting for approval, three holders), and the all-clear card.
namespace panelSectionScreens {

class WaitingHelper final : public duruzivoza::PrivilegedHelperControlling {
public:
    duruzivoza::PrivilegedHelperState state() const override {
        return duruzivoza::PrivilegedHelperState::needsApproval;
    }
    duruzivoza::PrivilegedHelperState install() const override { return state(); }
    void openApproval() const override {}
    bool waitForApproval(std::stop_token) const override { return false; }
    std::int32_t purgeMemory(std::stop_token) const override { return 0; }
};

std::unique_ptr<duruzivoza::LiveReadingSampler> sampler() {
    duruzivoza::LiveReadingProbe probe;
    auto ticks = std::make_shared<duruzivoza::ProcessorTicks>(duruzivoza::ProcessorTicks{1000, 1000});
    probe.processorTicks = [ticks] {
        ticks->busy += 38;
        ticks->idle += 62;
        return *ticks;
    };
    probe.memory = [] {
        duruzivoza::MemorySnapshot snapshot;
        snapshot.activeBytes = 13'100'000'000;
        snapshot.freeBytes = 2'900'000'000;
        snapshot.pressure = duruzivoza::MemoryPressure::warning;
        snapshot.swapUsedBytes = 1'240'000'000;
        return snapshot;
    };
    probe.installedMemoryBytes = [] { return std::int64_t{16'000'000'000}; };
    auto received = std::make_shared<std::uint64_t>(0);
    probe.networkCounters = [received] {
        duruzivoza::NetworkCounters counters;
        *received += 2'400'000;
        counters.interfaces["eth0"].receivedBytes = *received;
        counters.interfaces["eth0"].sentBytes = *received / 9;
        return counters;
    };
    probe.disk = [] { return duruzivoza::DiskReading{182'400'000'000, 494'000'000'000}; };
    probe.graphics = [] { return 0.2; };
    probe.battery = [] { return std::optional<duruzivoza::BatteryReading>(); };
    return std::make_unique<duruzivoza::LiveReadingSampler>(std::move(probe));
}

duruzivoza::RunningProcess process(std::int32_t pid, std::string path, std::int64_t footprint) {
    duruzivoza::RunningProcess made;
    made.pid = pid;
    made.parentPID = 1;
    made.responsiblePID = pid;
    made.name = std::filesystem::path(path).filename().string();
    made.path = std::move(path);
    made.footprintBytes = footprint;
    made.canSignal = pid != 31;
    return made;
}

bool writePanelSections(const QDir& output, const QString& look, const QString& language) {
    FrameModel frame;
    CleanerStore::Parts parts;
    parts.makeCleaners = [] { return CleanerStore::CleanerList{}; };
    parts.homeDirectory = "/home/user";
    parts.privilegedHelper = std::make_shared<WaitingHelper>();
    parts.ownPID = 1;
    parts.runningProcesses = [] {
        return std::vector<duruzivoza::RunningProcess>{
            process(30, "/opt/design-studio/bin/studio", 3'800'000'000),
            process(32, "/opt/design-studio/bin/renderer", 900'000'000),
            process(31, "/usr/lib/indexer/indexer-daemon-with-a-rather-long-name", 2'100'000'000),
            process(33, "/usr/bin/node", 740'000'000),
        };
    };
    CleanerStore store(std::move(parts));
    store.purgeMemory();
    LiveGaugeClock clock(sampler(), std::chrono::milliseconds(20), std::chrono::milliseconds(20));
    AppUpdater updater;
    PanelHolders holders;

    const auto panel = [&](Qt::LayoutDirection direction) {
        auto* strip = new MenuGaugeStrip(
            clock, frame.windowState, 2,
            {MenuGauge::Kind::processor, MenuGauge::Kind::memory, MenuGauge::Kind::disk, MenuGauge::Kind::network},
            [] {});
        auto* alerts = new MenuAlertsCard(store, clock, holders, frame.windowState, updater, [] {});
        auto* memory = new MenuMemorySection(store, clock, holders);
        auto* page = sheet(330 + 48, {alerts, strip, memory});
        page->setLayoutDirection(direction);
        return page;
    };
    bool ok = true;
    for (const auto direction : {Qt::LeftToRight, Qt::RightToLeft}) {
        auto* page = panel(direction);
        page->adjustSize();
        page->show();
        QDeadlineTimer deadline(5000);
        while (!(clock.readings().network.isMeasured() && holders.holders().size() == 3) && !deadline.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        const QString name =
            direction == Qt::LeftToRight ? QStringLiteral("panel-sections") : QStringLiteral("panel-sections-rtl");
        ok = write(page, output.filePath(QStringLiteral("%1-%2-%3.png").arg(name, look, language))) && ok;
    }
    {
        FrameModel quiet;
        CleanerStore::Parts calm;
        calm.makeCleaners = [] { return CleanerStore::CleanerList{}; };
        calm.homeDirectory = "/home/user";
        CleanerStore clear(std::move(calm));
        LiveGaugeClock idle(sampler());
        PanelHolders none;
        auto* card = new MenuAlertsCard(clear, idle, none, quiet.windowState, updater, [] {});
        ok = write(sheet(330 + 48, {card}),
                   output.filePath(QStringLiteral("panel-all-clear-%1-%2.png").arg(look, language))) &&
             ok;
    }
    return ok;
}

} // namespace panelSectionScreens

// The removal history: empty, then full (today open with a row whose copy
// is still in the Trash, a long path, a permanent deletion, older days
// closed), over a log in a temporary folder.
namespace historyScreens {

bool writeHistoryScreens(const QDir& output, const QString& look, const QString& language) {
    QTemporaryDir folder;
    if (!folder.isValid()) {
        return false;
    }
    const std::filesystem::path root = folder.path().toStdString();
    auto log = std::make_shared<duruzivoza::RemovalLog>(root / "removals");
    CleanerStore::Parts parts;
    parts.makeCleaners = [] { return CleanerStore::CleanerList{}; };
    parts.homeDirectory = "/home/user";
    parts.removalLog = log;
    CleanerStore store(std::move(parts));
    const auto now = std::chrono::system_clock::now();
    const HistoryView::Parts viewParts{log, [now] { return now; }, "/home/user", nullptr};

    bool ok = true;
    {
        auto* empty = new HistoryView(store, viewParts);
        empty->setMinimumSize(760, 560);
        ok = write(empty, output.filePath(QStringLiteral("history-empty-%1-%2.png").arg(look, language))) && ok;
    }
    std::filesystem::create_directories(root / "Trash/files");
    std::ofstream(root / "Trash/files/Design Studio.AppImage").put('x');
    const auto entry = [](std::string path, std::int64_t bytes, std::optional<std::filesystem::path> trashed,
                          std::chrono::system_clock::time_point when) {
        return duruzivoza::RemovalRecord(std::move(path), bytes, bytes, 0, 0, duruzivoza::EvidenceLevel::strong,
                                         trashed ? "trash" : "delete", std::move(trashed), when);
    };
    const auto day = std::chrono::hours(24);
    log->append(entry("/home/user/Applications/Design Studio.AppImage", 1'480'000'000,
                      root / "Trash/files/Design Studio.AppImage", now - std::chrono::minutes(20)));
    log->append(entry("/home/user/.cache/some-build-tool/with/a/rather/deep/folder/that/goes/on/and/on", 312'000'000,
                      std::nullopt, now - std::chrono::minutes(10)));
    log->append(entry("/var/tmp/old-installer.deb", 0, std::nullopt, now - std::chrono::minutes(5)));
    log->append(entry("/home/user/Downloads/archive.zip", 84'000'000, std::nullopt, now - day));
    log->append(entry("Docker image prune", 2'100'000'000, std::nullopt, now - 3 * day));
    store.reloadRemovalTotals();
    {
        auto* full = new HistoryView(store, viewParts);
        full->setMinimumSize(760, 720);
        full->show();
        QDeadlineTimer deadline(5000);
        while ((full->lifetimeCard()->totals().itemCount != 5 || full->isReading()) && !deadline.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        ok = write(full, output.filePath(QStringLiteral("history-full-%1-%2.png").arg(look, language))) && ok;
    }
    return ok;
}

} // namespace historyScreens

// The application picker ordered by size over an index of its own (eight
// bundles, one chosen from elsewhere, two in the batch, one selected), and
// the drop target's refusal banner over an empty pane.
namespace pickerScreens {

bool writePickerScreens(const QDir& output, const QString& look, const QString& language) {
    QTemporaryDir folder;
    if (!folder.isValid()) {
        return false;
    }
    const std::filesystem::path root = folder.path().toStdString();
    const std::filesystem::path applications = root / "Applications";
    const std::vector<std::pair<std::string, std::int64_t>> listed{
        {"Design Studio", 1'480'000'000}, {"Editor", 312'000'000},
        {"Mail Client", 96'000'000},      {"Notes", 12'400'000},
        {"Photo Lab", 2'200'000'000},     {"Sync Agent", 48'000'000},
        {"Terminal 2", 31'000'000},       {"Terminal 10", 31'000'000},
    };
    InstalledApplicationIndex::Parts parts;
    parts.scan = [applications, listed](const std::vector<std::filesystem::path>&) {
        std::vector<duruzivoza::ApplicationBundle> bundles;
        for (const auto& [name, bytes] : listed) {
            duruzivoza::ApplicationBundle bundle;
            bundle.url = applications / (name + ".AppImage");
            bundle.name = name;
            if (name != "Notes") {
                std::string id;
                for (char c : name) {
                    if (c != ' ') {
                        id += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
                    }
                }
                bundle.bundleID = "com.example." + id;
            }
            bundles.push_back(std::move(bundle));
        }
        return bundles;
    };
    parts.measure = [listed](const std::filesystem::path& bundle, std::stop_token) {
        for (const auto& [name, bytes] : listed) {
            if (bundle.stem().string() == name) {
                return bytes;
            }
        }
        return std::int64_t{0};
    };
    parts.installedDate =
        [](const std::filesystem::path&) -> std::optional<InstalledApplicationIndex::Clock::time_point> {
        return std::nullopt;
    };
    InstalledApplicationIndex index({applications}, std::move(parts));
    std::filesystem::create_directories(root / "Downloads/Archive Tool.AppImage");
    UserDefaults defaults(root / "settings");
    defaults.set(QStringLiteral("uninstall.order"), QStringLiteral("size"));
    CleanerStore::Parts storeParts;
    storeParts.makeCleaners = [] { return CleanerStore::CleanerList{}; };
    storeParts.homeDirectory = root;
    storeParts.removalLog = nullptr;
    CleanerStore store(std::move(storeParts));

    bool ok = true;
    {
        auto* picker = new ApplicationPicker(store, index, &defaults);
        picker->setFixedHeight(640);
        auto& model = picker->model();
        model.setLeftoverCaption(duruzivoza::L("ui.item_count", std::int64_t{14}));
        model.setChosenURL(root / "Downloads/Archive Tool.AppImage");
        model.setBatch({applications / "Photo Lab.AppImage", applications / "Editor.AppImage"});
        model.setSelection(UninstallerRow::application((applications / "Design Studio.AppImage").string()));
        picker->show();
        QDeadlineTimer deadline(5000);
        while ((!index.hasRead() || index.sizes().size() < listed.size()) && !deadline.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        ok = write(picker, output.filePath(QStringLiteral("picker-size-%1-%2.png").arg(look, language))) && ok;
    }
    {
        auto* pane = new QWidget;
        pane->setFixedSize(620, 360);
        // Owned by the pane.
        auto* target = new UninstallDropTarget(*pane, [](const std::filesystem::path&) {});
        pane->show();
        target->drop({QUrl::fromLocalFile(QString::fromStdString((root / "Notes.txt").string()))});
        ok = write(pane, output.filePath(QStringLiteral("picker-drop-refused-%1-%2.png").arg(look, language))) && ok;
    }
    return ok;
}

} // namespace pickerScreens

// The uninstaller's details over a fixed uninstaller module and a quitter
// that answers at once: one application running, its failed quit, one with
// nothing removable, the leftovers, and a batch of seven with one failure.
#include "Interface/Applications/ApplicationDetail.h"
#include "Interface/Applications/LeftoversDetail.h"
#include "Interface/Applications/UninstallBatchDetail.h"
#include "Interface/Frame/FileReveal.h"
#include "Modules/Uninstaller/UninstallerCatalogue.h"

namespace uninstallDetailScreens {

using duruzivoza::CleanupItem;
using duruzivoza::RiskTier;

// The uninstaller of the screens: the same rows every time it is read.
class FixedUninstaller final : public duruzivoza::Cleaner {
public:
    explicit FixedUninstaller(std::vector<CleanupItem> items) : items_(std::move(items)) {}
    std::string id() const override { return "uninstaller"; }
    std::string title() const override { return duruzivoza::L("uninstall.module.title"); }
    duruzivoza::ResourceDimension dimension() const override { return duruzivoza::ResourceDimension::disk; }
    duruzivoza::Availability probe(std::stop_token) const override { return duruzivoza::Availability::available(); }
    duruzivoza::ScanResult scan(std::stop_token, const duruzivoza::ScanProgressHandler&) const override {
        return duruzivoza::ScanResult(items_, {});
    }

private:
    std::vector<CleanupItem> items_;
};

class NoReveal final : public FileReveal {
public:
    void reveal(const std::filesystem::path&) override {}
};

CleanupItem row(std::string id, std::string title, std::string_view group, const std::string& owner, std::int64_t bytes,
                RiskTier risk = RiskTier::on) {
    CleanupItem made;
    made.id = std::move(id);
    made.title = std::move(title);
    made.groupID = std::string(group);
    made.path = "/home/user/.local/share/" + made.id;
    made.risk = risk;
    made.reclaimableBytes = bytes;
    made.logicalBytes = bytes;
    made.method = duruzivoza::RemovalMethod::trash();
    if (!owner.empty()) {
        made.owner = owner;
    }
    return made;
}

std::vector<CleanupItem> application(const std::string& name, bool running, std::int64_t bytes) {
    const std::string bundle = "/home/user/Applications/" + name + ".AppImage";
    auto own = row(name + ".bundle", name, duruzivoza::UninstallGroup::application, bundle, bytes);
    own.path = bundle;
    own.preconditions.push_back(
        {name + " is not running", !running, duruzivoza::PreconditionCheck::nothingRunningUnder(bundle)});
    auto data = row(name + ".data", "~/.local/share/" + name, duruzivoza::UninstallGroup::system, bundle, bytes / 3);
    auto note = row(name + ".note", "Keyring passwords of " + name + " stay", duruzivoza::UninstallGroup::shared, bundle,
                    0, RiskTier::info);
    note.method = duruzivoza::RemovalMethod::notRemovable("note");
    note.warning = "Remove them in the keyring manager if you no longer need them.";
    return {own, data, note};
}

bool settle(const std::function<bool()>& condition) {
    QDeadlineTimer deadline(5000);
    while (!condition() && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return condition();
}

bool writeUninstallDetailScreens(const QDir& output, const QString& look, const QString& language) {
    QTemporaryDir folder;
    if (!folder.isValid()) {
        return false;
    }
    UserDefaults defaults(std::filesystem::path(folder.path().toStdString()) / "settings");
    WindowState windowState(defaults);
    std::vector<CleanupItem> items;
    const char* names[] = {"Design Studio", "Notes", "Mail Client", "Chat", "Editor", "Player", "Browser"};
    for (int index = 0; index < 7; ++index) {
        const auto more = application(names[index], index == 0 || index == 3, 480'000'000LL / (index + 1));
        items.insert(items.end(), more.begin(), more.end());
    }
    for (const char* left : {"org.example.OldTool", "com.example.Removed"}) {
        items.push_back(
            row(left, std::string("~/.config/") + left, duruzivoza::UninstallGroup::leftovers, {}, 42'000'000));
    }
    CleanerStore::Parts parts;
    const auto cleaner = std::make_shared<FixedUninstaller>(items);
    parts.makeCleaners = [cleaner] { return CleanerStore::CleanerList{cleaner}; };
    parts.homeDirectory = "/home/user";
    parts.quitApplication = [](const std::filesystem::path& bundle, bool, std::stop_token) {
        return ApplicationQuitter::Outcome::stillRunning(ApplicationQuitter::displayName(bundle));
    };
    CleanerStore store(std::move(parts));
    bool scanned = false;
    store.refresh([&] { scanned = true; });
    if (!settle([&] { return scanned; })) {
        return false;
    }
    const auto module = [&store]() -> std::optional<CleanerStore::Module> {
        for (const auto& found : store.modules()) {
            if (found.id == "uninstaller") {
                return found;
            }
        }
        return std::nullopt;
    };
    // The module as it stands while the store's uninstall target is `bundle` alone.
    const auto only = [&module](std::string bundle) {
        return [&module, bundle]() -> std::optional<CleanerStore::Module> {
            auto found = module();
            if (found) {
                std::erase_if(found->items,
                              [&](const CleanupItem& item) { return item.owner && item.owner->string() != bundle; });
            }
            return found;
        };
    };
    const auto reveal = std::make_shared<NoReveal>();
    const auto file = [&](const char* name) {
        return output.filePath(QStringLiteral("uninstall-%1-%2-%3.png").arg(QLatin1String(name), look, language));
    };
    bool ok = true;
    {
        const std::string bundle = "/home/user/Applications/Design Studio.AppImage";
        auto* running = new ApplicationDetail(store, windowState, bundle, only(bundle), {}, reveal);
        running->setMinimumSize(640, 620);
        ok = write(running, file("detail-running")) && ok;
    }
    {
        const std::string bundle = "/home/user/Applications/Chat.AppImage";
        auto* failed = new ApplicationDetail(store, windowState, bundle, only(bundle), {}, reveal);
        failed->setMinimumSize(640, 620);
        failed->quitButton()->click();
        settle([&] { return failed->quitState().kind == ApplicationDetail::QuitState::Kind::failed; });
        ok = write(failed, file("detail-failed")) && ok;
    }
    {
        // An application the uninstaller found nothing of: only the leftovers remain.
        const auto leftoversOnly = [&store, &module]() -> std::optional<CleanerStore::Module> {
            auto found = module();
            if (found) {
                std::erase_if(found->items, [](const CleanupItem& item) {
                    return item.groupID != std::string(duruzivoza::UninstallGroup::leftovers);
                });
            }
            return found;
        };
        auto* gone = new ApplicationDetail(
            store, windowState, "/home/user/Applications/Old Tool.AppImage", leftoversOnly, [] {}, reveal);
        gone->setMinimumSize(640, 420);
        ok = write(gone, file("detail-nothing")) && ok;
    }
    {
        auto* leftovers = new LeftoversDetail(store, {}, [] {});
        leftovers->setMinimumSize(640, 520);
        ok = write(leftovers, file("leftovers")) && ok;
    }
    {
        std::vector<std::filesystem::path> urls;
        for (const char* name : names) {
            urls.push_back(std::string("/home/user/Applications/") + name + ".AppImage");
        }
        auto* batch = new UninstallBatchDetail(store, urls, module, [] {});
        batch->setMinimumSize(680, 900);
        batch->sections()[1]->toggle();
        batch->quitAll(false);
        settle([&] { return !batch->isQuitting(); });
        ok = write(batch, file("batch")) && ok;
    }
    return ok;
}

} // namespace uninstallDetailScreens

// Onboarding: every page over the live readers (a settings folder of its
// own, the home named /home/user), then over fake readers the Full Disk
// Access guide with its drag card and a refused Finder step; and the
// overview laid out right to left.
#include "Access/SystemSettingsPane.h"
#include "Interface/Onboarding/OnboardingView.h"
#include "Store/Shell/LoginItem.h"
#include "Store/WatchNotifier.h"

namespace onboardingScreens {

class QuietLoginItem final : public LoginItemRegistering {
public:
    std::optional<std::string> registerItem() override { return std::nullopt; }
    std::optional<std::string> unregisterItem() override { return std::nullopt; }
    LoginItemStatus status() override { return LoginItemStatus::notRegistered; }
};

bool writeOnboardingScreens(const QDir& output, const QString& look, const QString& language) {
    QTemporaryDir folder;
    if (!folder.isValid()) {
        return false;
    }
    const std::filesystem::path root = folder.path().toStdString();
    const BrandImages images(std::filesystem::path(DERUZEV_APP_BUNDLE_SOURCE));
    AppUpdater updater;
    OnboardingStep::Parts parts;
    parts.loginItem = [] { return std::make_unique<LoginItemController>(std::make_unique<QuietLoginItem>()); };
    parts.notifier = [] { return std::make_unique<WatchNotifier>(); };
    const auto shoot = [&](OnboardingFlow& flow, const OnboardingPage& page, const OnboardingStep::Parts& stepParts,
                           const QString& name, Qt::LayoutDirection direction) {
        flow.setPage(page);
        auto* view = new OnboardingView(flow, updater, images, stepParts);
        view->setLayoutDirection(direction);
        view->setFixedSize(820, 720);
        view->show();
        QCoreApplication::processEvents();
        return write(view, output.filePath(QStringLiteral("onboarding-%1-%2-%3.png").arg(name, look, language)));
    };
    bool ok = true;
    {
        UserDefaults defaults(root / "live");
        Preferences preferences(defaults);
        auto readers = OnboardingReaders::live();
        readers.personalFolders = [] { return duruzivoza::PersonalFolderAccess("/home/user"); };
        OnboardingFlow flow(preferences, defaults, readers);
        bool read = false;
        flow.refresh([&] { read = true; });
        securityMaintenanceScreens::waitUntil([&] { return read; });
        const std::pair<OnboardingPage, QString> pages[] = {
            {OnboardingPage::welcome(), QStringLiteral("welcome")},
            {OnboardingPage::overview(), QStringLiteral("overview")},
            {OnboardingPage::step(OnboardingPermission::fullDiskAccess), QStringLiteral("fda")},
            {OnboardingPage::step(OnboardingPermission::personalFolders), QStringLiteral("folders")},
            {OnboardingPage::step(OnboardingPermission::finder), QStringLiteral("finder")},
            {OnboardingPage::step(OnboardingPermission::notifications), QStringLiteral("watch")},
            {OnboardingPage::done(), QStringLiteral("done")},
        };
        for (const auto& [page, name] : pages) {
            ok = shoot(flow, page, parts, QStringLiteral("live-") + name, Qt::LeftToRight) && ok;
        }
        ok = shoot(flow, OnboardingPage::overview(), parts, QStringLiteral("live-overview-rtl"), Qt::RightToLeft) && ok;
    }
    {
        UserDefaults defaults(root / "fake");
        Preferences preferences(defaults);
        OnboardingReaders readers;
        readers.fullDiskAccess = [] { return duruzivoza::FullDiskAccessStatus::notGranted; };
        readers.finder = [] { return duruzivoza::PermissionStatus::denied; };
        readers.askFinder = readers.finder;
        readers.notifications = [] { return NotificationAuthorization::notDetermined; };
        readers.personalFolders = [] { return duruzivoza::PersonalFolderAccess("/home/user"); };
        readers.openFullDiskAccessSettings = [] { return false; };
        OnboardingFlow flow(preferences, defaults, readers);
        bool read = false;
        flow.refresh([&] { read = true; });
        securityMaintenanceScreens::waitUntil([&] { return read; });
        flow.openFullDiskAccessSettings();
        auto fakeParts = parts;
        fakeParts.settingsPanes = {duruzivoza::SystemSettingsPane::fullDiskAccess,
                                   duruzivoza::SystemSettingsPane::automation,
                                   duruzivoza::SystemSettingsPane::notifications};
        fakeParts.openPane = [](duruzivoza::SystemSettingsPane) {};
        ok = shoot(flow, OnboardingPage::step(OnboardingPermission::fullDiskAccess), fakeParts,
                   QStringLiteral("fake-guide"), Qt::LeftToRight) &&
             ok;
        ok = shoot(flow, OnboardingPage::step(OnboardingPermission::finder), fakeParts,
                   QStringLiteral("fake-finder-refused"), Qt::LeftToRight) &&
             ok;
        ok = shoot(flow, OnboardingPage::overview(), fakeParts, QStringLiteral("fake-overview"), Qt::LeftToRight) && ok;
    }
    return ok;
}

} // namespace onboardingScreens

// The access page over a fake machine: the permission list with a Full Disk
// Access that could be granted, then four cards (one with reasons that
// differ, the privacy card with its remedy); the same mirrored; and the page
// after a scan that could read everything.
namespace accessScreens {

struct NoReveal final : FileReveal {
    void reveal(const std::filesystem::path&) override {}
};

bool writeAccessScreens(const QDir& output, const QString& look, const QString& language) {
    QTemporaryDir folder;
    if (!folder.isValid()) {
        return false;
    }
    using duruzivoza::AccessObstacle;
    using Kind = AccessObstacle::Kind;
    const std::filesystem::path home = "/home/ada";
    UserDefaults defaults(folder.path().toStdString());
    Preferences preferences(defaults);
    WindowState windowState(defaults);
    CleanerStore::Parts storeParts;
    storeParts.makeCleaners = [] { return CleanerStore::CleanerList{}; };
    storeParts.homeDirectory = home;
    CleanerStore store(std::move(storeParts));
    store.setHasScannedForTesting(true);

    const auto page = [&](duruzivoza::AccessReport report, Qt::LayoutDirection direction) {
        store.setAccessReportForTesting(std::move(report));
        PermissionListModel::Parts listParts;
        listParts.home = home;
        listParts.fileSystem.inspect = [](const std::filesystem::path&) { return duruzivoza::AccessInspection{}; };
        listParts.fileSystem.read = [](const std::filesystem::path&, bool) -> std::optional<std::int32_t> {
            return std::nullopt;
        };
        listParts.readers.fullDiskAccess = [] { return duruzivoza::FullDiskAccessStatus::notGranted; };
        listParts.background = [](std::function<void()>) {};
        auto target = PermissionRescanTarget::of(store);
        auto* model = new PermissionListModel(preferences, *target, std::move(listParts));
        auto* list = new PermissionList(std::move(target), model);
        auto* view = new AccessSectionView(store, windowState, list,
                                           AccessSectionView::Parts{home, std::make_shared<NoReveal>(), [] {}, {}});
        view->setLayoutDirection(direction);
        view->setMinimumSize(760, 1180);
        // Wrapped texts take their height from their width: let the layout settle first.
        view->adjustSize();
        view->show();
        for (int pass = 0; pass < 3; ++pass) {
            QCoreApplication::processEvents();
        }
        return view;
    };

    duruzivoza::AccessReport full;
    full.fullDiskAccess = duruzivoza::FullDiskAccessStatus::notGranted;
    full.codeSignature = duruzivoza::CodeSignatureStatus::unsigned_;
    full.unreadableFileCount = 1284;
    full.isTruncated = true;
    full.obstacles = {
        {home / ".local/share/evolution/mail", home / ".local/share/evolution", Kind::privacyControl, EPERM},
        {home / ".config/Signal/sql/db.sqlite", std::nullopt, Kind::privacyControl, EPERM},
        {home /
             ".local/share/containers/storage/overlay/0f3c5e8b2d7a9c1e4f6a8b0d2c4e6f8a0b2d4c6e8f0a2b4d6c8e0f2a4b6d8c0e/"
             "diff/usr/lib/x86_64-linux-gnu/somewhat-long-library-name.so",
         home / ".local/share/containers", Kind::ownership, EACCES},
        {"/var/lib/private", std::nullopt, Kind::ownership, std::nullopt},
        {"/usr/lib/modules", std::nullopt, Kind::systemProtected, EPERM},
        {home / ".cache/gone", home / ".cache", Kind::unknown, ENOENT},
    };
    bool ok = true;
    ok = write(page(full, Qt::LeftToRight),
               output.filePath(QStringLiteral("access-cards-%1-%2.png").arg(look, language))) &&
         ok;
    ok = write(page(full, Qt::RightToLeft),
               output.filePath(QStringLiteral("access-cards-rtl-%1-%2.png").arg(look, language))) &&
         ok;
    ok = write(page(duruzivoza::AccessReport{}, Qt::LeftToRight),
               output.filePath(QStringLiteral("access-empty-%1-%2.png").arg(look, language))) &&
         ok;
    return ok;
}

} // namespace accessScreens

// The flow bands on a frozen clock: eight applications (an AI tool among
// them, the last two gathered) and nine companies; then one application
// selected, the detail panel open, and right to left.
namespace networkFlowScreens {

// A clock that never moves: movements stay where they start, no timer runs.
class FrozenTimers final : public Timers {
public:
    Clock::time_point now() const override { return Clock::time_point(std::chrono::hours(1000)); }
    Handle after(std::chrono::milliseconds, std::function<void()>) override { return ++last_; }
    void cancel(Handle) override {}

private:
    Handle last_ = 0;
};

std::vector<NetworkModel::Application> flowApplications() {
    const std::vector<std::pair<const char*, std::vector<std::pair<const char*, std::int64_t>>>> table{
        {"Web Browser", {{"Northwind Cloud", 48'000'000}, {"Contoso Media", 21'000'000}, {"Fabrikam CDN", 9'000'000}}},
        {"code-agent", {{"Model Works", 26'000'000}, {"Northwind Cloud", 3'000'000}}},
        {"git", {{"Source Hub", 12'000'000}}},
        {"Mail", {{"Tailspin Mail", 6'000'000}, {"Northwind Cloud", 800'000}}},
        {"ssh", {{"Adatum Hosting", 2'400'000}}},
        {"Music Player", {{"Contoso Media", 1'900'000}, {"Litware Ads", 120'000}}},
        {"updater", {{"Wingtip Mirrors", 900'000}}},
        {"chat", {{"Relecloud", 400'000}, {"Fabrikam CDN", 60'000}}},
    };
    std::vector<NetworkModel::Application> applications;
    double rate = 2'000'000;
    for (const auto& [name, destinations] : table) {
        NetworkModel::Application application;
        application.id = std::string("name:") + name;
        application.name = name;
        if (std::string(name) == "code-agent") {
            application.aiTool = "code-agent";
        }
        for (const auto& [company, bytes] : destinations) {
            NetworkModel::Destination destination;
            destination.id = company;
            destination.bytesIn = bytes * 3 / 4;
            destination.bytesOut = bytes / 4;
            destination.rateIn = rate;
            destination.rateOut = rate / 10;
            application.bytesIn += destination.bytesIn;
            application.bytesOut += destination.bytesOut;
            application.destinations.push_back(destination);
            rate /= 4;
        }
        applications.push_back(std::move(application));
    }
    return applications;
}

bool writeNetworkFlowScreens(const QDir& output, const QString& look, const QString& language) {
    static FrozenTimers timers;
    const auto applications = flowApplications();
    const NetworkFlowLayout layout(applications);
    const NetworkFlowFrame frame(layout);
    constexpr int width = 860;
    std::set<std::string> lit;
    for (const auto& band : frame.bands) {
        if (band.key.rfind("name:Web Browser|", 0) == 0) {
            lit.insert(band.key);
        }
    }
    // A first width of 0, then the real one: shaped at once (the clock is
    // frozen, so nothing may need to grow, fade or squeeze).
    const auto bands = [&](std::optional<std::set<std::string>> litKeys, double chartWidth,
                           Qt::LayoutDirection direction) {
        auto* view = new NetworkFlowBandsView(timers);
        view->setLayoutDirection(direction);
        view->setFixedSize(width, static_cast<int>(std::ceil(layout.height)));
        view->apply(NetworkFlowBands{frame, layout.arrangement(), litKeys, 0, 0});
        view->apply(NetworkFlowBands{frame, layout.arrangement(), litKeys, static_cast<double>(width), chartWidth});
        return view;
    };
    const double withPanel = width - 296 - 12;
    auto* page = sheet(width + 48, {caption("NetworkFlowBands"), bands(std::nullopt, width, Qt::LeftToRight),
                                    caption("NetworkFlowBands / selected application, panel open"),
                                    bands(lit, withPanel, Qt::LeftToRight), caption("NetworkFlowBands / right to left"),
                                    bands(lit, width, Qt::RightToLeft)});
    bool ok = write(page, output.filePath(QStringLiteral("network-bands-%1-%2.png").arg(look, language)));
    // The diagram: an application selected with the panel open (a frozen
    // clock: the panel is shown as it is on arrival), then right to left with
    // a company selected, and the overview card's form.
    const auto diagram = [&](NetworkFlowDiagram::Mode mode, Qt::LayoutDirection direction,
                             std::optional<NetworkSelection> selection) {
        auto* view = new NetworkFlowDiagram(mode, timers);
        view->setLayoutDirection(direction);
        view->setApplications(applications);
        view->setSelection(std::move(selection));
        view->setFixedWidth(1000);
        return view;
    };
    auto* diagrams = sheet(1000 + 48, {caption("NetworkFlowDiagram / application selected"),
                                       diagram(NetworkFlowDiagram::Mode::interactive, Qt::LeftToRight,
                                               NetworkSelection::ofApplication("name:code-agent")),
                                       caption("NetworkFlowDiagram / right to left, company selected"),
                                       diagram(NetworkFlowDiagram::Mode::interactive, Qt::RightToLeft,
                                               NetworkSelection::ofCompany("Northwind Cloud")),
                                       caption("NetworkFlowDiagram / overview"),
                                       diagram(NetworkFlowDiagram::Mode::overview, Qt::LeftToRight, std::nullopt)});
    ok = write(diagrams, output.filePath(QStringLiteral("network-diagram-%1-%2.png").arg(look, language))) && ok;
    return ok;
}

} // namespace networkFlowScreens
#include "Interface/Frame/PageColumn.h"
#include "Interface/Network/NetworkDetailList.h"
#include "Interface/Network/NetworkFlowDiagram.h"
#include "Interface/Network/NetworkSelectionDetail.h"
#include "Interface/Network/NetworkTabView.h"

#include <map>

// The network screen: the selection panel for an application (one accordion
// open), a flow and the gathered companies, over fixed traffic.
namespace networkScreens {

NetworkModel::Destination networkDestination(std::string id, std::int64_t in, std::int64_t out, int connections,
                                             std::vector<std::pair<std::string, std::uint16_t>> endpoints) {
    NetworkModel::Destination made;
    made.id = std::move(id);
    made.bytesIn = in;
    made.bytesOut = out;
    made.rateIn = static_cast<double>(in) / 600;
    made.rateOut = static_cast<double>(out) / 600;
    made.connections = connections;
    for (auto& [address, port] : endpoints) {
        NetworkModel::Endpoint endpoint;
        endpoint.address = address;
        endpoint.port = port;
        endpoint.bytesIn = in / static_cast<std::int64_t>(endpoints.size());
        endpoint.bytesOut = out / static_cast<std::int64_t>(endpoints.size());
        endpoint.connections = port == 443 ? 1 : 2;
        made.endpoints.push_back(std::move(endpoint));
    }
    return made;
}

std::vector<NetworkModel::Application> networkApplications() {
    std::vector<NetworkModel::Application> applications;
    const auto add = [&](std::string name, std::optional<std::string> aiTool, bool isSystem,
                         std::vector<NetworkModel::Destination> destinations) {
        NetworkModel::Application application;
        application.id = isSystem ? "system" : "name:" + name;
        application.name = std::move(name);
        application.aiTool = std::move(aiTool);
        application.isSystem = isSystem;
        for (const auto& destination : destinations) {
            application.bytesIn += destination.bytesIn;
            application.bytesOut += destination.bytesOut;
            application.rateIn += destination.rateIn;
            application.rateOut += destination.rateOut;
        }
        application.destinations = std::move(destinations);
        applications.push_back(std::move(application));
    };
    add("firefox", std::nullopt, false,
        {networkDestination("Cloudflare", 480'000'000, 12'000'000, 14,
                            {{"104.16.132.229", 443}, {"2606:4700:4700::1111", 443}}),
         networkDestination("Google", 220'000'000, 9'000'000, 6, {{"142.250.185.78", 443}}),
         networkDestination("Fastly", 64'000'000, 1'000'000, 3, {{"151.101.1.140", 443}})});
    add("claude", std::string("claude"), false,
        {networkDestination("Anthropic", 38'000'000, 21'000'000, 2, {{"160.79.104.10", 443}}),
         networkDestination("Google", 2'000'000, 400'000, 1, {{"142.250.185.78", 443}})});
    add("ssh", std::nullopt, false,
        {networkDestination("Hetzner", 9'000'000, 3'000'000, 1, {{"2a01:4f8:c17:1234:5678:9abc:def0:1234", 22}})});
    add("System", std::nullopt, true,
        {networkDestination("Local network", 4'000'000, 2'000'000, 9, {{"192.168.1.1", 53}, {"192.168.1.20", 5353}})});
    add("node", std::string("Code Agent"), false,
        {networkDestination("Amazon", 3'000'000, 900'000, 4, {{"52.94.236.248", 443}, {"52.94.236.249", 8443}}),
         networkDestination("GitHub", 1'200'000, 500'000, 2, {{"140.82.112.4", 443}})});
    add("git", std::nullopt, false, {networkDestination("GitHub", 800'000, 90'000, 1, {{"140.82.112.3", 443}})});
    add("curl", std::nullopt, false, {networkDestination("Akamai", 300'000, 20'000, 1, {{"23.45.67.89", 443}})});
    add("dig", std::nullopt, false, {networkDestination("Quad9", 10'000, 5'000, 3, {{"9.9.9.9", 53}})});
    add("wget", std::nullopt, false, {networkDestination("DigitalOcean", 9'000, 1'000, 1, {{"167.99.1.2", 80}})});
    return applications;
}

// A source the screens feed by hand.
class ScreenTrafficSource : public TrafficSource {
public:
    ScreenTrafficSource(SampleHandler sampled, FailureHandler failed)
        : onSample(std::move(sampled)), onFailure(std::move(failed)) {}
    void start() override {}
    void stop() override {}
    SampleHandler onSample;
    FailureHandler onFailure;
};

duruzivoza::TrafficFlow screenFlow(std::string address, std::uint16_t port, std::int64_t in, std::int64_t out) {
    duruzivoza::TrafficFlow made;
    made.localPort = 50000;
    made.remoteAddress = std::move(address);
    made.remotePort = port;
    made.bytesIn = in;
    made.bytesOut = out;
    return made;
}

// Forty samples of a few programs over the shipped owner table, at a frozen
// clock of one sample per second: the waiting tab, the full tab filtered by
// a company, and the tab after the reader failed. Right to left, the names
// carry "rtl-".
bool writeNetworkTabs(const QDir& output, const QString& look, const QString& language, Qt::LayoutDirection direction) {
    const QString prefix = direction == Qt::RightToLeft ? QStringLiteral("rtl-") : QString();
    QTemporaryDir folder;
    if (!folder.isValid()) {
        return false;
    }
    CleanerStore::Parts storeParts;
    storeParts.makeCleaners = [] { return CleanerStore::CleanerList{}; };
    storeParts.homeDirectory = "/home/user";
    CleanerStore store(std::move(storeParts));
    UserDefaults defaults(std::filesystem::path(folder.path().toStdString()) / "settings");
    WindowState windowState(defaults);
    std::shared_ptr<ScreenTrafficSource> source;
    const std::map<std::int32_t, std::string> paths{{11, "/usr/lib/firefox/firefox"},
                                                    {12, "/usr/bin/ssh"},
                                                    {13, "/usr/sbin/NetworkManager"},
                                                    {14, "/usr/bin/git"},
                                                    {15, "/usr/bin/curl"}};
    NetworkModel model(
        [&source](TrafficSource::SampleHandler onSample, TrafficSource::FailureHandler onFailure) {
            source = std::make_shared<ScreenTrafficSource>(std::move(onSample), std::move(onFailure));
            return source;
        },
        [&paths](std::int32_t pid) {
            const auto found = paths.find(pid);
            return found == paths.end() ? std::string() : found->second;
        },
        {}, [](std::function<void()> job) { job(); });
    const auto& waitFor = diskMapScreens::waitFor;
    bool ok = true;
    auto* tab = new NetworkTabView(store, windowState, model);
    tab->setLayoutDirection(direction);
    tab->resize(1000, 1100);
    tab->show();
    waitFor([&] { return source != nullptr; });
    const auto shot = [&](const QString& name) {
        // Layout requests travel up one parent per turn of the loop.
        for (int turn = 0; turn < 8; ++turn) {
            QCoreApplication::processEvents();
        }
        const bool written = tab->grab().save(
            output.filePath(QStringLiteral("network-tab-%1-%2-%3.png").arg(prefix + name, look, language)));
        ok = written && ok;
    };
    shot(QStringLiteral("waiting"));
    if (!source) {
        delete tab;
        return false;
    }
    for (int second = 0; second < 40; ++second) {
        const std::int64_t t = second;
        const std::int64_t wave = (second % 7) * 40'000;
        std::vector<duruzivoza::ProcessTraffic> sample{
            {11,
             "firefox",
             0,
             0,
             {screenFlow("142.250.185.78", 443, 900'000 * t + wave, 40'000 * t),
              screenFlow("104.16.132.229", 443, 500'000 * t, 20'000 * t),
              screenFlow("151.101.1.140", 443, 120'000 * t, 4'000 * t),
              screenFlow("140.82.112.4", 443, 60'000 * t, 9'000 * t)}},
            {12, "ssh", 0, 0, {screenFlow("203.0.113.40", 22, 30'000 * t, 12'000 * t + wave / 4)}},
            {13, "NetworkManager", 0, 0, {screenFlow("192.168.1.1", 53, 2'000 * t, 1'000 * t)}},
            {14, "git", 0, 0, {screenFlow("140.82.112.3", 443, 80'000 * t, 6'000 * t)}},
            {15, "curl", 0, 0, {}}};
        for (auto& process : sample) {
            for (const auto& each : process.flows) {
                process.bytesIn += each.bytesIn;
                process.bytesOut += each.bytesOut;
            }
        }
        source->onSample(sample, std::chrono::system_clock::time_point(std::chrono::seconds(1'700'000'000 + second)));
    }
    waitFor([&] { return model.inHistory().size() == NetworkModel::historyLength; });
    const auto& applications = model.applications();
    if (!applications.empty() && !applications.front().destinations.empty()) {
        tab->setSelection(NetworkSelection::ofCompany(applications.front().destinations.back().id));
        // The panel slides in before the picture is taken.
        waitFor([&] { return tab->diagram()->sideLayout()->stage() == SideDetailLayout::Stage::open; });
    }
    shot(QStringLiteral("filtered"));
    source->onFailure("Permission denied");
    waitFor([&] { return model.failure().has_value(); });
    shot(QStringLiteral("failure"));
    delete tab;
    return ok;
}

bool writeNetworkScreens(const QDir& output, const QString& look, const QString& language,
                         Qt::LayoutDirection direction) {
    const QString prefix = direction == Qt::RightToLeft ? QStringLiteral("rtl-") : QString();
    const auto applications = networkApplications();
    const NetworkFlowLayout layout(applications);
    bool ok = true;
    const auto panel = [&](const NetworkSelection& selection, const QString& name, bool openFirst) {
        auto* detail = new NetworkSelectionDetail(selection, applications, layout, [](const NetworkSelection&) {});
        detail->setFixedSize(296, 420);
        if (openFirst) {
            detail->list()->press(detail->list()->rows().index(0, 0));
        }
        auto* page = new PageColumn;
        page->setLayoutDirection(direction);
        auto* column = new QVBoxLayout(page);
        column->setContentsMargins(16, 16, 16, 16);
        column->addWidget(detail);
        ok = write(page,
                   output.filePath(QStringLiteral("network-panel-%1-%2-%3.png").arg(prefix + name, look, language))) &&
             ok;
    };
    panel(NetworkSelection::ofApplication("name:firefox"), QStringLiteral("application"), true);
    panel(NetworkSelection::ofFlow("name:claude", "Anthropic"), QStringLiteral("flow"), false);
    panel(NetworkSelection::otherCompanies(), QStringLiteral("other-companies"), false);
    return writeNetworkTabs(output, look, language, direction) && ok;
}

} // namespace networkScreens

// The overview tab's column at the smallest window's detail width: never
// scanned, scanning, and done with a saved routine and two volumes (also
// right to left).
namespace overviewScreens {

duruzivoza::CleanupItem sample(std::string id, std::string group, std::int64_t bytes) {
    duruzivoza::CleanupItem made;
    made.id = id;
    made.title = id;
    made.path = "/home/user/.cache/" + id;
    made.risk = duruzivoza::RiskTier::on;
    made.reclaimableBytes = bytes;
    made.logicalBytes = bytes;
    made.method = duruzivoza::RemovalMethod::trash();
    made.groupID = std::move(group);
    return made;
}

CleanerStore::Module module(ScanModule kind, std::vector<duruzivoza::CleanupItem> items, ModuleState state) {
    CleanerStore::Module row;
    row.id = ScanModules::id(kind);
    row.title = ScanModules::title(kind);
    row.symbolName = std::string(ScanModules::symbolName(kind));
    row.state = std::move(state);
    row.items = std::move(items);
    return row;
}

bool writeOverviewScreens(const QDir& output, const QString& look, const QString& language) {
    QTemporaryDir folder;
    if (!folder.isValid()) {
        return false;
    }
    const std::filesystem::path root = folder.path().toStdString();
    UserDefaults defaults(root / "settings");
    Preferences preferences(defaults);
    WindowState windowState(defaults);
    const auto makeStore = [](std::vector<duruzivoza::VolumeReading> volumes) {
        CleanerStore::Parts parts;
        parts.makeCleaners = [] { return CleanerStore::CleanerList{}; };
        parts.homeDirectory = "/home/user";
        parts.removalLog = nullptr;
        parts.fullDiskAccess = [] { return duruzivoza::FullDiskAccessStatus::undetermined; };
        parts.codeSignature = [] { return duruzivoza::CodeSignatureStatus::undetermined; };
        parts.listedVolumes = [] { return std::vector<std::filesystem::path>{"/"}; };
        parts.volumeReadings = [volumes] { return volumes; };
        parts.homeCapacity = [](const std::filesystem::path&) {
            return HomeVolumeCapacity{182'400'000'000, 494'380'000'000, std::filesystem::path("/")};
        };
        auto store = std::make_unique<CleanerStore>(std::move(parts));
        store->open(false);
        QDeadlineTimer deadline(5000);
        while ((!store->totalBytes() || store->volumes().size() != volumes.size()) && !deadline.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        return store;
    };
    const auto results = [] {
        return std::vector<CleanerStore::Module>{
            module(ScanModule::cache,
                   {sample("apt", "cache.group.package-managers", 18'400'000'000),
                    sample("thumbnails", "cache.group.system-caches", 6'200'000'000),
                    sample("temporary", "cache.group.temporary", 840'000'000)},
                   ModuleState::ready()),
            module(ScanModule::projectArtifacts, {sample("nodes", "project.group.stale", 9'100'000'000)},
                   ModuleState::ready()),
            module(ScanModule::userJunk, {sample("trash", "junk.group.trash", 2'300'000'000)}, ModuleState::ready()),
            module(ScanModule::docker, {}, ModuleState::ready()),
        };
    };
    const auto shoot = [&](CleanerStore& store, const QString& name, Qt::LayoutDirection direction) {
        OverviewTabView::Parts parts;
        parts.store = &store;
        parts.windowState = &windowState;
        parts.preferences = &preferences;
        parts.onOpenAccess = [] {};
        auto* screen = new OverviewTabView(std::move(parts));
        screen->setLayoutDirection(direction);
        screen->setFixedSize(900 - 285, 1180);
        return write(screen, output.filePath(QStringLiteral("overview-%1-%2-%3.png").arg(name, look, language)));
    };

    bool ok = true;
    {
        auto store = makeStore({});
        ok = shoot(*store, QStringLiteral("never-scanned"), Qt::LeftToRight) && ok;
    }
    {
        auto store = makeStore({});
        auto rows = results();
        rows[1].state = ModuleState::scanning();
        rows[3].state = ModuleState::scanning();
        store->setModulesForTesting(rows);
        store->setBookkeepingForTesting({}, {rows[1].id}, {});
        store->setIsScanningForTesting(true);
        ok = shoot(*store, QStringLiteral("scanning"), Qt::LeftToRight) && ok;
    }
    {
        duruzivoza::VolumeReading boot;
        boot.url = "/";
        boot.name = "System";
        boot.totalBytes = 494'380'000'000;
        boot.availableBytes = 182'400'000'000;
        boot.isBoot = true;
        duruzivoza::VolumeReading external;
        external.url = "/media/user/Data";
        external.name = "Data";
        external.totalBytes = 2'000'000'000'000;
        external.availableBytes = 1'240'000'000'000;
        external.isInternal = false;
        auto store = makeStore({boot, external});
        store->setModulesForTesting(results());
        store->setHasScannedForTesting(true);
        store->setSelectedItemIDsForTesting({"apt", "temporary", "trash"});
        preferences.setRoutineGroupIDs({"cache.group.package-managers", "junk.group.trash"});
        ok = shoot(*store, QStringLiteral("done"), Qt::LeftToRight) && ok;
        ok = shoot(*store, QStringLiteral("done-rtl"), Qt::RightToLeft) && ok;
        preferences.setRoutineGroupIDs({});
    }
    return ok;
}

} // namespace overviewScreens

// The Applications tab over a store of its own with no modules and this
// system's applications (desktop entries): the uninstaller switched off, then
// on with nothing chosen yet.
#include "Interface/Applications/ApplicationsTabView.h"
#include "Modules/Uninstaller/XdgLocations.h"
#include "Store/Preferences.h"
#include "Store/ScanModule.h"
#include "Store/Shell/WindowState.h"

#include <tuple>

namespace applicationsTabScreens {

bool writeApplicationsTabScreens(const QDir& output, const QString& look, const QString& language) {
    QTemporaryDir folder;
    if (!folder.isValid()) {
        return false;
    }
    const std::filesystem::path root = folder.path().toStdString();
    // This system's applications: desktop entries of a generated home and
    // system root, one user-local folder among them.
    const std::filesystem::path home = root / "home";
    const duruzivoza::XdgLocations locations(home, root / "system", {});
    const auto entries = home / ".local/share/applications";
    std::filesystem::create_directories(entries);
    std::filesystem::create_directories(home / ".local/opt/Editor/bin");
    for (const auto& [file, name, exec] :
         std::vector<std::tuple<std::string, std::string, std::string>>{
             {"org.example.Editor.desktop", "Editor", (home / ".local/opt/Editor/bin/editor").string()},
             {"org.example.MailClient.desktop", "Mail Client", "mail-client"},
             {"org.example.Notes.desktop", "Notes", "notes"}}) {
        std::ofstream(entries / file) << "[Desktop Entry]\nType=Application\nName=" << name << "\nExec=" << exec
                                      << "\n";
    }
    UserDefaults defaults(root / "settings");
    Preferences preferences(defaults);
    WindowState windowState(defaults);
    InstalledApplicationIndex index(InstalledApplicationIndex::linuxDirectories(locations),
                                    InstalledApplicationIndex::Parts::linuxApplications(locations));
    CleanerStore::Parts storeParts;
    storeParts.makeCleaners = [] { return CleanerStore::CleanerList{}; };
    storeParts.homeDirectory = root;
    storeParts.removalLog = nullptr;
    storeParts.runningProcesses = [] { return std::vector<duruzivoza::RunningProcess>{}; };
    CleanerStore store(std::move(storeParts));

    const auto tab = [&] {
        ApplicationsTabView::Parts parts;
        parts.pane.store = &store;
        parts.pane.windowState = &windowState;
        parts.pane.preferences = &preferences;
        parts.pane.index = &index;
        parts.pane.defaults = &defaults;
        parts.pane.homeDirectory = root;
        parts.openSettings = [] {};
        auto* view = new ApplicationsTabView(std::move(parts));
        view->setFixedSize(1000, 640);
        return view;
    };
    bool ok = true;
    preferences.setEnabled(false, ScanModule::uninstaller);
    ok = write(tab(), output.filePath(QStringLiteral("applications-off-%1-%2.png").arg(look, language))) && ok;
    preferences.setEnabled(true, ScanModule::uninstaller);
    auto* shown = tab();
    shown->show();
    QDeadlineTimer deadline(5000);
    while (!index.hasRead() && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    ok = write(shown, output.filePath(QStringLiteral("applications-pick-%1-%2.png").arg(look, language))) && ok;
    return ok;
}

} // namespace applicationsTabScreens

// The overview tab with its live sections: after a fake scan with blocked
// and switched-off modules, unreadable places (the access line hovered) and
// a store error, the gauge row sampling a fake machine and the traffic card
// over fed samples; then the two live sections alone, waiting and with the
// traffic reader failed.
#include "Interface/Overview/OverviewFlow.h"
#include "Interface/Overview/OverviewGauges.h"
#include "Interface/Overview/ScanFootnotes.h"

namespace overviewTabScreens {

bool writeOverviewTabScreens(const QDir& output, const QString& look, const QString& language) {
    QTemporaryDir folder;
    if (!folder.isValid()) {
        return false;
    }
    const std::filesystem::path root = folder.path().toStdString();
    UserDefaults defaults(root / "settings");
    Preferences preferences(defaults);
    WindowState windowState(defaults);
    CleanerStore::Parts storeParts;
    storeParts.makeCleaners = [] { return CleanerStore::CleanerList{}; };
    storeParts.homeDirectory = "/home/user";
    CleanerStore store(std::move(storeParts));
    LiveGaugeClock clock(panelSectionScreens::sampler(), std::chrono::milliseconds(20), std::chrono::milliseconds(20));
    std::shared_ptr<networkScreens::ScreenTrafficSource> source;
    const std::map<std::int32_t, std::string> paths{
        {11, "/usr/lib/firefox/firefox"}, {12, "/usr/bin/ssh"}, {14, "/usr/bin/git"}};
    NetworkModel model(
        [&source](TrafficSource::SampleHandler onSample, TrafficSource::FailureHandler onFailure) {
            source = std::make_shared<networkScreens::ScreenTrafficSource>(std::move(onSample), std::move(onFailure));
            return source;
        },
        [&paths](std::int32_t pid) {
            const auto found = paths.find(pid);
            return found == paths.end() ? std::string() : found->second;
        },
        {}, [](std::function<void()> job) { job(); });
    const auto& waitFor = diskMapScreens::waitFor;
    const auto feed = [&] {
        for (int second = 0; second < 3; ++second) {
            const std::int64_t t = second;
            std::vector<duruzivoza::ProcessTraffic> sample{
                {11,
                 "firefox",
                 0,
                 0,
                 {networkScreens::screenFlow("142.250.185.78", 443, 900'000 * t, 40'000 * t),
                  networkScreens::screenFlow("104.16.132.229", 443, 300'000 * t, 20'000 * t)}},
                {12, "ssh", 0, 0, {networkScreens::screenFlow("203.0.113.40", 22, 30'000 * t, 12'000 * t)}},
                {14, "git", 0, 0, {networkScreens::screenFlow("140.82.112.3", 443, 80'000 * t, 6'000 * t)}}};
            for (auto& process : sample) {
                for (const auto& each : process.flows) {
                    process.bytesIn += each.bytesIn;
                    process.bytesOut += each.bytesOut;
                }
            }
            source->onSample(sample,
                             std::chrono::system_clock::time_point(std::chrono::seconds(1'700'000'000 + second)));
        }
    };
    const auto shot = [&](QWidget* page, const QString& name) {
        for (int turn = 0; turn < 8; ++turn) {
            QCoreApplication::processEvents();
        }
        const bool written =
            page->grab().save(output.filePath(QStringLiteral("overview-%1-%2-%3.png").arg(name, look, language)));
        if (!written) {
            std::fprintf(stderr, "DeruzevScreens: could not write overview %s\n", qPrintable(name));
        }
        return written;
    };
    bool ok = true;

    // The live sections alone: waiting for their first readings, then failed.
    {
        auto* page = new PageColumn;
        auto* column = new QVBoxLayout(page);
        column->setContentsMargins(28, 16, 28, 16);
        column->setSpacing(12);
        auto* gauges = new OverviewGauges(clock, windowState);
        auto* flow = new OverviewFlow(model, windowState);
        column->addWidget(gauges);
        column->addWidget(flow);
        page->resize(900 - 285, 420);
        page->show();
        waitFor([&] { return source != nullptr; });
        ok = shot(page, QStringLiteral("live-waiting")) && ok;
        if (source) {
            source->onFailure("Permission denied");
            waitFor([&] { return model.failure().has_value(); });
            ok = shot(page, QStringLiteral("live-failure")) && ok;
        }
        delete page;
    }

    // The whole tab after a scan that met obstacles.
    auto rows = std::vector<CleanerStore::Module>{
        overviewScreens::module(ScanModule::cache,
                                {overviewScreens::sample("apt", "cache.group.package-managers", 18'400'000'000),
                                 overviewScreens::sample("temporary", "cache.group.temporary", 840'000'000)},
                                ModuleState::ready()),
        overviewScreens::module(ScanModule::docker, {}, ModuleState::unavailable("Docker is not running")),
        overviewScreens::module(ScanModule::browserPrivacy, {}, ModuleState::needsPermission("Full Disk Access")),
        overviewScreens::module(ScanModule::largeAndDuplicate, {}, ModuleState::stopped()),
    };
    store.setModulesForTesting(rows);
    store.setHasScannedForTesting(true);
    duruzivoza::AccessReport report;
    report.unreadableFileCount = 214;
    report.obstacles = {
        {"/home/user/.local/share/containers", std::nullopt, duruzivoza::AccessObstacle::Kind::ownership, EACCES},
        {"/var/lib/private", std::nullopt, duruzivoza::AccessObstacle::Kind::ownership, std::nullopt}};
    store.setAccessReportForTesting(report);
    store.setLastErrorForTesting("The capacity of /home could not be read: Input/output error");
    preferences.setEnabled(false, ScanModule::aiResidue);
    for (const auto direction : {Qt::LeftToRight, Qt::RightToLeft}) {
        OverviewTabView::Parts parts;
        parts.store = &store;
        parts.windowState = &windowState;
        parts.preferences = &preferences;
        parts.onOpenAccess = [] {};
        parts.gauges = &clock;
        parts.network = &model;
        auto* view = new OverviewTabView(std::move(parts));
        view->setLayoutDirection(direction);
        view->resize(900 - 285, 1760);
        view->show();
        waitFor([&] { return source != nullptr; });
        if (source) {
            feed();
        }
        waitFor([&] {
            return model.hasSample() && clock.readings().processor.isMeasured() && !clock.history().empty() &&
                   clock.history().begin()->second.size() >= 3;
        });
        if (auto* line = view->footnotes()->accessButton()) {
            line->setHovering(true);
            waitFor([line] { return line->highlight() >= 1; });
        }
        ok = shot(view,
                  direction == Qt::LeftToRight ? QStringLiteral("tab-blocked") : QStringLiteral("tab-blocked-rtl")) &&
             ok;
        delete view;
    }
    return ok;
}

} // namespace overviewTabScreens

// The memory tab's status grid over a fake machine, with and without a
// battery; the disk ring's legend at 120 points with rows stated and not;
// the ring's reading caught mid-orbit and mid-lay-down on a clock the
// screens move by hand.
#include "Interface/Overview/RingLegend.h"
#include "Interface/Overview/RingReading.h"
#include "Interface/Overview/StatusGrid.h"

namespace statusGridScreens {

// A clock moved by hand; no timer ever runs.
class HandTimers final : public Timers {
public:
    Clock::time_point now() const override { return now_; }
    Handle after(std::chrono::milliseconds, std::function<void()>) override { return ++last_; }
    void cancel(Handle) override {}
    void advance(std::chrono::milliseconds by) { now_ += by; }

private:
    Clock::time_point now_{std::chrono::hours(1000)};
    Handle last_ = 0;
};

// The ring's track, as the disk ring draws it, under a reading.
class Track final : public QWidget {
public:
    explicit Track(RingReading* reading) : lineWidth_(12) {
        setFixedSize(120, 120);
        reading->setParent(this);
        reading->move(0, 0);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(Brand::trackFill().current(), lineWidth_));
        const double inset = lineWidth_ / 2;
        painter.drawEllipse(QRectF(inset, inset, width() - lineWidth_, height() - lineWidth_));
    }

private:
    double lineWidth_;
};

std::unique_ptr<duruzivoza::LiveReadingSampler> sampler(bool hasBattery) {
    duruzivoza::LiveReadingProbe probe;
    auto ticks = std::make_shared<duruzivoza::ProcessorTicks>(duruzivoza::ProcessorTicks{1000, 1000});
    auto step = std::make_shared<int>(0);
    probe.processorTicks = [ticks, step] {
        // A load that wanders, so the bars differ.
        const int busy = 20 + (*step * 37) % 60;
        ++*step;
        ticks->busy += static_cast<std::uint64_t>(busy);
        ticks->idle += static_cast<std::uint64_t>(100 - busy);
        return *ticks;
    };
    probe.memory = [step] {
        duruzivoza::MemorySnapshot snapshot;
        snapshot.activeBytes = 9'000'000'000 + static_cast<std::int64_t>(*step % 7) * 400'000'000;
        snapshot.freeBytes = 16'000'000'000 - snapshot.activeBytes;
        snapshot.pressure = duruzivoza::MemoryPressure::normal;
        return snapshot;
    };
    probe.installedMemoryBytes = [] { return std::int64_t{16'000'000'000}; };
    auto received = std::make_shared<std::uint64_t>(0);
    probe.networkCounters = [received, step] {
        duruzivoza::NetworkCounters counters;
        *received += static_cast<std::uint64_t>(400'000 + (*step % 5) * 900'000);
        counters.interfaces["eth0"].receivedBytes = *received;
        counters.interfaces["eth0"].sentBytes = *received / 9;
        return counters;
    };
    probe.disk = [] { return duruzivoza::DiskReading{182'400'000'000, 494'000'000'000}; };
    probe.graphics = [step] { return 0.15 + (*step % 4) * 0.1; };
    probe.battery = [hasBattery] {
        return hasBattery ? std::optional(duruzivoza::BatteryReading{0.64, false, false, 0.91, 212, 31.5})
                          : std::optional<duruzivoza::BatteryReading>();
    };
    return std::make_unique<duruzivoza::LiveReadingSampler>(std::move(probe));
}

bool writeGrid(const QDir& output, const QString& look, const QString& language, bool hasBattery) {
    CleanerStore::Parts parts;
    parts.makeCleaners = [] { return CleanerStore::CleanerList{}; };
    parts.homeDirectory = "/home/ada";
    parts.removalLog = nullptr;
    CleanerStore store(std::move(parts));
    LiveGaugeClock clock(sampler(hasBattery), std::chrono::milliseconds(15), std::chrono::milliseconds(15));
    auto* grid = new StatusGrid(clock, store, [] {
        return duruzivoza::SystemFacts{"Example Processor 7 8840U w/ Graphics", 16LL << 30, "6.1.0", 3 * 86400 + 7200,
                                       "Debian GNU/Linux 12 (bookworm)"};
    });
    auto* page = sheet(1000, {grid});
    page->show();
    QDeadlineTimer deadline(5000);
    while (!deadline.hasExpired()) {
        const auto& history = clock.history();
        const auto processor = history.find(MenuGauge::Kind::processor);
        if (processor != history.end() && processor->second.size() >= 24) {
            break;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    const QString name = hasBattery ? QStringLiteral("status-grid") : QStringLiteral("status-grid-no-battery");
    return write(page, output.filePath(QStringLiteral("%1-%2-%3.png").arg(name, look, language)));
}

bool writeStatusGridScreens(const QDir& output, const QString& look, const QString& language) {
    bool ok = writeGrid(output, look, language, true);
    ok = writeGrid(output, look, language, false) && ok;

    // The legend at the ring's 120 points: all stated, during a scan (the
    // mark's row unstated), and nothing known (every row unstated, same height).
    {
        const std::int64_t used = 182'400'000'000;
        const std::int64_t total = 494'000'000'000;
        std::vector<QWidget*> legends;
        for (const auto& rows : {RingLegend::rows(used, total, false), RingLegend::rows(used, total, true),
                                 RingLegend::rows(std::nullopt, std::nullopt, false)}) {
            auto* legend = new RingLegend(rows);
            legend->setFixedWidth(120);
            legends.push_back(legend);
        }
        ok = write(sheet(120 + 48, legends),
                   output.filePath(QStringLiteral("ring-legend-%1-%2.png").arg(look, language))) &&
             ok;
    }

    // The reading: mid-orbit, and mid-lay-down after the scan ended.
    {
        HandTimers orbiting;
        auto* orbit = new RingReading(120, 12, orbiting);
        orbit->setHead(0.37);
        orbit->setTravelling(true);
        HandTimers landing;
        auto* layDown = new RingReading(120, 12, landing);
        layDown->setHead(0.37);
        layDown->setTravelling(true);
        auto* page = sheet(120 + 48, {new Track(orbit), new Track(layDown)});
        page->show();
        orbiting.advance(std::chrono::milliseconds(600));
        landing.advance(std::chrono::milliseconds(900));
        layDown->setHead(0.74);
        layDown->setTravelling(false);
        landing.advance(std::chrono::milliseconds(350));
        ok = write(page, output.filePath(QStringLiteral("ring-reading-%1-%2.png").arg(look, language))) && ok;
    }
    return ok;
}

} // namespace statusGridScreens
