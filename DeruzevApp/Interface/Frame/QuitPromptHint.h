#pragma once

#include "Access/QuitPromptButtons.h"

#include <QWidget>
#include <functional>
#include <optional>

class QLabel;

namespace deruzev {

// Prepares the user for the prompt that may ask to quit and reopen the
// application after a permission was switched on, naming its two buttons as
// the system spells them, or in general words when they cannot be read. The
// titles are read once, when the hint is made. The container sets the font.
class QuitPromptHint : public QWidget {
    Q_OBJECT
public:
    using Reader = std::function<std::optional<duruzivoza::QuitPromptButtons>()>;

    explicit QuitPromptHint(QWidget* parent = nullptr);
    explicit QuitPromptHint(const Reader& read, QWidget* parent = nullptr);

    const std::optional<duruzivoza::QuitPromptButtons>& buttons() const { return buttons_; }
    QString text() const;
    static QString textFor(const std::optional<duruzivoza::QuitPromptButtons>& buttons);

private:
    std::optional<duruzivoza::QuitPromptButtons> buttons_;
    QLabel* label_;
};

} // namespace deruzev
