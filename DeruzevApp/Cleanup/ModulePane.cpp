/*
 * Shows one module's title with a line of text under it. The pane keeps only the module's id and
 * looks the module up again whenever the store's modules change. Both texts are written by
 * refresh(), which the constructor also calls for the first fill.
 */
#include "Cleanup/ModulePane.h"

#include "Components.h"
#include "Support/Localization.h"
#include "TokenLabel.h"

#include <QVBoxLayout>

namespace deruzev {

ModulePane::ModulePane(CleanerStore& store, std::string moduleID, std::function<void()> onOpenAccess, QWidget* parent)
    : QWidget(parent), store_(store), moduleID_(std::move(moduleID)), onOpenAccess_(std::move(onOpenAccess)),
      title_(new TokenLabel(QString(), Brand::label())), summary_(new TokenLabel(QString(), Brand::secondaryLabel())) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 20, 24, 20);
    column->setSpacing(6);
    title_->setFont(Typography::system(15, QFont::DemiBold));
    summary_->setFont(Typography::system(13));
    summary_->setWordWrap(true);
    column->addWidget(title_);
    column->addWidget(summary_);
    column->addStretch(1);
    connect(&store_, &CleanerStore::modulesChanged, this, &ModulePane::refresh);
    refresh();
}

QString ModulePane::summaryText() const { return summary_->text(); }

// When no module has the id, the labels keep the texts they had.
void ModulePane::refresh() {
    for (const auto& module : store_.modules()) {
        if (module.id != moduleID_) {
            continue;
        }
        title_->setText(QString::fromStdString(module.title));
        // The placeholder stands only while the module gives no blocked reason.
        QString summary = QString::fromStdString(duruzivoza::L("shell.placeholder.main"));
        if (const auto reason = module.blockedReason()) {
            summary = QString::fromStdString(*reason);
        }
        summary_->setText(summary);
        return;
    }
}

} // namespace deruzev
