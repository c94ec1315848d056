#pragma once

#include "Removal/RemovalRunResult.h"

#include <QPushButton>
#include <QWidget>
#include <memory>

class QLabel;

namespace deruzev {

class CleanerStore;
class FileReveal;
class GainBlock;
class OpenTrashButton;
class RunResultList;

// The last screen of a cleanup: the title, the free-space gain in a card,
// the counts of removals, skips and failures, every item of the run with
// its problems, and the buttons: show the Trash, and Close (the default
// button), which closes the cleanup through the store. It only reads the
// result.
class RunResultView : public QWidget {
    Q_OBJECT

public:
    RunResultView(CleanerStore& store, duruzivoza::RemovalRunResult result, std::shared_ptr<FileReveal> reveal,
                  QWidget* parent = nullptr);

    QString title() const;
    QString summary() const;
    GainBlock* gain() const { return gain_; }
    RunResultList* list() const { return list_; }
    OpenTrashButton* openTrash() const { return openTrash_; }
    QPushButton* closeButton() const { return close_; }

private:
    CleanerStore& store_;
    QLabel* title_;
    GainBlock* gain_;
    QLabel* summary_;
    RunResultList* list_;
    OpenTrashButton* openTrash_;
    QPushButton* close_;
};

} // namespace deruzev
