#include "Interface/Memory/PurgeStatusLine.h"

#include "Interface/Design/DesignTokens.h"
#include "Interface/Design/DisplayPath.h"
#include "Interface/Design/TokenLabel.h"
#include "Store/Sessions/CleanerStore.h"
#include "Store/Sessions/MemoryControls.h"
#include "Store/Text/QtText.h"
#include "Support/ByteCountText.h"
#include "Support/Localization.h"

#include <QPushButton>
#include <QVBoxLayout>

namespace deruzev {
PurgeStatusLine::PurgeStatusLine(CleanerStore& store, QFont font, QWidget* parent)
    : QWidget(parent), store_(store), label_(new TokenLabel(QString(), Brand::secondaryLabel(), this)),
      link_(new QPushButton(this)) {
    setFont(font);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    label_->setTextFormat(Qt::PlainText);
    label_->setWordWrap(true);
    label_->setFont(font);
    label_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    layout->addWidget(label_);
    link_->setText(localizedText("memory.helper.open_settings"));
    link_->setAccessibleName(link_->text());
    link_->setFlat(true);
    link_->setCursor(Qt::PointingHandCursor);
    link_->setFont(font);
    link_->setStyleSheet(QStringLiteral("QPushButton { border: none; padding: 0; text-align: left; color: %1; }")
                             .arg(Brand::accent().current().name()));
    link_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    layout->addWidget(link_, 0, Qt::AlignLeading);
    connect(link_, &QPushButton::clicked, this, [this] { store_.memory().openHelperApproval(); });
    connect(&store_.memory(), &MemoryControls::purgeStatusChanged, this, &PurgeStatusLine::follow);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    follow();
}

QString PurgeStatusLine::text() const { return label_->isHidden() ? QString() : label_->text(); }

const AppearanceColor& PurgeStatusLine::textColour() const { return label_->colour(); }

void PurgeStatusLine::follow() {
    const auto& status = store_.memory().purgeStatus();
    using PurgeKind = MemoryPurgeStatus::Kind;
    QString text;
    bool failed = false;
    switch (status.kind()) {
    case PurgeKind::idle:
        break;
    case PurgeKind::working:
        text = localizedText("memory.purge.working");
        break;
    case PurgeKind::freed:
        text = status.result().freedBytes >= 1
                   ? qtText(duruzivoza::L("menu.memory.purge.freed",
                                          duruzivoza::ByteCountText::numericFile(status.result().freedBytes)))
                   : localizedText("menu.memory.purge.nothing");
        break;
    case PurgeKind::failed:
        // Outside text (a path in an error): shown with visible escapes.
        text = DisplayPath::visible(status.description());
        failed = true;
        break;
    case PurgeKind::needsApproval:
        text = localizedText("memory.helper.approval");
        break;
    case PurgeKind::unavailable:
        text = localizedText("memory.helper.unavailable");
        break;
    }
    label_->setText(text);
    label_->setColour(failed ? Brand::failure() : Brand::secondaryLabel());
    label_->setHidden(text.isEmpty());
    link_->setHidden(status.kind() != PurgeKind::needsApproval);
    setHidden(status.kind() == PurgeKind::idle);
    setAccessibleName(text);
    updateGeometry();
}

} // namespace deruzev

#include "moc_PurgeStatusLine.cpp"
