#include "Interface/Applications/UninstallerPane.h"

#include "Interface/Applications/ApplicationDetail.h"
#include "Interface/Applications/ApplicationPicker.h"
#include "Interface/Applications/EmptyStateView.h"
#include "Interface/Applications/LeftoversDetail.h"
#include "Interface/Applications/UninstallBatchDetail.h"
#include "Interface/Applications/UninstallDropTarget.h"
#include "Store/Applications/InstalledApplicationIndex.h"
#include "Store/Sessions/CleanerStore.h"
#include "Store/Sessions/ProcessControls.h"
#include "Store/Sessions/ScanSession.h"
#include "Store/Sessions/SelectionSession.h"
#include "Store/Settings/Preferences.h"
#include "Store/Text/QtText.h"
#include "Support/Localization.h"

#include <QFileDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QVBoxLayout>
#include <system_error>

namespace deruzev {
namespace fs = std::filesystem;

namespace {

// The dialog that chooses an application: a file (a desktop entry, an
// AppImage), or a folder that is an installed application's, which Accept
// takes instead of opening it.
class ApplicationDialog : public QFileDialog {
public:
    ApplicationDialog(std::function<bool(const fs::path&)> isApplicationFolder, QWidget* parent)
        : QFileDialog(parent), isApplicationFolder_(std::move(isApplicationFolder)) {}

    void accept() override {
        const auto files = selectedFiles();
        if (files.size() == 1) {
            const fs::path chosen = files.front().toStdString();
            std::error_code error;
            if (fs::is_directory(chosen, error) && isApplicationFolder_ && isApplicationFolder_(chosen)) {
                QDialog::accept();
                return;
            }
        }
        QFileDialog::accept();
    }

private:
    std::function<bool(const fs::path&)> isApplicationFolder_;
};

std::optional<QUrl> runModally(QFileDialog& dialog) {
    if (dialog.exec() != QDialog::Accepted || dialog.selectedUrls().isEmpty()) {
        return std::nullopt;
    }
    return dialog.selectedUrls().front();
}

} // namespace

UninstallerPane::UninstallerPane(Parts parts, QWidget* parent) : QWidget(parent), parts_(std::move(parts)) {
    CleanerStore& store = *parts_.store;
    if (!parts_.runningProcesses) {
        parts_.runningProcesses = store.processes().processTable();
    }
    if (parts_.ownPID == 0) {
        parts_.ownPID = store.processes().ownPID();
    }
    if (!parts_.openDialog) {
        parts_.openDialog = &runModally;
    }
    if (parts_.homeDirectory.empty()) {
        parts_.homeDirectory = store.homeDirectory();
    }

    choice_ = new UninstallerChoice(store, *parts_.preferences, *parts_.index, parts_.ownApplication, this);
    picker_ = new ApplicationPicker(store, *parts_.index, parts_.defaults);
    picker_->setFixedWidth(ApplicationPicker::width);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(picker_);
    auto* divider = new QFrame;
    divider->setFrameShape(QFrame::VLine);
    divider->setFrameShadow(QFrame::Plain);
    divider->setFixedWidth(1);
    divider->setStyleSheet(QStringLiteral("color: rgba(127, 127, 127, 90);"));
    row->addWidget(divider);
    auto* detailArea = new QWidget;
    detailArea->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    detailColumn_ = new QVBoxLayout(detailArea);
    detailColumn_->setContentsMargins(0, 0, 0, 0);
    row->addWidget(detailArea, 1);

    auto& model = picker_->model();
    connect(&model, &ApplicationPickerModel::selectionChanged, this,
            [this] { choice_->setSelection(picker_->model().selection()); });
    connect(&model, &ApplicationPickerModel::batchChanged, this,
            [this] { choice_->setBatch(picker_->model().batch()); });
    connect(choice_, &UninstallerChoice::selectionChanged, this, [this] {
        picker_->model().setSelection(choice_->selection());
        showDetail();
    });
    connect(choice_, &UninstallerChoice::batchChanged, this, [this] {
        picker_->model().setBatch(choice_->batch());
        showDetail();
    });
    connect(picker_, &ApplicationPicker::chooseElsewhere, this, &UninstallerPane::chooseElsewhere);
    connect(parts_.preferences, &Preferences::uninstallTargetsChanged, this, &UninstallerPane::followChoice);
    connect(&store.scan(), &ScanSession::modulesChanged, this, &UninstallerPane::followChoice);

    dropTarget_ = std::make_unique<UninstallDropTarget>(
        *this, [this](const fs::path& bundle) { choice_->chooseBundle(bundle); }, parts_.timers,
        [this](const fs::path& file) { return resolve(file); });
    // The detail's facts follow the index's records (a read that lands after
    // the detail was made, an application updated in place).
    connect(parts_.index, &InstalledApplicationIndex::applicationsChanged, this, [this] {
        if (auto* detail = qobject_cast<ApplicationDetail*>(detail_); detail && choice_->selection()) {
            detail->setApplication(linuxApplication(choice_->selection()->path));
        }
    });
    poll_ = std::make_unique<RunningApplicationsPoll>(
        parts_.runningProcesses,
        [this](std::vector<duruzivoza::RunningProcess> processes) {
            choice_->rereadIfRunningChanged(processes, parts_.ownPID);
        },
        parts_.timers);

    followChoice();
    showDetail();
}

UninstallerPane::~UninstallerPane() {
    // The poll's answers and the drop target's timer reach this pane: they go first.
    poll_.reset();
    dropTarget_.reset();
}

void UninstallerPane::followChoice() {
    picker_->model().setChosenURL(choice_->firstTarget());
    picker_->model().setLeftoverCaption(choice_->leftoverCaption());
}

void UninstallerPane::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    choice_->appeared();
    poll_->start();
}

void UninstallerPane::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    poll_->stop();
}

void UninstallerPane::showDetail() {
    const auto detail = choice_->detail();
    Shown shown{detail, {}};
    if (detail == UninstallerChoice::Detail::application) {
        shown.path = choice_->selection()->path;
    }
    if (shown_ && *shown_ == shown) {
        if (auto* batch = qobject_cast<UninstallBatchDetail*>(detail_)) {
            batch->setURLs(choice_->batch());
        }
        return;
    }
    shown_ = shown;
    auto* next = makeDetail();
    next->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    if (detail_) {
        detailColumn_->removeWidget(detail_);
        detail_->deleteLater();
    }
    detail_ = next;
    detailColumn_->addWidget(detail_);
}

QWidget* UninstallerPane::makeDetail() {
    CleanerStore& store = *parts_.store;
    UninstallerChoice* choice = choice_;
    switch (choice_->detail()) {
    case UninstallerChoice::Detail::batch:
        return new UninstallBatchDetail(
            store, choice_->batch(),
            [choice]() -> std::optional<CleanerStore::Module> {
                const auto* row = choice->module();
                return row ? std::optional(*row) : std::nullopt;
            },
            [choice] { choice->setBatch({}); }, parts_.timers);
    case UninstallerChoice::Detail::leftovers:
        return new LeftoversDetail(
            store, [choice](const CleanerStore::Module&) { return choice->leftoverGroups(); }, parts_.onOpenAccess,
            parts_.timers);
    case UninstallerChoice::Detail::application: {
        const fs::path url = choice_->selection()->path;
        auto* detail = new ApplicationDetail(
            store, *parts_.windowState, url,
            [choice, url]() -> std::optional<CleanerStore::Module> {
                // Only while this application is the first stored target.
                const auto first = choice->firstTarget();
                const auto* row = choice->module();
                if (!first || first->string() != url.string() || row == nullptr) {
                    return std::nullopt;
                }
                return *row;
            },
            [choice] { choice->setSelection(UninstallerRow::leftovers()); }, parts_.reveal, parts_.timers);
        detail->setApplication(linuxApplication(url));
        return detail;
    }
    case UninstallerChoice::Detail::pick:
        break;
    }
    return new EmptyStateView(QStringLiteral("hand.point.left"), localizedText("uninstall.pick.title"),
                              localizedText("uninstall.target.empty"));
}

std::optional<duruzivoza::LinuxApplication> UninstallerPane::linuxApplication(const fs::path& url) const {
    if (!Preferences::isUninstallTarget(url)) {
        return std::nullopt;
    }
    if (parts_.index != nullptr) {
        if (auto listed = parts_.index->linuxApplication(url)) {
            return listed;
        }
    }
    // Gone (or not read yet): what was remembered of it when it was chosen.
    return duruzivoza::LinuxApplication::fromRemembered(url, parts_.preferences->rememberedIdentifiers(url));
}

ChosenApplication UninstallerPane::resolve(const fs::path& chosen) const {
    const auto installed =
        parts_.index != nullptr ? parts_.index->linuxApplications() : std::vector<duruzivoza::LinuxApplication>{};
    return ChosenApplication::resolve(chosen, installed, parts_.ownApplication, parts_.homeDirectory);
}

std::unique_ptr<QFileDialog> UninstallerPane::makeOpenDialog() const {
    QString start = QString::fromStdString(parts_.homeDirectory.string());
    for (const auto& folder : parts_.index->directories()) {
        std::error_code error;
        if (fs::is_directory(folder, error)) {
            start = QString::fromStdString(folder.string());
            break;
        }
    }
    // A desktop entry or an AppImage is chosen as a file; an application's
    // folder is taken as it is instead of being opened.
    auto dialog = std::make_unique<ApplicationDialog>(
        [this](const fs::path& folder) { return resolve(folder).target.has_value(); },
        const_cast<UninstallerPane*>(this));
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setDirectory(start);
    dialog->setWindowTitle(localizedText("uninstall.target.choose.prompt"));
    dialog->setLabelText(QFileDialog::Accept, localizedText("uninstall.target.choose"));
    dialog->setSupportedSchemes({QStringLiteral("file")});
    return dialog;
}

void UninstallerPane::chooseElsewhere() {
    auto dialog = makeOpenDialog();
    const auto url = parts_.openDialog(*dialog);
    if (!url) {
        return;
    }
    const auto file = UninstallDropTarget::localFile(*url);
    if (!file) {
        return;
    }
    const auto chosen = resolve(*file);
    if (chosen.target) {
        dropTarget_->clearRefusal();
        choice_->chooseBundle(*chosen.target);
    } else {
        // Why it cannot be uninstalled, where a refused drop says it.
        dropTarget_->refuse(QString::fromStdString(chosen.refusalText()));
    }
}

} // namespace deruzev

#include "moc_UninstallerPane.cpp"
