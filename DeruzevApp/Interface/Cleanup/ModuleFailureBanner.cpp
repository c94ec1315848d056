#include "Interface/Cleanup/ModuleFailureBanner.h"

#include "Interface/Design/Components.h"
#include "Interface/Design/SymbolGlyph.h"
#include "Interface/Design/TokenLabel.h"
#include "Store/Text/QtText.h"
#include "Support/Localization.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace deruzev {

using duruzivoza::L;

namespace {

TokenLabel* plainLabel(const std::string& text, const AppearanceColor& colour, const QFont& font) {
    auto* label = new TokenLabel(QString::fromStdString(text), colour);
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    label->setWordWrap(true);
    return label;
}

} // namespace

ModuleFailureBanner::ModuleFailureBanner(std::vector<duruzivoza::ScanFailure> failures, QWidget* parent)
    : QWidget(parent), entries_(new QVBoxLayout) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(14, 14, 14, 14);
    column->setSpacing(8);

    auto* heading = new QVBoxLayout;
    heading->setSpacing(2);
    auto* titleRow = new QHBoxLayout;
    titleRow->setSpacing(6);
    titleRow->addWidget(new SymbolGlyph(QStringLiteral("exclamationmark.triangle"), 13, Brand::label()));
    auto* title = plainLabel(L("module.failure.title"), Brand::label(), Typography::system(12, QFont::DemiBold));
    titleRow->addWidget(title, 1);
    heading->addLayout(titleRow);
    heading->addWidget(plainLabel(L("module.failure.body"), Brand::secondaryLabel(), Typography::system(10)));
    column->addLayout(heading);

    entries_->setSpacing(8);
    column->addLayout(entries_);
    setAccessibleName(localizedText("module.failure.title"));
    setFailures(std::move(failures));
}

void ModuleFailureBanner::setFailures(std::vector<duruzivoza::ScanFailure> failures) {
    if (failures == failures_ && entries_->count() > 0) {
        return;
    }
    failures_ = std::move(failures);
    while (auto* item = entries_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (const auto& failure : failures_) {
        auto* entry = new QWidget;
        auto* lines = new QVBoxLayout(entry);
        lines->setContentsMargins(0, 0, 0, 0);
        lines->setSpacing(1);
        lines->addWidget(plainLabel(failure.title, Brand::label(), Typography::system(12)));
        auto* detail = plainLabel(failure.detail, Brand::secondaryLabel(), Typography::system(10));
        detail->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        lines->addWidget(detail);
        entries_->addWidget(entry);
    }
}

std::vector<QLabel*> ModuleFailureBanner::entryLabels() const {
    std::vector<QLabel*> labels;
    for (int i = 0; i < entries_->count(); ++i) {
        for (auto* label : entries_->itemAt(i)->widget()->findChildren<QLabel*>(Qt::FindDirectChildrenOnly)) {
            labels.push_back(label);
        }
    }
    return labels;
}

void ModuleFailureBanner::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paintCardSurface(painter, QRectF(rect()));
}

} // namespace deruzev

#include "moc_ModuleFailureBanner.cpp"
