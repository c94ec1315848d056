#pragma once

#include "Interface/Design/Spacing.h"
#include "Store/Sessions/CleanerStore.h"

#include <QAbstractButton>
#include <QWidget>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class QVariantAnimation;
class QVBoxLayout;

namespace deruzev {

class Preferences;

// The footnotes' line about places the scan could not read: an eye symbol,
// the count, the way to the access page in the accent and a chevron, on a
// card-coloured highlight that fades in while the pointer is over it and out
// when it leaves (Brand::snap). A button: Tab reaches it, Space or Return
// presses it.
class ScanFootnoteAccessLine : public QAbstractButton {
    Q_OBJECT

public:
    static constexpr double verticalPadding = 3;
    static constexpr double horizontalPadding = Spacing::extraSmall;
    static constexpr double spacing = Spacing::extraSmall;
    static constexpr double radius = 8;
    static constexpr double symbolSize = 11;
    static constexpr double chevronSize = 8;

    ScanFootnoteAccessLine(QString countText, QString openText, QWidget* parent = nullptr);

    const QString& countText() const { return countText_; }
    const QString& openText() const { return openText_; }
    bool isHovering() const { return isHovering_; }
    // How much of the highlight shows now, 0 to 1 (it moves while fading).
    double highlight() const { return highlight_; }
    // Sets the pointer state as entry and exit do.
    void setHovering(bool hovering);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QFont textFont() const;

    QString countText_;
    QString openText_;
    bool isHovering_ = false;
    double highlight_ = 0;
    QVariantAnimation* fade_;
};

// Small secondary notes under a module list: modules switched off in the
// settings, modules that produced no results and why (unavailable, waiting
// for a permission, stopped), a line about places the scan could not read
// that leads to the access page, and the store's last error, verbatim.
// Module titles, reasons and the error are shown as plain text. With nothing
// to tell the footnotes are hidden and take no height.
//
// `moduleIDs` filters the module lines: absent lists every module, a list
// only its modules, an empty list none (only the access and error lines).
// Without preferences no switched-off modules are listed.
class ScanFootnotes : public QWidget {
    Q_OBJECT

public:
    ScanFootnotes(CleanerStore& store, const Preferences* preferences, std::function<void()> onOpenAccess,
                  std::optional<std::vector<std::string>> moduleIDs, QWidget* parent = nullptr);

    // What one line says, in order: its symbol and its text.
    struct Line {
        QString symbol;
        QString text;
        friend bool operator==(const Line&, const Line&) = default;
    };

    // The texts of the lines, in order (the access line's count text included).
    const std::vector<QString>& lineTexts() const { return lineTexts_; }
    const std::vector<Line>& lines() const { return lines_; }
    // The access line's button, while it is shown.
    ScanFootnoteAccessLine* accessButton() const { return accessButton_; }

    void refresh();

private:
    bool lists(const std::string& moduleID) const;
    void addLine(const QString& symbol, const QString& text);

    CleanerStore& store_;
    const Preferences* preferences_;
    std::function<void()> onOpenAccess_;
    std::optional<std::vector<std::string>> moduleIDs_;
    QVBoxLayout* column_;
    std::vector<QString> lineTexts_;
    std::vector<Line> lines_;
    ScanFootnoteAccessLine* accessButton_ = nullptr;
};

} // namespace deruzev
