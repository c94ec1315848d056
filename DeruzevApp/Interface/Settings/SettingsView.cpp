#include "Interface/Settings/SettingsView.h"

#include "DeruzevApp.h"
#include "Interface/Design/DesignTokens.h"
#include "Interface/Design/Symbols.h"
#include "Interface/Settings/GeneralSettingsTab.h"
#include "Interface/Settings/LanguageSettingsTab.h"
#include "Interface/Settings/RemovalSettingsTab.h"
#include "Interface/Settings/ScanSettingsTab.h"
#include "Store/Text/QtText.h"
#include "Support/Localization.h"

#include <QPainter>
#include <QShortcut>
#include <QVBoxLayout>

namespace deruzev {

const std::array<SettingsView::TabRow, 4>& SettingsView::tabRows() {
    static const std::array<TabRow, 4> rows{{
        {"settings.tab.general", "gearshape"},
        {"settings.tab.scan", "magnifyingglass"},
        {"settings.tab.removal", "trash"},
        {"settings.tab.language", "globe"},
    }};
    return rows;
}

SettingsView::SettingsView(SettingsEnvironment environment, QWidget* parent)
    : QTabWidget(parent), environment_(std::move(environment)) {
    setObjectName(QStringLiteral("settings.view"));
    setFixedSize(width, height);
    setDocumentMode(true);
    for (int index = 0; index < 4; ++index) {
        const auto& row = tabRows()[static_cast<std::size_t>(index)];
        auto* page = new QWidget;
        auto* layout = new QVBoxLayout(page);
        layout->setContentsMargins(0, 0, 0, 0);
        pages_[static_cast<std::size_t>(index)] = page;
        const QIcon icon(QPixmap::fromImage(Symbols::image(QString::fromLatin1(row.symbol), 16,
                                                           Brand::secondaryLabel().current(), devicePixelRatioF())));
        addTab(page, icon, localizedText(row.titleKey));
    }
    // A tab is built when it first comes on screen.
    connect(this, &QTabWidget::currentChanged, this, [this](int index) {
        if (index >= 0) {
            build(index);
        }
    });
    build(currentIndex());
}

void SettingsView::build(int index) {
    const auto slot = static_cast<std::size_t>(index);
    if (tabs_[slot]) {
        return;
    }
    QWidget* made = nullptr;
    switch (index) {
    case 0:
        made = new GeneralSettingsTab(environment_, pages_[slot]);
        break;
    case 1:
        made = new ScanSettingsTab(environment_, pages_[slot]);
        break;
    case 2:
        made = new RemovalSettingsTab(environment_, pages_[slot]);
        break;
    default:
        made = new LanguageSettingsTab(environment_, pages_[slot]);
        break;
    }
    tabs_[slot] = made;
    pages_[slot]->layout()->addWidget(made);
}

QWidget* SettingsView::tab(int index) {
    build(index);
    return tabs_[static_cast<std::size_t>(index)];
}

GeneralSettingsTab* SettingsView::general() { return static_cast<GeneralSettingsTab*>(tab(0)); }
ScanSettingsTab* SettingsView::scan() { return static_cast<ScanSettingsTab*>(tab(1)); }
RemovalSettingsTab* SettingsView::removal() { return static_cast<RemovalSettingsTab*>(tab(2)); }
LanguageSettingsTab* SettingsView::language() { return static_cast<LanguageSettingsTab*>(tab(3)); }

SettingsWindow::SettingsWindow(SettingsEnvironment environment, QWidget* parent) : QWidget(parent, Qt::Window) {
    setObjectName(QStringLiteral("settings"));
    setWindowTitle(localizedText("settings.title"));
    setAttribute(Qt::WA_DeleteOnClose);
    // Set before anything is built, so pop-ups made now follow it too.
    setLayoutDirection(DeruzevApp::interfaceDirection());
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    view_ = new SettingsView(std::move(environment), this);
    layout->addWidget(view_, 0, Qt::AlignCenter);
    setFixedSize(SettingsView::width, SettingsView::height);
    // Escape and Ctrl+W close it, as they close a sheet.
    for (const QKeySequence& keys : {QKeySequence(Qt::Key_Escape), QKeySequence(Qt::CTRL | Qt::Key_W)}) {
        auto* shortcut = new QShortcut(keys, this);
        shortcut->setContext(Qt::WindowShortcut);
        connect(shortcut, &QShortcut::activated, this, &QWidget::close);
    }
}

void SettingsWindow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Brand::windowBackground(*this));
}

} // namespace deruzev

#include "moc_SettingsView.cpp"
