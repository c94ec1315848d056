#pragma once

#include <QScrollArea>

class QBoxLayout;
class QHBoxLayout;
class QVBoxLayout;

namespace deruzev {

// The frame of every onboarding page: a column exactly 560 wide with the
// content above a row of footer buttons, padded 28 above and below. A page
// shorter than the window sits in its middle both ways; a taller one scrolls.
class OnboardingPageLayout : public QScrollArea {
    Q_OBJECT
public:
    static constexpr int columnWidth = 560;
    static constexpr int verticalPadding = 28;

    // `alignment`: Qt::AlignHCenter centres each piece of content in the
    // column; anything else stretches it across the column from the leading edge.
    explicit OnboardingPageLayout(Qt::Alignment alignment, QWidget* parent = nullptr);

    void addContent(QWidget* widget);
    // Buttons and spacers of the footer, 10 apart, vertically centred.
    QHBoxLayout& footer() const { return *footer_; }
    QWidget& column() const { return *column_; }

private:
    Qt::Alignment alignment_;
    QWidget* column_;
    QVBoxLayout* content_;
    QHBoxLayout* footer_;
};

// A card of the onboarding pages: its content stretched across it, padded
// by `padding` on every side, on the shared card surface.
class OnboardingCard : public QWidget {
    Q_OBJECT
public:
    OnboardingCard(double padding, QWidget* content, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// The hairline between rows of an onboarding card: one point high, in the
// card edge colour at half strength.
class OnboardingDivider : public QWidget {
    Q_OBJECT
public:
    explicit OnboardingDivider(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// The product's name where the onboarding texts name it.
inline constexpr const char* onboardingProductName = "Deruzev";

} // namespace deruzev
