#pragma once

#include "CleanerStore.h"

#include <QWidget>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class QPushButton;
class QVBoxLayout;

namespace deruzev {

class Preferences;

// Small secondary notes under a module list: modules switched off in the
// settings, modules that produced no results and why (unavailable, waiting
// for a permission, stopped), a line about places the scan could not read
// that leads to the access page, and the store's last error.
//
// `moduleIDs` filters the module lines: absent lists every module, a list
// only its modules, an empty list none (only the access and error lines).
// Without preferences no switched-off modules are listed.
class ScanFootnotes : public QWidget {
    Q_OBJECT

public:
    ScanFootnotes(CleanerStore& store, const Preferences* preferences, std::function<void()> onOpenAccess,
                  std::optional<std::vector<std::string>> moduleIDs, QWidget* parent = nullptr);

    // The texts of the lines, in order (the access line's count text included).
    const std::vector<QString>& lineTexts() const { return lineTexts_; }
    // The access line's button, while it is shown.
    QPushButton* accessButton() const { return accessButton_; }

    void refresh();

private:
    bool lists(const std::string& moduleID) const;
    void addLine(const QString& symbol, const QString& text);

    CleanerStore& store_;
    const Preferences* preferences_;
    std::function<void()> onOpenAccess_;
    std::optional<std::vector<std::string>> moduleIDs_;
    QVBoxLayout* column_;
    std::vector<QString> lineTexts_;
    QPushButton* accessButton_ = nullptr;
};

} // namespace deruzev
