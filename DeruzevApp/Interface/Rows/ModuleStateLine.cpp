#include "Interface/Rows/ModuleStateLine.h"

#include "Interface/Design/Components.h"
#include "Interface/Design/SymbolGlyph.h"
#include "Interface/Design/TokenLabel.h"
#include "Interface/Frame/Workspace.h"
#include "Store/Sessions/ModuleRow.h"
#include "Support/Localization.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>

namespace deruzev {

using duruzivoza::L;

ModuleStateLine::ModuleStateLine(CleanerStore& store, const CleanerStore::Module& module,
                                 std::function<void()> onOpenAccess, QWidget* parent)
    : QWidget(parent), store_(store), onOpenAccess_(std::move(onOpenAccess)),
      symbol_(new SymbolGlyph(QString(), 14, Brand::secondaryLabel())),
      sentence_(new TokenLabel(QString(), Brand::secondaryLabel())),
      action_(new CapsuleButton(QString(), CapsuleStyle::secondary)) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(14, 12, 14, 12);
    row->setSpacing(10);
    row->addWidget(symbol_, 0, Qt::AlignVCenter);
    sentence_->setTextFormat(Qt::PlainText);
    sentence_->setWordWrap(true);
    sentence_->setFont(Typography::system(12));
    row->addWidget(sentence_, 1);
    row->addSpacing(8);
    row->addWidget(action_, 0, Qt::AlignVCenter);
    connect(action_, &QAbstractButton::clicked, this, [this] {
        if (perform_) {
            auto perform = perform_;
            perform();
        }
    });
    setModule(module);
}

QString ModuleStateLine::symbolName() const { return symbol_->name(); }
QString ModuleStateLine::sentence() const { return sentence_->text(); }

void ModuleStateLine::setModule(const CleanerStore::Module& module) {
    std::string symbol;
    std::string sentence;
    std::optional<std::string> actionTitle;
    perform_ = nullptr;
    switch (module.state.kind()) {
    case ModuleState::Kind::unavailable:
        symbol = "minus.circle";
        sentence = module.state.text();
        if (auto offer = Workspace::shared().recovery(module.id, store_.homeDirectory())) {
            actionTitle = offer->title;
            perform_ = offer->perform;
        }
        break;
    case ModuleState::Kind::needsPermission:
        symbol = "lock";
        sentence = L("module.permission.title", module.state.text());
        actionTitle = L("access.open");
        perform_ = onOpenAccess_;
        break;
    case ModuleState::Kind::scanning:
        symbol = "hourglass";
        sentence = L("ui.scan_in_progress.module_detail");
        break;
    case ModuleState::Kind::stopped:
        symbol = "minus.circle";
        sentence = L("module.stopped.title");
        break;
    case ModuleState::Kind::ready:
        symbol = "checkmark.circle";
        sentence = L(module.failures.empty() ? "module.empty.body" : "module.empty.partial");
        break;
    }
    symbol_->setName(QString::fromStdString(symbol));
    sentence_->setText(QString::fromStdString(sentence));
    action_->setVisible(actionTitle.has_value());
    if (actionTitle) {
        action_->setText(QString::fromStdString(*actionTitle));
        action_->setAccessibleName(action_->text());
    }
}

void ModuleStateLine::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paintCardSurface(painter, QRectF(rect()));
}

} // namespace deruzev

#include "moc_ModuleStateLine.cpp"
