#pragma once

#include "Services/LinuxApplications/ApplicationBundle.h"
#include "Store/Applications/ApplicationOrder.h"
#include "Store/Applications/UninstallerRow.h"

#include <QAbstractListModel>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace deruzev {

class CleanerStore;
class InstalledApplicationIndex;
class UserDefaults;

// The rows of the application picker, worked out afresh from the installed
// application index, the search text, the order and what the pane holds (the
// selected row, the batch, the chosen application) whenever one of them
// changes: the leftovers row; the application chosen from elsewhere while it
// is not installed (gone once no file is left at its path); the installed
// section's header and one row per matching application, each with a batch
// box; and a note when nothing is listed.
//
// The selection and the batch belong to the pane: it sets them, and the
// picker announces the user's changes. The only value kept here is the order,
// in the settings. It keeps the index fresh: on appearing, when the
// application becomes active and when a cleanup run ends; and it asks for
// sizes while ordering by size.
class ApplicationPickerModel : public QAbstractListModel {
    Q_OBJECT

public:
    struct Row {
        enum class Kind { leftovers, header, chosen, application, note };
        Kind kind = Kind::note;
        // Application names are outside text; the rest are localized texts.
        std::string title;
        std::optional<std::string> caption;
        // A symbol shown when there is no icon path.
        std::optional<std::string> symbolName;
        // A path whose icon is shown.
        std::optional<std::string> iconPath;
        // Selectable rows only.
        std::optional<UninstallerRow> tag;
        // Installed rows: the bundle, and whether it has a batch box.
        std::filesystem::path url;
        bool hasCheckbox = false;
    };

    enum Role {
        kindRole = Qt::UserRole + 1,
        captionRole,
        inBatchRole,
    };

    struct ChosenOutside {
        std::filesystem::path url;
        bool isGone = false;
    };

    // `defaults` keeps the order; without one the order lives in memory only.
    ApplicationPickerModel(CleanerStore& store, InstalledApplicationIndex& index, UserDefaults* defaults,
                           QObject* parent = nullptr);

    // The pane's values.
    const std::optional<UninstallerRow>& selection() const { return selection_; }
    const std::vector<std::filesystem::path>& batch() const { return batch_; }
    const std::optional<std::filesystem::path>& chosenURL() const { return chosenURL_; }
    const std::optional<std::string>& leftoverCaption() const { return leftoverCaption_; }
    // Each announces a change of its value (selectionChanged, batchChanged).
    void setSelection(std::optional<UninstallerRow> row);
    void setBatch(std::vector<std::filesystem::path> batch);
    void setChosenURL(std::optional<std::filesystem::path> url);
    void setLeftoverCaption(std::optional<std::string> caption);

    // The search text; only spaces and tabs at its ends are trimmed.
    const std::string& query() const { return query_; }
    void setQuery(std::string query);
    ApplicationOrder order() const { return order_; }
    // Writes the order at once; ordering by size asks for sizes.
    void setOrder(ApplicationOrder order);

    // Whether a bundle with the path is in the batch.
    bool isInBatch(const std::filesystem::path& url) const;
    // Removes every bundle with the path from the batch (the others keep
    // their order) and, for true, appends it at the end.
    void setInBatch(const std::filesystem::path& url, bool inBatch);

    // The installed applications that pass the search, in the order.
    std::vector<duruzivoza::ApplicationBundle> matches() const;
    // Size and identifier joined by " · ", whichever are known.
    std::optional<std::string> caption(const duruzivoza::ApplicationBundle& bundle) const;
    // The chosen application once the index has been read, while the index
    // does not list it.
    std::optional<ChosenOutside> chosenOutsideList() const;
    // Whether the "measuring" note shows under the order control.
    bool showsMeasuringNote() const;

    const std::vector<Row>& rows() const { return rows_; }
    const Row& row(int at) const { return rows_.at(static_cast<std::size_t>(at)); }
    // The row tagged with `tag`, or -1.
    int rowOf(const UninstallerRow& tag) const;

    // The reactions: coming on screen, and the application becoming active.
    void appeared();
    void applicationBecameActive();

    // Works the rows out again (the picker also does so whenever it is
    // evaluated, so a bundle deleted meanwhile shows as gone).
    void reevaluate();

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

signals:
    void selectionChanged();
    void batchChanged();
    void orderChanged();
    // The measuring note came or went.
    void measuringNoteChanged();

private:
    std::vector<Row> buildRows() const;
    void measureWhenBySize();

    CleanerStore& store_;
    InstalledApplicationIndex& index_;
    UserDefaults* defaults_;
    std::optional<UninstallerRow> selection_;
    std::vector<std::filesystem::path> batch_;
    std::optional<std::filesystem::path> chosenURL_;
    bool chosenIsGone_ = false;
    std::optional<std::string> leftoverCaption_;
    std::string query_;
    ApplicationOrder order_ = ApplicationOrder::name;
    bool cleanupRunning_ = false;
    bool showsMeasuringNote_ = false;
    std::vector<Row> rows_;
};

} // namespace deruzev
