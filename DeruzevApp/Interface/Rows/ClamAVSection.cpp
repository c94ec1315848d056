#include "Interface/Rows/ClamAVSection.h"

#include "Interface/Design/CleanupText.h"
#include "Interface/Design/Components.h"
#include "Interface/Design/DisplayPath.h"
#include "Interface/Design/ReadOnlyTextView.h"
#include "Interface/Design/SymbolGlyph.h"
#include "Store/Text/QtText.h"
#include "Support/Localization.h"

#include <QAbstractItemView>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QTreeView>
#include <QVBoxLayout>

namespace deruzev {
namespace {

using duruzivoza::ClamAVOutcome;
using duruzivoza::L;
using ScanPhaseKind = SignatureScanState::Phase::Kind;

QFont clamCallout() { return Typography::system(12); }
QFont clamCaption() { return Typography::system(10); }
QFont monospacedCaption() { return Typography::monospaced(10); }

// Content on a rounded surface of one design colour.
class Surface : public QWidget {
public:
    Surface(AppearanceColor fill, double radius, QWidget* content, QMargins margins)
        : fill_(std::move(fill)), radius_(radius) {
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(margins);
        layout->addWidget(content, 1);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.fillPath(CornerShape{radius_}.path(rect()), fill_.current());
    }

private:
    AppearanceColor fill_;
    double radius_;
};

// The symbol on its accent wash, 26 points square.
class HeaderBadge : public QWidget {
public:
    HeaderBadge() {
        setFixedSize(26, 26);
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(new SymbolGlyph(QStringLiteral("shield.lefthalf.filled"), 13, Brand::accent()), 0,
                          Qt::AlignCenter);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.fillPath(CornerShape{8}.path(rect()), Brand::accentWash().current());
    }
};

// The outcome's bar: a capsule 2.5 points wide, as tall as its line.
class OutcomeBar : public QWidget {
public:
    explicit OutcomeBar(AppearanceColor fill) : fill_(std::move(fill)) {
        setFixedWidth(3);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    }
    QColor colour() const { return fill_.current(); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF bar(0, 0, 2.5, height());
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill_.current());
        painter.drawRoundedRect(bar, 1.25, 1.25);
    }

private:
    AppearanceColor fill_;
};

QLabel* selectable(QLabel* label, const QString& accessibleName) {
    label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    label->setAccessibleName(accessibleName);
    return label;
}

} // namespace

ClamAVSection::ClamAVSection(SignatureScanState* state, FolderChooser chooser, QWidget* parent)
    : QWidget(parent), state_(state), chooser_(chooser ? std::move(chooser) : liveChooser()) {
    if (!state_) {
        setFixedHeight(0);
        return;
    }
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    setAccessibleName(localizedText("security.clamav.title"));
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(20, 20, 20, 20);
    column_->setSpacing(12);
    header_ = new QHBoxLayout;
    header_->setSpacing(10);
    header_->addWidget(new HeaderBadge, 0, Qt::AlignVCenter);
    header_->addWidget(CleanupText::label(localizedText("security.clamav.title"),
                                          Typography::system(12, QFont::DemiBold), Brand::label(), false),
                       0, Qt::AlignVCenter);
    header_->addSpacing(10);
    header_->addStretch(1);
    column_->addLayout(header_);
    connect(state_, &SignatureScanState::phaseChanged, this, [this] {
        state_->rememberScanner();
        rebuild();
    });
    // A section built after no scanner was found looks again, as a section
    // of its own would.
    state_->probeAgainIfAbsent();
    rebuild();
}

ClamAVSection::FolderChooser ClamAVSection::liveChooser() {
    return [](QWidget* parent) -> std::optional<std::vector<std::filesystem::path>> {
        QFileDialog dialog(parent, localizedText("security.clamav.choose.prompt"));
        dialog.setOption(QFileDialog::DontUseNativeDialog, true);
        dialog.setFileMode(QFileDialog::Directory);
        dialog.setOption(QFileDialog::ShowDirsOnly, true);
        dialog.setLabelText(QFileDialog::Accept, localizedText("security.clamav.choose"));
        // The toolkit's own dialog picks one folder unless its views allow more.
        for (auto* view : dialog.findChildren<QListView*>(QStringLiteral("listView"))) {
            view->setSelectionMode(QAbstractItemView::ExtendedSelection);
        }
        for (auto* view : dialog.findChildren<QTreeView*>(QStringLiteral("treeView"))) {
            view->setSelectionMode(QAbstractItemView::ExtendedSelection);
        }
        if (dialog.exec() != QDialog::Accepted) {
            return std::nullopt;
        }
        std::vector<std::filesystem::path> folders;
        for (const auto& file : dialog.selectedFiles()) {
            folders.emplace_back(file.toStdString());
        }
        return folders;
    };
}

QString ClamAVSection::visibleLines(const std::string& text) {
    QStringList lines;
    std::size_t from = 0;
    while (true) {
        const auto end = text.find('\n', from);
        lines << DisplayPath::visible(std::string_view(text).substr(from, end - from));
        if (end == std::string::npos) {
            break;
        }
        from = end + 1;
    }
    return lines.join(QLatin1Char('\n'));
}

void ClamAVSection::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!state_) {
        return;
    }
    // Every showing: look for the scanner if nobody has, and remember it
    // when it is ready.
    state_->probe();
    state_->rememberScanner();
    // A phase that lands later is remembered through phaseChanged.
}

void ClamAVSection::paintEvent(QPaintEvent*) {
    if (!state_) {
        return;
    }
    QPainter painter(this);
    paintCardSurface(painter, rect());
}

void ClamAVSection::chooseAndScan() {
    if (!state_ || state_->phase().kind != ScanPhaseKind::ready) {
        return;
    }
    auto folders = chooser_(window());
    if (!folders || folders->empty()) {
        return;
    }
    state_->start(*folders);
}

void ClamAVSection::chooseAgain() {
    if (!state_) {
        return;
    }
    const auto found = state_->found();
    if (!found) {
        return;
    }
    if (state_->phase().kind == ScanPhaseKind::finished) {
        state_->setPhase(SignatureScanState::Phase::ready(found->version, found->executable));
    }
    chooseAndScan();
}

void ClamAVSection::stop() {
    if (state_ && state_->scan()) {
        state_->scan()->cancel();
    }
}

QString ClamAVSection::trailingText() const { return trailingText_; }

std::optional<QString> ClamAVSection::versionText() const { return versionText_; }

std::optional<QString> ClamAVSection::commandText() const {
    return commandBox_ ? std::optional<QString>(commandBox_->text()) : std::nullopt;
}

std::optional<QString> ClamAVSection::outputText() const {
    return outputBox_ ? std::optional<QString>(outputBox_->text()) : std::nullopt;
}

std::optional<QString> ClamAVSection::outcomeText() const { return outcomeText_; }

std::optional<QColor> ClamAVSection::outcomeBarColour() const { return outcomeBarColour_; }

void ClamAVSection::clear() {
    // A button may be the one whose press led here: it goes once its signal
    // has returned, or with the section, whichever comes first.
    for (QWidget* old : {trailing_.data(), content_.data()}) {
        if (old) {
            old->hide();
            header_->removeWidget(old);
            column_->removeWidget(old);
            old->deleteLater();
        }
    }
    trailing_ = nullptr;
    content_ = nullptr;
    trailingText_.clear();
    chooseButton_ = nullptr;
    chooseIsProminent_ = false;
    stopButton_ = nullptr;
    commandBox_ = nullptr;
    outputBox_ = nullptr;
    versionText_.reset();
    outcomeText_.reset();
    outcomeBarColour_.reset();
    hints_.clear();
    hasNote_ = false;
}

void ClamAVSection::rebuild() {
    clear();
    const auto& phase = state_->phase();
    auto secondaryText = [this](const std::string& key) {
        trailingText_ = localizedText(key);
        return CleanupText::label(trailingText_, clamCaption(), Brand::secondaryLabel(), false);
    };
    auto button = [](const std::string& key, CapsuleStyle style) {
        auto* made = new CapsuleButton(localizedText(key), style);
        made->setAccessibleName(localizedText(key));
        return made;
    };

    QWidget* trailing = nullptr;
    QWidget* content = nullptr;
    switch (phase.kind) {
    case ScanPhaseKind::unread:
        trailing = secondaryText("security.clamav.probing");
        break;
    case ScanPhaseKind::absent: {
        trailing = secondaryText("security.clamav.absent.title");
        content = new QWidget;
        auto* stack = new QVBoxLayout(content);
        stack->setContentsMargins(0, 0, 0, 0);
        stack->setSpacing(10);
        stack->addWidget(
            CleanupText::label(localizedText("security.clamav.absent.detail"), clamCallout(), Brand::label(), true));
        stack->addWidget(
            commandRow(localizedText("security.clamav.install.label"), qtText(duruzivoza::ClamAV::installCommand)));
        stack->addWidget(
            commandRow(localizedText("security.clamav.database.label"), qtText(duruzivoza::ClamAV::databaseCommand)));
        break;
    }
    case ScanPhaseKind::ready: {
        auto* choose = button("security.clamav.choose", CapsuleStyle::primary);
        connect(choose, &QAbstractButton::clicked, this, &ClamAVSection::chooseAndScan);
        chooseButton_ = choose;
        chooseIsProminent_ = true;
        trailing = choose;
        versionText_ = visibleLines(phase.version);
        content = selectable(CleanupText::label(*versionText_, monospacedCaption(), Brand::secondaryLabel(), true),
                             localizedText("security.clamav.title"));
        break;
    }
    case ScanPhaseKind::running: {
        trailing = new QWidget;
        auto* row = new QHBoxLayout(trailing);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(10);
        row->addWidget(secondaryText("security.clamav.running"), 0, Qt::AlignVCenter);
        auto* stop = button("security.clamav.stop", CapsuleStyle::secondary);
        connect(stop, &QAbstractButton::clicked, this, &ClamAVSection::stop);
        stopButton_ = stop;
        row->addWidget(stop, 0, Qt::AlignVCenter);
        ReadOnlyTextView* box = nullptr;
        content = printed(localizedText("security.clamav.command"), visibleLines(phase.command), &box);
        commandBox_ = box;
        break;
    }
    case ScanPhaseKind::finished: {
        if (state_->found()) {
            auto* again = button("security.clamav.choose", CapsuleStyle::secondary);
            connect(again, &QAbstractButton::clicked, this, &ClamAVSection::chooseAgain);
            chooseButton_ = again;
            trailing = again;
        }
        const auto& report = *phase.report;
        content = new QWidget;
        auto* stack = new QVBoxLayout(content);
        stack->setContentsMargins(0, 0, 0, 0);
        stack->setSpacing(10);
        ReadOnlyTextView* box = nullptr;
        stack->addWidget(printed(localizedText("security.clamav.command"), visibleLines(report.command), &box));
        commandBox_ = box;
        stack->addWidget(outcomeLine(report.outcome));
        if (!report.output.empty()) {
            stack->addWidget(printed(localizedText("security.clamav.output"), visibleLines(report.output), &box));
            outputBox_ = box;
        }
        stack->addWidget(
            CleanupText::label(localizedText("security.clamav.verbatim"), clamCaption(), Brand::tertiaryLabel(), true));
        hasNote_ = true;
        break;
    }
    }
    if (trailing) {
        trailing_ = trailing;
        header_->addWidget(trailing, 0, Qt::AlignVCenter);
    }
    if (content) {
        content_ = content;
        column_->addWidget(content);
    }
    updateGeometry();
    update();
}

QWidget* ClamAVSection::printed(const QString& label, const QString& text, ReadOnlyTextView** box) {
    auto* printed = new QWidget;
    auto* stack = new QVBoxLayout(printed);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(4);
    stack->addWidget(CleanupText::label(label, clamCaption(), Brand::tertiaryLabel(), false));
    auto* view = new ReadOnlyTextView(text);
    view->setAccessibleName(label);
    view->setFont(monospacedCaption());
    view->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    // As tall as its lines, at most 180 points with the view's own inset
    // (which stands for the box's padding); longer text scrolls.
    const int lines = static_cast<int>(text.count(QLatin1Char('\n'))) + 1;
    const int height = std::min(180, lines * view->fontMetrics().lineSpacing() + 2 * ReadOnlyTextView::insetY + 2);
    view->setFixedHeight(height);
    *box = view;
    stack->addWidget(new Surface(Brand::canvas(), 8, view, QMargins(2, 0, 2, 0)));
    return printed;
}

QWidget* ClamAVSection::commandRow(const QString& label, const QString& command) {
    hints_.push_back(command);
    auto* row = new QWidget;
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(10);
    line->addWidget(CleanupText::label(label, clamCaption(), Brand::tertiaryLabel(), false), 0, Qt::AlignBaseline);
    auto* shown = selectable(CleanupText::label(command, monospacedCaption(), Brand::label(), false), label);
    line->addWidget(new Surface(Brand::canvas(), 8, shown, QMargins(8, 4, 8, 4)), 0, Qt::AlignBaseline);
    line->addStretch(1);
    return row;
}

QWidget* ClamAVSection::outcomeLine(ClamAVOutcome outcome) {
    std::string key;
    AppearanceColor fill = Brand::secondaryLabel();
    switch (outcome) {
    case ClamAVOutcome::noSignaturesMatched:
        key = "security.clamav.outcome.none";
        break;
    case ClamAVOutcome::signaturesMatched:
        key = "security.clamav.outcome.matched";
        fill = Brand::attention();
        break;
    case ClamAVOutcome::failed:
        key = "security.clamav.outcome.failed";
        fill = Brand::attention();
        break;
    }
    auto* line = new QWidget;
    auto* row = new QHBoxLayout(line);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(9);
    auto* bar = new OutcomeBar(fill);
    row->addWidget(bar);
    outcomeText_ = localizedText(key);
    outcomeBarColour_ = bar->colour();
    row->addWidget(CleanupText::label(*outcomeText_, clamCallout(), Brand::label(), true), 1);
    return line;
}

} // namespace deruzev

#include "moc_ClamAVSection.cpp"
