#include "Interface/Memory/PurgeMemoryButton.h"

#include "Store/Sessions/CleanerStore.h"
#include "Store/Sessions/MemoryControls.h"
#include "Store/Text/QtText.h"
#include "Support/Localization.h"

namespace deruzev {

PurgeMemoryButton::PurgeMemoryButton(CleanerStore& store, bool fillsWidth, QWidget* parent)
    : CapsuleButton(localizedText("menu.memory.purge"), CapsuleStyle::secondary, parent), store_(store),
      fillsWidth_(fillsWidth) {
    setSymbol(QStringLiteral("memorychip"));
    setToolTip(localizedText("memory.purge.help").toHtmlEscaped());
    setAccessibleName(text());
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(fillsWidth_ ? QSizePolicy::Expanding : QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(this, &QAbstractButton::clicked, this, [this] { store_.memory().purgeMemory(); });
    connect(&store_.memory(), &MemoryControls::purgeStatusChanged, this, &PurgeMemoryButton::follow);
    follow();
}

void PurgeMemoryButton::follow() {
    setEnabled(store_.memory().purgeStatus().kind() != MemoryPurgeStatus::Kind::working);
}

} // namespace deruzev

#include "moc_PurgeMemoryButton.cpp"
