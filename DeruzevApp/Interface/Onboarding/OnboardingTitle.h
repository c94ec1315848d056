#pragma once

#include <QWidget>

class QLabel;

namespace deruzev {

// A page's title (26, bold) with its subtitle below (secondary, wrapping as
// far as it needs, never cut), both aligned by `alignment`.
class OnboardingTitle : public QWidget {
    Q_OBJECT
public:
    OnboardingTitle(const QString& title, const QString& subtitle, Qt::Alignment alignment, QWidget* parent = nullptr);

    QLabel& title() const { return *title_; }
    QLabel& subtitle() const { return *subtitle_; }

private:
    QLabel* title_;
    QLabel* subtitle_;
};

} // namespace deruzev
