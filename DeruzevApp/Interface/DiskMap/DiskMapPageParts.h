#pragma once

#include "Interface/Design/DesignTokens.h"
#include "Interface/Motion/CountingFigure.h"
#include "Modules/DiskMap/DiskMapRoot.h"
#include "Modules/DiskMap/DiskMapTree.h"
#include "Store/DiskMap/DiskMapModel.h"
#include "Store/Threads/Timers.h"

#include <QAbstractButton>
#include <QWidget>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class QLabel;
class QMenu;
class QToolButton;
class QVBoxLayout;
class QHBoxLayout;
class QVariantAnimation;

namespace deruzev {

class BlankLine;
class CapsuleButton;
class Disclosure;

// The pieces of the disk map's page. Each shows what it is given and calls
// back on a press; the page decides what they show.
namespace DiskMapPage {

// The text styles of the page, in points.
namespace Fonts {
QFont caption(QFont::Weight weight = QFont::Normal);
QFont callout(QFont::Weight weight = QFont::Normal);
QFont body();
QFont headline();
QFont title3();
QFont figure();
} // namespace Fonts

// One line of text in a token colour, cut in the middle when too long.
class LineText : public QWidget {
    Q_OBJECT

public:
    LineText(QFont font, AppearanceColor colour, QWidget* parent = nullptr);

    void setText(const QString& text);
    const QString& text() const { return text_; }
    void setColour(const AppearanceColor& colour);
    const AppearanceColor& colour() const { return colour_; }
    // The text as drawn in the current width.
    QString shownText() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString text_;
    QFont font_;
    AppearanceColor colour_;
};

// A flat button of text only, in a token colour; it keeps its colour when
// disabled (a current crumb reads as the primary text).
class TextButton : public QAbstractButton {
    Q_OBJECT

public:
    TextButton(QString text, QFont font, AppearanceColor colour, bool underlined = false, QWidget* parent = nullptr);

    void setLook(QFont font, AppearanceColor colour);
    const AppearanceColor& colour() const { return colour_; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QFont font_;
    AppearanceColor colour_;
    bool underlined_;
};

// The card at the top: the root picker and the state line on the left, the
// total and the free space on the right.
class HeaderCard : public QWidget {
    Q_OBJECT

public:
    explicit HeaderCard(Timers& timers, QWidget* parent = nullptr);

    // The picker's face and its menu: one entry per root, then "Choose…".
    void setRoots(const std::vector<duruzivoza::DiskMapRoot>& roots,
                  const std::optional<duruzivoza::DiskMapRoot>& current,
                  std::function<void(const duruzivoza::DiskMapRoot&)> onSelect, std::function<void()> onChoose);
    // The state line: none, a plain caption, or the walk's file count.
    void setState(std::optional<QString> text, bool isCount);
    void setTotal(std::optional<QString> value, QString caption);
    void setFree(std::optional<QString> value);
    // The total and the walk's file count count up to their new values.
    void countTotal(std::optional<std::int64_t> bytes, QString caption);
    void countFiles(std::int64_t files);

    // Makes the menu now when it waits to be made.
    void rebuildMenu();

    QToolButton* picker() const { return picker_; }
    QMenu* menu() const { return menu_; }
    QString pickerSymbol() const { return pickerSymbol_; }
    LineText* stateLine() const { return state_; }
    // Shown only while a total is known.
    QWidget* total() const { return total_; }
    QLabel* totalValue() const { return totalValue_; }
    QLabel* totalCaption() const { return totalCaption_; }
    QWidget* free() const { return free_; }
    QLabel* freeValue() const { return freeValue_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QToolButton* picker_;
    QMenu* menu_;
    std::vector<duruzivoza::DiskMapRoot> roots_;
    std::function<void(const duruzivoza::DiskMapRoot&)> onSelect_;
    std::function<void()> onChoose_;
    bool menuPending_ = false;
    QString pickerSymbol_;
    LineText* state_;
    QWidget* total_;
    QLabel* totalValue_;
    QLabel* totalCaption_;
    QWidget* free_;
    QLabel* freeValue_;
    bool showsFiles_ = false;
    CountingFigure totalFigure_;
    CountingFigure filesFigure_;
};

// The crumbs from the root to the focused folder; the last one is current
// (and disabled).
class Trail : public QWidget {
    Q_OBJECT

public:
    static constexpr int height = 20;

    explicit Trail(QWidget* parent = nullptr);

    // `names`: the root's name, then the focused path's names.
    void setCrumbs(const std::vector<QString>& names, std::function<void(int depth)> onJump);

    const std::vector<TextButton*>& crumbs() const { return crumbs_; }

private:
    QHBoxLayout* row_;
    std::vector<QString> names_;
    std::vector<TextButton*> crumbs_;
    std::vector<QWidget*> pieces_;
    std::function<void(int)> onJump_;
};

// The map region when there are no tiles to show: a card with a symbol, a
// title, a description and, while nothing is mapped, the start button.
class EmptyMap : public QWidget {
    Q_OBJECT

public:
    explicit EmptyMap(QWidget* parent = nullptr);

    void setState(QString title, QString symbol, QString description, bool showsStart, bool startEnabled);

    const QString& symbol() const { return symbol_; }
    QLabel* title() const { return title_; }
    QLabel* description() const { return description_; }
    CapsuleButton* startButton() const { return start_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString symbol_;
    QLabel* symbolView_;
    QLabel* title_;
    QLabel* description_;
    CapsuleButton* start_;
};

// The card of the selected tile, with its actions.
class SelectionCard : public QWidget {
    Q_OBJECT

public:
    static constexpr int minimumHeight = 66;

    struct Actions {
        bool enter = false;
        bool reveal = false;
        bool trash = false;
        bool trashEnabled = true;
        // The hand-over button's module title and tooltip, if any.
        std::optional<std::pair<QString, QString>> handover;
        bool notListed = false;
    };

    explicit SelectionCard(QWidget* parent = nullptr);

    // Nothing selected.
    void showNone();
    void showNode(QString title, QString detail, const Actions& actions);

    bool isHighlighted() const { return highlighted_; }
    // "Nothing selected", shown in place of the title.
    QLabel* none() const { return none_; }
    QLabel* title() const { return title_; }
    QLabel* detail() const { return detail_; }
    CapsuleButton* enterButton() const { return enter_; }
    CapsuleButton* revealButton() const { return reveal_; }
    CapsuleButton* trashButton() const { return trash_; }
    CapsuleButton* handoverButton() const { return handover_; }
    QLabel* notListed() const { return notListed_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool highlighted_ = false;
    QLabel* none_;
    QLabel* title_;
    QLabel* detail_;
    BlankLine* blank_;
    QWidget* actions_;
    CapsuleButton* enter_;
    CapsuleButton* reveal_;
    CapsuleButton* trash_;
    CapsuleButton* handover_;
    QLabel* notListed_;
};

// The outcome of the last move to the Trash, in one line.
class TrashNoteLine : public QWidget {
    Q_OBJECT

public:
    explicit TrashNoteLine(QWidget* parent = nullptr);

    void setNote(const std::optional<DiskMapModel::TrashNote>& note);

    // The texts shown, in order, and whether each is in the failure colour.
    std::vector<std::pair<QString, bool>> texts() const;

private:
    QHBoxLayout* row_;
    std::vector<QLabel*> labels_;
    std::vector<bool> failures_;
};

// The footnotes: the file count (its tooltip tells how files were counted)
// and the places the walk left out, in a list that opens and closes.
class Footnotes : public QWidget {
    Q_OBJECT

public:
    // At most this many places are listed.
    static constexpr std::size_t listedOmissions = 6;

    Footnotes(std::function<void()> onOpenAccess, Timers& timers, QWidget* parent = nullptr);

    void setTree(const std::optional<duruzivoza::DiskMapTree>& tree, const std::filesystem::path& home);

    LineText* files() const { return files_; }
    // Absent (hidden) without recorded omissions.
    QAbstractButton* omissionsButton() const { return header_; }
    bool isShowingOmissions() const { return isShowingOmissions_; }
    // The listed rows: place and reason.
    std::vector<std::pair<QString, QString>> omissionRows() const;
    QWidget* unreadableLine() const { return unreadable_; }
    QLabel* unreadableText() const { return unreadableText_; }
    TextButton* accessButton() const { return access_; }
    // The opening of the list.
    Disclosure* omissionsDisclosure() const { return disclosure_; }

private:
    void toggle();
    void rebuildList();

    std::function<void()> onOpenAccess_;
    std::optional<duruzivoza::DiskMapTree> tree_;
    std::filesystem::path home_;
    bool isShowingOmissions_ = false;
    LineText* files_;
    QAbstractButton* header_;
    Disclosure* disclosure_;
    QWidget* list_;
    QVBoxLayout* rows_;
    std::vector<std::pair<LineText*, QLabel*>> rowViews_;
    QWidget* unreadable_;
    QLabel* unreadableText_;
    TextButton* access_;
};

// The bar under the page: the module's item count and the walk button.
class ActionBar : public QWidget {
    Q_OBJECT

public:
    explicit ActionBar(std::function<void()> onPress, QWidget* parent = nullptr);

    // None while the module is scanning (the line stays, empty).
    void setCount(std::optional<QString> text);
    void setButton(QString text, bool enabled);

    QLabel* count() const { return count_; }
    CapsuleButton* button() const { return button_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    BlankLine* line_;
    QLabel* count_;
    CapsuleButton* button_;
};

} // namespace DiskMapPage
} // namespace deruzev
