#pragma once

#include "Interface/Design/DesignTokens.h"
#include "Interface/Design/Spacing.h"
#include "Model/RiskTier.h"

#include <QPointer>
#include <QWidget>

class QGridLayout;
class QLabel;
class QAbstractButton;

namespace deruzev {

class CleanerStore;

// The boxed line that warns, confirms or informs under a setting: the tier's
// symbol, the text wrapping onto as many lines as it needs, and an optional
// action at the trailing edge, level with the first line, or under the text
// where beside it the text would be narrower than the action.
class SettingsCallout : public QWidget {
    Q_OBJECT
public:
    static constexpr int padding = static_cast<int>(Spacing::large);
    static constexpr int spacing = static_cast<int>(Spacing::medium);
    static constexpr int symbolSize = 16;

    // `action` (may be null) is taken over.
    SettingsCallout(duruzivoza::RiskTier tier, QString text, QWidget* action = nullptr, QWidget* parent = nullptr);

    static QString symbolName(duruzivoza::RiskTier tier);
    static AppearanceColor colour(duruzivoza::RiskTier tier);

    duruzivoza::RiskTier tier() const { return tier_; }
    QString text() const;
    void setText(const QString& text);
    QLabel* textLabel() const { return text_; }
    QWidget* action() const { return action_; }
    QRect symbolRect() const;
    bool isActionBelow() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void place(bool below);

    QGridLayout* grid_;
    bool actionBelow_ = false;
    duruzivoza::RiskTier tier_;
    QWidget* symbol_;
    QLabel* text_;
    QWidget* action_;
};

// The foot of the Scan and Removal tabs once a scan has started: settings
// apply at the next scan, and "Rescan" starts one (off while a scan or a
// cleanup runs). Absent while the store holds no modules.
class SettingsRescanNotice : public QWidget {
    Q_OBJECT
public:
    explicit SettingsRescanNotice(CleanerStore& store, QWidget* parent = nullptr);

    SettingsCallout* callout() const { return callout_; }
    QAbstractButton* button() const { return button_; }

private:
    void refresh();

    CleanerStore* store_;
    SettingsCallout* callout_;
    QAbstractButton* button_;
};

} // namespace deruzev
