#pragma once

#include <QString>
#include <QWidget>
#include <functional>

class QLabel;
class QPushButton;

namespace deruzev {

// A centred empty state: a large symbol, a title, a description and at most
// one action, shown as a link.
class EmptyStateView : public QWidget {
    Q_OBJECT

public:
    EmptyStateView(const QString& symbol, const QString& title, const QString& description,
                   const QString& actionTitle = {}, std::function<void()> action = {}, QWidget* parent = nullptr);

    QLabel* titleLabel() const { return title_; }
    QLabel* descriptionLabel() const { return description_; }
    // The link, when there is an action.
    QPushButton* actionButton() const { return action_; }
    const QString& symbol() const { return symbol_; }

private:
    QString symbol_;
    QLabel* title_;
    QLabel* description_;
    QPushButton* action_ = nullptr;
};

} // namespace deruzev
