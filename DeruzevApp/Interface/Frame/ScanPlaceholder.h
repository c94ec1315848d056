#pragma once

#include "Store/Sessions/CleanerStore.h"

#include <QWidget>

class QLabel;

namespace deruzev {

class CapsuleButton;

// The empty state shown in place of a module or tab with nothing to show:
// "scan in progress" while a full scan runs, otherwise "no scan yet" with a
// button that starts one (disabled while a cleanup runs).
class ScanPlaceholder : public QWidget {
    Q_OBJECT

public:
    ScanPlaceholder(CleanerStore& store, QString restingSymbolName, QWidget* parent = nullptr);

    const QString& restingSymbolName() const { return restingSymbolName_; }
    QString title() const;
    QString description() const;
    // Shown only on the not-scanned face.
    CapsuleButton* button() const { return button_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();

    CleanerStore& store_;
    QString restingSymbolName_;
    QLabel* title_;
    QLabel* description_;
    CapsuleButton* button_;
};

} // namespace deruzev
