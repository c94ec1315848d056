/*
 * Lists the notes that qualify a scan: disabled modules, blocked modules, unreadable roots and the
 * last error, in that order. Every watched signal leads to refresh(), which throws away all lines
 * and builds them anew from the store and the preferences, so no line is ever updated in place.
 * lineTexts_ mirrors the lines shown and decides whether the widget is visible at all. The module
 * filter applies to the first two kinds; the access report and the error are shown regardless.
 */
#include "Overview/ScanFootnotes.h"

#include "Cleanup/SymbolGlyph.h"
#include "Components.h"
#include "Preferences.h"
#include "ScanModule.h"
#include "Support/Localization.h"
#include "TokenLabel.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

namespace deruzev {

using duruzivoza::L;

namespace {
QString q(const std::string& text) { return QString::fromStdString(text); }
} // namespace

ScanFootnotes::ScanFootnotes(CleanerStore& store, const Preferences* preferences, std::function<void()> onOpenAccess,
                             std::optional<std::vector<std::string>> moduleIDs, QWidget* parent)
    : QWidget(parent), store_(store), preferences_(preferences), onOpenAccess_(std::move(onOpenAccess)),
      moduleIDs_(std::move(moduleIDs)), column_(new QVBoxLayout(this)) {
    column_->setContentsMargins(0, 0, 0, 0);
    column_->setSpacing(6);
    for (auto signal :
         {&CleanerStore::modulesChanged, &CleanerStore::accessReportChanged, &CleanerStore::lastErrorChanged}) {
        connect(&store_, signal, this, &ScanFootnotes::refresh);
    }
    // Preferences are optional; without them no disabled modules are listed.
    if (preferences_) {
        connect(preferences_, &Preferences::disabledModuleIDsChanged, this, &ScanFootnotes::refresh);
    }
    refresh();
}

// No list at all admits every module, while an empty list admits none.
bool ScanFootnotes::lists(const std::string& moduleID) const {
    return !moduleIDs_ || std::find(moduleIDs_->begin(), moduleIDs_->end(), moduleID) != moduleIDs_->end();
}

void ScanFootnotes::addLine(const QString& symbol, const QString& text) {
    auto* line = new QWidget;
    auto* row = new QHBoxLayout(line);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    row->addWidget(new SymbolGlyph(symbol, 11, Brand::secondaryLabel()), 0, Qt::AlignTop);
    auto* label = new TokenLabel(text, Brand::secondaryLabel());
    // Titles, reasons and errors are shown literally; without this, text that looks like markup
    // could be rendered as rich text.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setFont(Typography::system(10));
    row->addWidget(label, 1);
    column_->addWidget(line);
    // Recorded along with the widget, because refresh() hides the whole view when this list stays
    // empty.
    lineTexts_.push_back(text);
}

void ScanFootnotes::refresh() {
    // takeAt() hands over the layout item but not its widget, which stays a child of this view, so
    // both are deleted here. Deleting the item alone would leave old lines on screen.
    while (auto* item = column_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    lineTexts_.clear();
    // The button was among the widgets just deleted, so the pointer must not outlive them; it
    // stays null when the report is empty.
    accessButton_ = nullptr;
    if (preferences_) {
        for (const auto module : preferences_->disabledModules()) {
            if (lists(ScanModules::id(module))) {
                addLine(QStringLiteral("minus.circle"), q(L("ui.module_disabled", ScanModules::title(module))));
            }
        }
    }
    for (const auto& module : store_.modules()) {
        const auto reason = module.blockedReason();
        if (reason && lists(module.id)) {
            addLine(QStringLiteral("minus.circle"), q(L("ui.module_blocked", module.title, *reason)));
        }
    }
    const auto& report = store_.accessReport();
    if (!report.isEmpty()) {
        const auto count = q(L("ui.unreadable_roots", static_cast<long long>(report.obstacles.size())));
        accessButton_ = new QPushButton(count + QStringLiteral("  ") + q(L("access.open")));
        accessButton_->setFlat(true);
        accessButton_->setCursor(Qt::PointingHandCursor);
        accessButton_->setFont(Typography::system(10));
        accessButton_->setAccessibleName(q(L("access.open")));
        connect(accessButton_, &QPushButton::clicked, this, [this] {
            if (onOpenAccess_) {
                onOpenAccess_();
            }
        });
        column_->addWidget(accessButton_, 0, Qt::AlignLeading);
        // The button doesn't go through addLine(), so its text is recorded here; otherwise a view
        // with only this note would be hidden.
        lineTexts_.push_back(count);
    }
    if (const auto& error = store_.lastError()) {
        addLine(QStringLiteral("exclamationmark.triangle"), q(*error));
    }
    setHidden(lineTexts_.empty());
}

} // namespace deruzev
