#include "Interface/Cleanup/ModuleFooter.h"

#include "Interface/Design/Components.h"
#include "Interface/Design/SymbolGlyph.h"
#include "Interface/Design/TokenLabel.h"
#include "Interface/Frame/CleanupBar.h"
#include "Interface/Frame/FileReveal.h"
#include "Interface/Frame/Workspace.h"
#include "Store/Sessions/CleanupSession.h"
#include "Store/Sessions/ScanSession.h"
#include "Store/Sessions/SelectionSession.h"
#include "Store/Sessions/StoreFigures.h"
#include "Store/Sessions/VolumeSession.h"
#include "Store/Text/QtText.h"
#include "Support/Localization.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>

namespace deruzev {

using duruzivoza::L;
using duruzivoza::ResourceDimension;

ModuleFooter::ModuleFooter(CleanerStore& store, std::string moduleID, QWidget* parent,
                           std::shared_ptr<FileReveal> reveal)
    : QWidget(parent), store_(store), moduleID_(std::move(moduleID)), reveal_(std::move(reveal)) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    const auto module = row();
    const auto dimension = module ? module->dimension : ResourceDimension::disk;
    if (dimension == ResourceDimension::disk) {
        if (moduleID_ != "disk-map") {
            kind_ = Kind::cleanupBar;
            bar_ = new CleanupBar({}, {}, CleanupBar::Verb::clean, false, [this] {
                if (const auto current = row()) {
                    store_.cleanup().planCleanup(std::vector<CleanerStore::Module>{*current});
                }
            });
            layout->addWidget(bar_);
        }
    } else {
        kind_ = Kind::note;
        noteKey_ = dimension == ResourceDimension::memory    ? "plan.unsupported.signal"
                   : dimension == ResourceDimension::startup ? "startup.open_settings.help"
                                                             : "security.action.none";
        layout->setContentsMargins(24, 12, 24, 12);
        layout->setSpacing(12);
        const auto text = localizedText(noteKey_);
        note_ = new TokenLabel(text, Brand::secondaryLabel());
        note_->setFont(Typography::system(10));
        note_->setWordWrap(true);
        // Two lines at most; the whole note is its hover help.
        note_->setMaximumHeight(2 * note_->fontMetrics().lineSpacing());
        note_->setToolTip(plainToolTip(text));
        layout->addWidget(note_, 1);
        layout->addSpacing(12);
        if (dimension == ResourceDimension::startup) {
            settings_ = new CapsuleButton(localizedText("startup.open_settings"), CapsuleStyle::secondary);
            settings_->setAccessibleName(settings_->text());
            connect(settings_, &QAbstractButton::clicked, this,
                    [this] { reveal_->showFolder(Workspace::autostartFolder(store_.homeDirectory())); });
            layout->addWidget(settings_);
        }
    }
    if (kind_ == Kind::none) {
        setFixedHeight(0);
    }
    connect(&store_.scan(), &ScanSession::modulesChanged, this, &ModuleFooter::refresh);
    connect(&store_.selection(), &SelectionSession::selectedItemIDsChanged, this, &ModuleFooter::refresh);
    connect(&store_.cleanup(), &CleanupSession::cleanupPhaseChanged, this, &ModuleFooter::refresh);
    connect(&store_.volume(), &VolumeSession::displayedVolumeURLChanged, this, &ModuleFooter::refresh);
    refresh();
}

std::optional<CleanerStore::Module> ModuleFooter::row() const {
    for (const auto& module : store_.scan().modules()) {
        if (module.id == moduleID_) {
            return module;
        }
    }
    return std::nullopt;
}

void ModuleFooter::refresh() {
    if (bar_) {
        const auto module = row();
        std::vector<CleanerStore::Module> rows;
        if (module) {
            rows.push_back(*module);
        }
        const bool isEnabled =
            module && module->state.kind() == ModuleState::Kind::ready && !store_.cleanup().cleanupPhase().isRunning();
        bar_->setState(store_.figures().selectionCount(rows), store_.figures().cleanupPromise(rows),
                       CleanupBar::Verb::clean, isEnabled);
    }
    if (settings_) {
        std::error_code error;
        settings_->setEnabled(std::filesystem::is_directory(Workspace::autostartFolder(store_.homeDirectory()), error));
    }
}

void ModuleFooter::paintEvent(QPaintEvent*) {
    if (kind_ != Kind::note) {
        return;
    }
    QPainter painter(this);
    painter.fillRect(rect(), Brand::cardFill().current());
    painter.fillRect(QRectF(0, 0, width(), 1), Brand::cardStroke().current());
}

} // namespace deruzev

#include "moc_ModuleFooter.cpp"
