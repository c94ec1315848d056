#pragma once

#include "Removal/RemovalRunResult.h"

#include <QStringList>
#include <QWidget>
#include <cstdint>

class QLabel;
class QVariantAnimation;

namespace deruzev {

// The free-space gain of a cleanup run: one volume as a large figure (or
// why there is none), several volumes (or none measured) as a list, then
// the bytes the removal log recorded and the notes on calls and the Trash.
// Reused by the compact result of the panel; it only reads the result. The
// large figure counts up to its value (Brand::settle) when first shown.
class GainBlock : public QWidget {
    Q_OBJECT

public:
    explicit GainBlock(const duruzivoza::RemovalRunResult& result, QWidget* parent = nullptr);

    // The texts shown, top to bottom.
    QStringList texts() const;
    // The one volume's gain is shown as the large figure.
    bool showsFigure() const { return showsFigure_; }
    // The large figure is still counting up.
    bool isCounting() const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    bool showsFigure_ = false;
    QLabel* figure_ = nullptr;
    std::int64_t figureBytes_ = 0;
    QVariantAnimation* count_ = nullptr;
};

} // namespace deruzev
