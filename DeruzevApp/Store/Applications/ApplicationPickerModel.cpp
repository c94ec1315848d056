#include "Store/Applications/ApplicationPickerModel.h"

#include "Modules/Uninstaller/UninstallerCatalogue.h"
#include "Store/Applications/ApplicationSearch.h"
#include "Store/Applications/InstalledApplicationIndex.h"
#include "Store/Cleanup/GroupSymbol.h"
#include "Store/Sessions/CleanerStore.h"
#include "Store/Sessions/CleanupSession.h"
#include "Store/Settings/UserDefaults.h"
#include "Store/Text/QtText.h"
#include "Support/ByteCountText.h"
#include "Support/Localization.h"

#include <algorithm>
#include <system_error>

namespace deruzev {
namespace fs = std::filesystem;
using duruzivoza::ApplicationBundle;
using duruzivoza::L;

namespace {

bool existsAt(const fs::path& path) {
    std::error_code error;
    return fs::symlink_status(path, error).type() != fs::file_type::not_found && !error;
}

} // namespace

ApplicationPickerModel::ApplicationPickerModel(CleanerStore& store, InstalledApplicationIndex& index,
                                               UserDefaults* defaults, QObject* parent)
    : QAbstractListModel(parent), store_(store), index_(index), defaults_(defaults),
      cleanupRunning_(store.cleanup().cleanupPhase().isRunning()) {
    if (defaults_ != nullptr) {
        if (const auto stored = defaults_->string(ApplicationOrders::defaultsKey)) {
            order_ = ApplicationOrders::fromRawValue(stored->toStdString()).value_or(ApplicationOrder::name);
        }
    }
    // A list read after sizes were asked for (the order stored as size, the
    // first read still running) is measured once it lands.
    connect(&index_, &InstalledApplicationIndex::applicationsChanged, this, &ApplicationPickerModel::measureWhenBySize);
    for (auto changed :
         {&InstalledApplicationIndex::applicationsChanged, &InstalledApplicationIndex::sizesChanged,
          &InstalledApplicationIndex::installedDatesChanged, &InstalledApplicationIndex::isMeasuringSizesChanged}) {
        connect(&index_, changed, this, &ApplicationPickerModel::reevaluate);
    }
    connect(&store_.cleanup(), &CleanupSession::cleanupPhaseChanged, this, [this] {
        const bool running = store_.cleanup().cleanupPhase().isRunning();
        if (running == cleanupRunning_) {
            return;
        }
        cleanupRunning_ = running;
        if (!running) {
            // What a run removed leaves the list without a rescan.
            index_.refreshIfChanged();
        }
    });
    rows_ = buildRows();
    showsMeasuringNote_ = showsMeasuringNote();
}

void ApplicationPickerModel::setSelection(std::optional<UninstallerRow> row) {
    if (row == selection_) {
        return;
    }
    selection_ = std::move(row);
    emit selectionChanged();
}

void ApplicationPickerModel::setBatch(std::vector<fs::path> batch) {
    if (batch == batch_) {
        return;
    }
    batch_ = std::move(batch);
    emit batchChanged();
    if (!rows_.empty()) {
        emit dataChanged(index(0), index(rowCount() - 1), {inBatchRole, Qt::CheckStateRole});
    }
}

void ApplicationPickerModel::setChosenURL(std::optional<fs::path> url) {
    // The same target told again after a removal may be gone now: its row
    // then says so.
    const bool gone = url && !existsAt(*url);
    if (url == chosenURL_ && gone == chosenIsGone_) {
        return;
    }
    chosenURL_ = std::move(url);
    chosenIsGone_ = gone;
    reevaluate();
}

void ApplicationPickerModel::setLeftoverCaption(std::optional<std::string> caption) {
    if (caption == leftoverCaption_) {
        return;
    }
    leftoverCaption_ = std::move(caption);
    reevaluate();
}

void ApplicationPickerModel::setQuery(std::string query) {
    if (query == query_) {
        return;
    }
    query_ = std::move(query);
    reevaluate();
}

void ApplicationPickerModel::setOrder(ApplicationOrder order) {
    if (defaults_ != nullptr) {
        defaults_->set(ApplicationOrders::defaultsKey, qtText(std::string(ApplicationOrders::rawValue(order))));
    }
    if (order == order_) {
        return;
    }
    order_ = order;
    emit orderChanged();
    measureWhenBySize();
    reevaluate();
}

bool ApplicationPickerModel::isInBatch(const fs::path& url) const {
    return std::any_of(batch_.begin(), batch_.end(),
                       [&](const fs::path& member) { return member.string() == url.string(); });
}

void ApplicationPickerModel::setInBatch(const fs::path& url, bool inBatch) {
    auto batch = batch_;
    std::erase_if(batch, [&](const fs::path& member) { return member.string() == url.string(); });
    if (inBatch) {
        batch.push_back(url);
    }
    setBatch(std::move(batch));
}

std::vector<ApplicationBundle> ApplicationPickerModel::matches() const {
    const ApplicationSearch search(query_);
    std::vector<ApplicationBundle> kept;
    for (const auto& bundle : index_.applications()) {
        if (search.isEmpty() || search.foundIn(bundle.name) || (bundle.bundleID && search.foundIn(*bundle.bundleID))) {
            kept.push_back(bundle);
        }
    }
    return ApplicationOrders::sorted(order_, std::move(kept), index_);
}

std::optional<std::string> ApplicationPickerModel::caption(const ApplicationBundle& bundle) const {
    std::vector<std::string> parts;
    if (const auto size = index_.sizes().find(bundle.url.string()); size != index_.sizes().end()) {
        parts.push_back(duruzivoza::ByteCountText::file(size->second));
    }
    if (auto kind = index_.kind(bundle.url)) {
        parts.push_back(InstalledApplicationIndex::kindLabel(*kind));
    }
    if (bundle.bundleID) {
        parts.push_back(*bundle.bundleID);
    }
    if (parts.empty()) {
        return std::nullopt;
    }
    std::string joined = parts.front();
    for (std::size_t i = 1; i < parts.size(); ++i) {
        joined += " \u00B7 " + parts[i];
    }
    return joined;
}

std::optional<ApplicationPickerModel::ChosenOutside> ApplicationPickerModel::chosenOutsideList() const {
    if (!index_.hasRead() || !chosenURL_) {
        return std::nullopt;
    }
    const auto& applications = index_.applications();
    const auto listed = std::any_of(applications.begin(), applications.end(), [&](const ApplicationBundle& bundle) {
        return bundle.url.string() == chosenURL_->string();
    });
    if (listed) {
        return std::nullopt;
    }
    return ChosenOutside{*chosenURL_, !existsAt(*chosenURL_)};
}

bool ApplicationPickerModel::showsMeasuringNote() const {
    return order_ == ApplicationOrder::size && index_.isMeasuringSizes();
}

int ApplicationPickerModel::rowOf(const UninstallerRow& tag) const {
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        if (rows_[i].tag == tag) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

void ApplicationPickerModel::appeared() {
    index_.refreshIfChanged();
    measureWhenBySize();
}

void ApplicationPickerModel::applicationBecameActive() { index_.refreshIfChanged(); }

void ApplicationPickerModel::measureWhenBySize() {
    if (order_ == ApplicationOrder::size) {
        index_.measureSizes();
    }
}

std::vector<ApplicationPickerModel::Row> ApplicationPickerModel::buildRows() const {
    std::vector<Row> rows;
    Row leftovers;
    leftovers.kind = Row::Kind::leftovers;
    leftovers.title = L("uninstall.leftovers.title");
    leftovers.caption = leftoverCaption_;
    leftovers.symbolName = GroupSymbol::name(duruzivoza::UninstallGroup::leftovers);
    leftovers.tag = UninstallerRow::leftovers();
    rows.push_back(std::move(leftovers));

    if (const auto outside = chosenOutsideList()) {
        Row header;
        header.kind = Row::Kind::header;
        header.title = L(outside->isGone ? "uninstall.gone.section" : "uninstall.elsewhere.section");
        rows.push_back(std::move(header));
        Row chosen;
        chosen.kind = Row::Kind::chosen;
        // An AppImage by the name its file name carries, not its version.
        chosen.title = outside->url.extension() != ".desktop" && duruzivoza::LinuxApplication::isAppImage(outside->url)
                           ? duruzivoza::LinuxApplication::appImageName(outside->url.filename().string()).name
                           : outside->url.stem().string();
        if (outside->isGone) {
            chosen.caption = L("uninstall.gone");
            chosen.symbolName = "app.dashed";
        } else {
            chosen.caption = outside->url.parent_path().string();
            chosen.iconPath = outside->url.string();
        }
        chosen.url = outside->url;
        chosen.tag = UninstallerRow::application(outside->url.string());
        rows.push_back(std::move(chosen));
    }

    Row installed;
    installed.kind = Row::Kind::header;
    installed.title = index_.hasRead()
                          ? L("uninstall.installed.section", static_cast<std::int64_t>(index_.applications().size()))
                          : L("uninstall.installed.reading");
    rows.push_back(std::move(installed));
    if (!index_.hasRead()) {
        return rows;
    }
    const auto listed = matches();
    for (const auto& bundle : listed) {
        Row row;
        row.kind = Row::Kind::application;
        row.title = bundle.name;
        row.caption = caption(bundle);
        row.iconPath = bundle.url.string();
        row.url = bundle.url;
        row.hasCheckbox = true;
        row.tag = UninstallerRow::application(bundle.url.string());
        rows.push_back(std::move(row));
    }
    if (listed.empty()) {
        Row note;
        note.kind = Row::Kind::note;
        // Programs of the package manager, Flatpak and Snap are not bundles:
        // when none is installed, say where those are removed.
        note.title = L(index_.applications().empty() ? "uninstall.installed.none_here" : "uninstall.installed.none");
        rows.push_back(std::move(note));
    }
    return rows;
}

void ApplicationPickerModel::reevaluate() {
    beginResetModel();
    rows_ = buildRows();
    endResetModel();
    const bool note = showsMeasuringNote();
    if (note != showsMeasuringNote_) {
        showsMeasuringNote_ = note;
        emit measuringNoteChanged();
    }
}

int ApplicationPickerModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

QVariant ApplicationPickerModel::data(const QModelIndex& at, int role) const {
    if (!at.isValid() || at.row() >= rowCount()) {
        return {};
    }
    const Row& shown = rows_[static_cast<std::size_t>(at.row())];
    switch (role) {
    case Qt::DisplayRole:
        return qtText(shown.title);
    case captionRole:
        return shown.caption ? qtText(*shown.caption) : QVariant();
    case kindRole:
        return static_cast<int>(shown.kind);
    case inBatchRole:
        return shown.hasCheckbox ? QVariant(isInBatch(shown.url)) : QVariant();
    case Qt::CheckStateRole:
        return shown.hasCheckbox ? QVariant(isInBatch(shown.url) ? Qt::Checked : Qt::Unchecked) : QVariant();
    case Qt::AccessibleTextRole:
        return qtText(shown.caption ? shown.title + ", " + *shown.caption : shown.title);
    case Qt::AccessibleDescriptionRole:
        return shown.hasCheckbox ? qtText(L("uninstall.batch.check")) : QVariant();
    default:
        return {};
    }
}

Qt::ItemFlags ApplicationPickerModel::flags(const QModelIndex& at) const {
    if (!at.isValid() || at.row() >= rowCount() || !rows_[static_cast<std::size_t>(at.row())].tag) {
        return Qt::NoItemFlags;
    }
    const Qt::ItemFlags selectable = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    return rows_[static_cast<std::size_t>(at.row())].hasCheckbox ? selectable | Qt::ItemIsUserCheckable : selectable;
}

} // namespace deruzev

#include "moc_ApplicationPickerModel.cpp"
