#pragma once

#include "Interface/Cleanup/ModuleGroupsList.h"
#include "Store/Sessions/CleanerStore.h"
#include "Store/Shell/WindowState.h"

#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace deruzev {

class ClamAVSection;
class FileReveal;
class FocusScrollView;
class ModuleSummaryStrip;
class Preferences;
class ScanFootnotes;
class SignatureScanState;

// One module shown as the pane of a paned tab: its summary strip, the
// signature-scan section for the security module (over the process's one
// scan state; empty without it), its groups (or the full
// state view when it has none) and the footnote about unreadable places, in
// a scroll view that goes to a group another screen asked to show.
class ModulePane : public QWidget {
    Q_OBJECT

public:
    // The pane's item rows show files through `reveal`.
    ModulePane(CleanerStore& store, WindowState& windowState, std::string moduleID, std::function<void()> onOpenAccess,
               std::shared_ptr<FileReveal> reveal, Timers& timers, GroupCardFactory makeCard = {},
               const Preferences* preferences = nullptr, SignatureScanState* signatureScan = nullptr,
               QWidget* parent = nullptr);

    const std::string& moduleID() const { return moduleID_; }
    // The window focus's group when the focus names this module.
    std::optional<std::string> focusedGroupID() const;

    FocusScrollView* scrollView() const { return scroll_; }
    ModuleSummaryStrip* summaryStrip() const { return strip_; }
    ClamAVSection* signatureScan() const { return signatureScan_; }
    ModuleGroupsList* groupsList() const { return list_; }
    ScanFootnotes* footnotes() const { return footnotes_; }

private:
    CleanerStore& store_;
    WindowState& windowState_;
    std::string moduleID_;
    FocusScrollView* scroll_;
    ModuleSummaryStrip* strip_;
    ClamAVSection* signatureScan_ = nullptr;
    ModuleGroupsList* list_;
    ScanFootnotes* footnotes_;
};

} // namespace deruzev
