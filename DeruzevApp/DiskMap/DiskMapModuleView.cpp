#include "DiskMap/DiskMapModuleView.h"

#include "Components.h"
#include "ScanModule.h"
#include "Support/Localization.h"
#include "TokenLabel.h"

#include <QVBoxLayout>

namespace deruzev {

DiskMapModuleView::DiskMapModuleView(CleanerStore::Module module, OpenGroup onOpenGroup,
                                     std::function<void()> onOpenAccess, QWidget* parent)
    : QWidget(parent), module_(std::move(module)), onOpenGroup_(std::move(onOpenGroup)),
      onOpenAccess_(std::move(onOpenAccess)),
      groupButton_(new CapsuleButton(QString::fromStdString(ScanModules::title(ScanModule::largeAndDuplicate)),
                                     CapsuleStyle::secondary)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(10);
    column->addStretch(1);
    auto* title = new TokenLabel(QString::fromStdString(module_.title), Brand::label());
    title->setFont(Typography::system(17, QFont::DemiBold));
    title->setAlignment(Qt::AlignHCenter);
    auto* note =
        new TokenLabel(QString::fromStdString(duruzivoza::L("shell.placeholder.main")), Brand::secondaryLabel());
    note->setFont(Typography::system(13));
    note->setAlignment(Qt::AlignHCenter);
    note->setWordWrap(true);
    column->addWidget(title);
    column->addWidget(note);
    groupButton_->setFixedSize(groupButton_->sizeHint());
    column->addWidget(groupButton_, 0, Qt::AlignHCenter);
    column->addStretch(1);
    connect(groupButton_, &QAbstractButton::clicked, this,
            [this] { openGroup(ScanModules::id(ScanModule::largeAndDuplicate), std::nullopt); });
}

void DiskMapModuleView::openGroup(const std::string& moduleID, const std::optional<std::string>& groupID) {
    if (onOpenGroup_) {
        onOpenGroup_(moduleID, groupID);
    }
}

} // namespace deruzev
