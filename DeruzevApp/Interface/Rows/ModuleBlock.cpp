#include "Interface/Rows/ModuleBlock.h"

#include "Interface/Design/Components.h"
#include "Interface/Design/TokenLabel.h"
#include "Interface/Frame/RunningCount.h"
#include "Store/Modules/ScanModule.h"
#include "Store/Sessions/ScanSession.h"
#include "Store/Sessions/StoreFigures.h"
#include "Store/Sessions/VolumeSession.h"
#include "Store/Text/StoreTexts.h"
#include "Support/Localization.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace deruzev {

using duruzivoza::L;
using duruzivoza::ResourceDimension;

namespace {

AppearanceColor tintFor(const std::string& moduleID, const AppearanceColor& tabTint) {
    if (const auto module = ScanModules::fromRawValue(moduleID)) {
        return tint(*module);
    }
    return tabTint;
}

} // namespace

ModuleBlock::ModuleBlock(CleanerStore& store, const CleanerStore::Module& module,
                         std::optional<std::string> focusedGroupID, const GroupCardsMaker& makeGroupCards,
                         AppearanceColor tabTint, Timers& timers, QWidget* parent)
    : QWidget(parent), store_(store), moduleID_(module.id), tint_(tintFor(module.id, tabTint)),
      // A module row that names no symbol shows its title alone, never an
      // unknown symbol's stand-in.
      label_(new MonoLabel(
          QString::fromStdString(module.title),
          module.symbolName.empty() ? std::nullopt : std::optional<QString>(QString::fromStdString(module.symbolName)),
          tint_, 1.4)),
      caption_(new TokenLabel(QString(), Brand::secondaryLabel())), running_(new RunningCount(module, timers)),
      cards_(makeGroupCards ? makeGroupCards(module, std::move(focusedGroupID)) : ModuleGroupCards{}) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    auto* header = new QHBoxLayout;
    header->setSpacing(10);
    header->addWidget(label_, 0, Qt::AlignVCenter);
    header->addStretch(1);
    header->addSpacing(12);
    caption_->setTextFormat(Qt::PlainText);
    caption_->setFont(Typography::monospaced(12));
    header->addWidget(caption_, 0, Qt::AlignVCenter);
    header->addWidget(running_, 0, Qt::AlignVCenter);
    column->addLayout(header);
    if (cards_.widget) {
        column->addWidget(cards_.widget);
    }
    setAccessibleName(QString::fromStdString(module.title));
    connect(&store_.scan(), &ScanSession::modulesChanged, this, &ModuleBlock::refresh);
    connect(&store_.volume(), &VolumeSession::displayedVolumeURLChanged, this, &ModuleBlock::refresh);
    refresh();
}

void ModuleBlock::setFocusedGroupID(std::optional<std::string> groupID) {
    if (cards_.setFocusedGroupID) {
        cards_.setFocusedGroupID(std::move(groupID));
    }
}

QString ModuleBlock::caption() const { return caption_->isHidden() ? QString() : caption_->text(); }

std::optional<std::string> ModuleBlock::captionText(const CleanerStore::Module& module) {
    if (module.state.kind() != ModuleState::Kind::ready) {
        return std::nullopt;
    }
    const bool figures =
        (module.dimension == ResourceDimension::disk || module.dimension == ResourceDimension::memory) &&
        module.id != "disk-map";
    if (!figures) {
        return L("ui.item_count", static_cast<long long>(module.items.size()));
    }
    const auto total = StoreFigures::estimatedBytes(std::vector<CleanerStore::Module>{module});
    if (total.bytes < 1) {
        return L("module.caption.clean");
    }
    return L("module.caption.found", formatted(total));
}

void ModuleBlock::refresh() {
    for (const auto& module : store_.scan().modules()) {
        if (module.id != moduleID_) {
            continue;
        }
        const auto text = captionText(module);
        caption_->setText(text ? QString::fromStdString(*text) : QString());
        caption_->setHidden(!text);
        if (module.state.kind() == ModuleState::Kind::scanning) {
            running_->setModule(module);
        } else {
            running_->setHidden(true);
        }
        return;
    }
}

} // namespace deruzev

#include "moc_ModuleBlock.cpp"
