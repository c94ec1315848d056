#pragma once

#include "Removal/RemovalRunResult.h"

#include <QStringList>
#include <QWidget>

namespace deruzev {

// The free-space gain of a cleanup run: one volume as a large figure (or
// why there is none), several volumes (or none measured) as a list, then
// the bytes the removal log recorded and the notes on calls and the Trash.
// Reused by the compact result of the panel; it only reads the result.
class GainBlock : public QWidget {
    Q_OBJECT

public:
    explicit GainBlock(const duruzivoza::RemovalRunResult& result, QWidget* parent = nullptr);

    // The texts shown, top to bottom.
    QStringList texts() const;
    // The one volume's gain is shown as the large figure.
    bool showsFigure() const { return showsFigure_; }

private:
    bool showsFigure_ = false;
};

} // namespace deruzev
