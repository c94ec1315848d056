#pragma once

#include "Interface/Design/DesignTokens.h"

#include <QFont>
#include <QWidget>

class QPushButton;

namespace deruzev {

class CleanerStore;
class TokenLabel;

// The outcome of the last memory purge on one line that wraps as needed:
// nothing before the first purge (the line then takes no space), working,
// the amount freed or that nothing was freed, the failure in the failure
// colour, the helper being unavailable, or the approval it waits for with a
// link that opens the approval again.
class PurgeStatusLine : public QWidget {
    Q_OBJECT

public:
    PurgeStatusLine(CleanerStore& store, QFont font, QWidget* parent = nullptr);

    // The text shown now (empty when nothing is).
    QString text() const;
    // The colour the text is drawn in now.
    const AppearanceColor& textColour() const;
    // The approval link (shown only while approval is needed).
    QPushButton* approvalLink() const { return link_; }

private:
    void follow();

    CleanerStore& store_;
    TokenLabel* label_;
    QPushButton* link_;
};

} // namespace deruzev
