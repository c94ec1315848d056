#pragma once

#include <QWidget>
#include <initializer_list>

class QVBoxLayout;

namespace deruzev {

// The card of the cleanup flow (the review's estimate, the result's gain):
// its content stacked from the top with 6 points between parts, aligned to
// the leading edge across the full width, 20 points in from every edge of
// the card surface. It has no behaviour of its own.
class CleanupCard : public QWidget {
    Q_OBJECT

public:
    explicit CleanupCard(std::initializer_list<QWidget*> content = {}, QWidget* parent = nullptr);

    // Adds one more part under the others.
    void addContent(QWidget* part);
    // The stack that holds the content.
    QWidget* stack() const { return stack_; }

private:
    QWidget* stack_;
    QVBoxLayout* layout_;
};

} // namespace deruzev
