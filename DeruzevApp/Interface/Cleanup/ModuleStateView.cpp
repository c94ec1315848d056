#include "Interface/Cleanup/ModuleStateView.h"

#include "Interface/Design/Components.h"
#include "Interface/Design/SymbolGlyph.h"
#include "Interface/Design/TokenLabel.h"
#include "Interface/Frame/Workspace.h"
#include "Store/Sessions/ModuleRow.h"
#include "Support/Localization.h"

#include <QVBoxLayout>

namespace deruzev {

using duruzivoza::L;

ModuleStateView::ModuleStateView(CleanerStore& store, const CleanerStore::Module& module,
                                 std::function<void()> onOpenAccess, QWidget* parent)
    : QWidget(parent), store_(store), onOpenAccess_(std::move(onOpenAccess)),
      symbol_(new SymbolGlyph(QString(), 40, Brand::secondaryLabel())),
      title_(new TokenLabel(QString(), Brand::label())),
      description_(new TokenLabel(QString(), Brand::secondaryLabel())),
      action_(new CapsuleButton(QString(), CapsuleStyle::secondary)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(8);
    column->addStretch(1);
    column->addWidget(symbol_, 0, Qt::AlignHCenter);
    column->addSpacing(4);
    title_->setTextFormat(Qt::PlainText);
    title_->setFont(Typography::system(17, QFont::DemiBold));
    title_->setAlignment(Qt::AlignHCenter);
    title_->setWordWrap(true);
    // The reason of an unavailable module is the module's own text: shown as it is.
    description_->setTextFormat(Qt::PlainText);
    description_->setFont(Typography::system(13));
    description_->setAlignment(Qt::AlignHCenter);
    description_->setWordWrap(true);
    column->addWidget(title_);
    column->addWidget(description_);
    column->addSpacing(6);
    column->addWidget(action_, 0, Qt::AlignHCenter);
    column->addStretch(1);
    connect(action_, &QAbstractButton::clicked, this, [this] {
        if (perform_) {
            // A copy: the action may rebuild this view.
            auto perform = perform_;
            perform();
        }
    });
    setModule(module);
}

QString ModuleStateView::title() const { return title_->text(); }
QString ModuleStateView::symbolName() const { return symbol_->name(); }
QString ModuleStateView::description() const { return description_->text(); }

void ModuleStateView::setModule(const CleanerStore::Module& module) {
    std::string title;
    std::string symbol = module.symbolName;
    std::string description;
    std::optional<std::string> actionTitle;
    perform_ = nullptr;
    switch (module.state.kind()) {
    case ModuleState::Kind::scanning:
        title = L("ui.scan_in_progress");
        description = L("ui.scan_in_progress.module_detail");
        break;
    case ModuleState::Kind::stopped:
        title = L("ui.scan_stopped");
        description = L("module.stopped.title");
        break;
    case ModuleState::Kind::unavailable:
        title = L("module.unavailable.title");
        symbol = "minus.circle";
        description = module.state.text();
        if (auto offer = Workspace::shared().recovery(module.id, store_.homeDirectory())) {
            actionTitle = offer->title;
            perform_ = offer->perform;
        }
        break;
    case ModuleState::Kind::needsPermission:
        title = L("module.permission.title", module.state.text());
        symbol = "lock";
        description = L("access.cost");
        actionTitle = L("access.open");
        perform_ = onOpenAccess_;
        break;
    case ModuleState::Kind::ready:
        title = L("module.empty.title");
        symbol = "checkmark.circle";
        description = L(module.failures.empty() ? "module.empty.body" : "module.empty.partial");
        break;
    }
    symbol_->setName(QString::fromStdString(symbol));
    title_->setText(QString::fromStdString(title));
    description_->setText(QString::fromStdString(description));
    action_->setVisible(actionTitle.has_value());
    if (actionTitle) {
        action_->setText(QString::fromStdString(*actionTitle));
        action_->setAccessibleName(action_->text());
        action_->setFixedSize(action_->sizeHint());
    }
}

} // namespace deruzev

#include "moc_ModuleStateView.cpp"
