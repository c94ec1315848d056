#pragma once

#include "Interface/Settings/SettingsEnvironment.h"

#include <QTabWidget>
#include <QWidget>
#include <array>

namespace deruzev {

class GeneralSettingsTab;
class LanguageSettingsTab;
class RemovalSettingsTab;
class ScanSettingsTab;

// The settings window's content: four tabs at a fixed 520 by 460, each built
// the first time it is shown.
class SettingsView : public QTabWidget {
    Q_OBJECT
public:
    static constexpr int width = 520, height = 460;

    struct TabRow {
        const char* titleKey;
        const char* symbol;
    };
    static const std::array<TabRow, 4>& tabRows();

    explicit SettingsView(SettingsEnvironment environment, QWidget* parent = nullptr);

    // The tab at an index, building it if needed.
    QWidget* tab(int index);
    GeneralSettingsTab* general();
    ScanSettingsTab* scan();
    RemovalSettingsTab* removal();
    LanguageSettingsTab* language();

private:
    void build(int index);

    SettingsEnvironment environment_;
    std::array<QWidget*, 4> pages_{};
    std::array<QWidget*, 4> tabs_{};
};

// The settings window: one at a time, made when opened and deleted when closed.
class SettingsWindow : public QWidget {
    Q_OBJECT
public:
    explicit SettingsWindow(SettingsEnvironment environment, QWidget* parent = nullptr);

    SettingsView& view() { return *view_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    SettingsView* view_;
};

} // namespace deruzev
