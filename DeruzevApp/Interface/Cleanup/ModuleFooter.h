#pragma once

#include "Store/Sessions/CleanerStore.h"

#include <QWidget>
#include <memory>
#include <string>

class QLabel;
class QAbstractButton;

namespace deruzev {

class CleanupBar;
class FileReveal;

// The action bar under a module pane, by the module's dimension: a cleanup
// bar for a module that frees disk space (none for the disk map), a short
// note for the memory and security modules, whose rows a cleanup does not
// remove, and the note with a button to the autostart folder for the startup
// module. It follows the store.
class ModuleFooter : public QWidget {
    Q_OBJECT

public:
    enum class Kind { none, cleanupBar, note };

    // `reveal` shows the startup module's folder.
    ModuleFooter(CleanerStore& store, std::string moduleID, QWidget* parent, std::shared_ptr<FileReveal> reveal);

    const std::string& moduleID() const { return moduleID_; }
    Kind kind() const { return kind_; }
    // Set for the cleanup-bar footer.
    CleanupBar* cleanupBar() const { return bar_; }
    // The note's key, for the note footer.
    const std::string& noteKey() const { return noteKey_; }
    QLabel* note() const { return note_; }
    // The startup module's button (opens the autostart folder).
    QAbstractButton* settingsButton() const { return settings_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();
    std::optional<CleanerStore::Module> row() const;

    CleanerStore& store_;
    std::string moduleID_;
    std::shared_ptr<FileReveal> reveal_;
    Kind kind_ = Kind::none;
    std::string noteKey_;
    CleanupBar* bar_ = nullptr;
    QLabel* note_ = nullptr;
    QAbstractButton* settings_ = nullptr;
};

} // namespace deruzev
