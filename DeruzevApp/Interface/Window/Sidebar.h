#pragma once

#include "Store/Shell/WindowState.h"

#include <QAbstractButton>
#include <QAbstractListModel>
#include <QListView>
#include <QStyledItemDelegate>
#include <functional>
#include <optional>
#include <vector>

class QFont;

namespace deruzev {

class AppearanceColor;
class BrandImages;
class CleanerStore;
class InstalledApplicationIndex;

// The sidebar's entries, top to bottom: the brand lockup, the "disk" section
// (overview, cleanup, space), the "system" section (applications, memory,
// network, maintenance), a gap, then History and Access. Titles, badges and
// the selected flag are read afresh from the models at each request; any
// change of what they read repaints the rows.
class SidebarModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum class Kind { lockup, section, gap, entry };
    enum Role {
        KindRole = Qt::UserRole + 1,
        SymbolRole,
        BadgeRole, // QString, empty for none
        IsSelectedRole,
        SelectionRole, // the entry's SidebarSelection raw value
    };

    SidebarModel(CleanerStore& store, WindowState& windowState, InstalledApplicationIndex& index,
                 QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // The row of an entry, and the entry of a row (none for lockup, sections, gap).
    int rowOf(const SidebarSelection& selection) const;
    std::optional<SidebarSelection> selectionAt(int row) const;
    Kind kindAt(int row) const { return rows_.at(static_cast<std::size_t>(row)).kind; }

    // The symbol of a tab's row.
    static const char* symbol(AppTab tab);
    // An entry's title, as its row shows it and the window names it.
    static QString title(const SidebarSelection& selection);

private:
    struct Row {
        Kind kind;
        SidebarSelection selection{};
        const char* key = nullptr; // section label key
    };
    void changed();

    CleanerStore* store_;
    WindowState* windowState_;
    InstalledApplicationIndex* index_;
    std::vector<Row> rows_;
};

// Paints one sidebar row: the symbol, the title and the badge on a rounded
// fill (selected wins over hover); section labels small and tertiary.
class SidebarRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int rowHeight = 32;
    static constexpr int insetVertical = 1, insetHorizontal = 8;
    static constexpr int padding = 10, spacing = 10, symbolWidth = 18, minimumGap = 5;

    using QStyledItemDelegate::QStyledItemDelegate;

    // Where the parts of an entry row go inside the item's rectangle; mirrored
    // for right to left. The title gets what the badge leaves.
    struct Layout {
        QRect fill, symbol, title, badge;
        QString shownTitle;
    };
    static Layout layout(const QRect& item, const QString& title, const QString& badge, Qt::LayoutDirection direction);

    // The fill behind a row: none, hover or selected (selection wins).
    static const AppearanceColor* fill(bool isSelected, bool isHovering);

    static QFont titleFont();
    static QFont badgeFont();
    // The section header's font, letter-spaced unless its text joins letters.
    static QFont sectionFont(const QString& text = {});

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

// The list of the sidebar: painted rows, no selection of its own beyond
// mirroring the window's (so assistive technology hears which row is
// selected); a click on an entry selects it in the window state.
class SidebarList : public QListView {
    Q_OBJECT
public:
    SidebarList(SidebarModel& model, WindowState& windowState, const BrandImages& images, QWidget* parent = nullptr);

    SidebarModel& sidebarModel() const { return *model_; }
    // The row under the pointer, if any.
    int hoveredRow() const { return hoveredRow_; }

protected:
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void followSelection();
    void choose(const QModelIndex& index);

    SidebarModel* model_;
    WindowState* windowState_;
    int hoveredRow_ = -1;
};

// The settings link pinned below the list: the gear symbol and "Settings" on a
// rounded fill while hovered.
class SettingsLink : public QAbstractButton {
    Q_OBJECT
public:
    explicit SettingsLink(QWidget* parent = nullptr);
    bool isHovering() const { return hovering_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    bool hovering_ = false;
};

// The sidebar column: the list, which scrolls, and the settings link below it.
class SidebarColumn : public QWidget {
    Q_OBJECT
public:
    static constexpr int minimumWidth = 224, idealWidth = 240, maximumWidth = 280;

    SidebarColumn(CleanerStore& store, WindowState& windowState, InstalledApplicationIndex& index,
                  const BrandImages& images, std::function<void()> openSettings, QWidget* parent = nullptr);

    SidebarList* list() const { return list_; }
    SettingsLink* settingsLink() const { return settings_; }

private:
    SidebarModel* model_;
    SidebarList* list_;
    SettingsLink* settings_;
};

} // namespace deruzev
