#include "Interface/Report/ProblemReportSheet.h"

#include "Interface/Design/Components.h"
#include "Interface/Design/DesignTokens.h"
#include "Interface/Design/ReadOnlyTextView.h"
#include "Interface/Frame/FileReveal.h"
#include "Interface/Shell/AppVersion.h"
#include "ProblemReport/CrashReports.h"
#include "Store/Text/QtText.h"
#include "Support/Localization.h"

#include <QClipboard>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QShortcut>
#include <QVBoxLayout>

namespace deruzev {
namespace {

// A path inside a sentence of a right-to-left language keeps its own order
// (a left-to-right isolate): its slashes and parts are not reordered.
std::string leftToRight(const std::string& path) { return "\u2066" + path + "\u2069"; }

QLabel* wrappingLabel(const QString& content, const QFont& font, QWidget* parent) {
    auto* label = new QLabel(content, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setFont(font);
    return label;
}

void colour(QWidget* widget, const AppearanceColor& colour) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, colour.current());
    palette.setColor(QPalette::Text, colour.current());
    widget->setPalette(palette);
}

// The card surface behind a child that fills it.
class CardSurface : public QWidget {
public:
    CardSurface(QWidget* content, int inset, QWidget* parent) : QWidget(parent) {
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(inset, inset, inset, inset);
        layout->addWidget(content);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        paintCardSurface(painter, QRectF(rect()));
    }
};

} // namespace

ProblemReportModel::Parts ProblemReportSheet::desktopParts(ProblemReportModel::Parts parts,
                                                           duruzivoza::VolumeSource volumes) {
    const auto& version = AppVersion::current();
    parts.shortVersion = version.shortVersion;
    parts.facts = [version, volumes = std::move(volumes)](duruzivoza::PrivilegedHelperState helper) {
        return ProblemReportModel::liveFacts(helper, version.shortVersion, version.buildNumber, volumes);
    };
    // Without a file manager the sheet's status line names the file: no
    // message of the file reveal's own over the sheet.
    parts.reveal = [](const std::filesystem::path& file, std::function<void()> unshown) {
        DesktopFileReveal(QDBusConnection::sessionBus(), [unshown = std::move(unshown)](const std::filesystem::path&) {
            unshown();
        }).reveal(file);
    };
    parts.copyText = [](const QString& content) {
        if (auto* clipboard = QGuiApplication::clipboard()) {
            clipboard->clear();
            clipboard->setText(content);
        }
    };
    return parts;
}

ProblemReportSheet::ProblemReportSheet(CleanerStore& store, ProblemReportModel::Parts parts,
                                       std::function<void()> dismiss, QWidget* parent)
    : QDialog(parent), store_(store), dismiss_(std::move(dismiss)),
      model_(new ProblemReportModel(std::move(parts), this)) {
    setObjectName("sheet.report");
    setWindowModality(Qt::WindowModal);
    setWindowTitle(localizedText("report.title"));
    setLayoutDirection(parent ? parent->layoutDirection() : Qt::LeftToRight);
    setFixedSize(sheetWidth, sheetHeight);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(14);

    auto* title = wrappingLabel(localizedText("report.title"), Typography::system(20, QFont::DemiBold), this);
    title->setObjectName("report.title");
    layout->addWidget(title);
    auto* intro = wrappingLabel(localizedText("report.intro"), Typography::system(13), this);
    colour(intro, Brand::secondaryLabel());
    layout->addWidget(intro);

    editor_ = new QPlainTextEdit(this);
    editor_->setObjectName("report.description");
    editor_->setFont(Typography::system(13));
    editor_->setFrameShape(QFrame::NoFrame);
    editor_->setPlaceholderText(localizedText("report.description.placeholder"));
    editor_->viewport()->setAutoFillBackground(false);
    editor_->setTabChangesFocus(true);
    {
        QPalette palette = editor_->palette();
        palette.setColor(QPalette::Base, Qt::transparent);
        palette.setColor(QPalette::Text, Brand::label().current());
        palette.setColor(QPalette::PlaceholderText, Brand::tertiaryLabel().current());
        editor_->setPalette(palette);
    }
    auto* editorCard = new CardSurface(editor_, 8, this);
    editorCard->setFixedHeight(84);
    layout->addWidget(editorCard);
    connect(editor_, &QPlainTextEdit::textChanged, this, [this] { model_->setMessage(editor_->toPlainText()); });

    auto* heading = new QWidget(this);
    auto* headingLayout = new QVBoxLayout(heading);
    headingLayout->setContentsMargins(0, 0, 0, 0);
    headingLayout->setSpacing(4);
    headingLayout->addWidget(new MonoLabel(localizedText("report.contents"), QStringLiteral("doc.text"),
                                           Brand::secondaryLabel(), 1.4, heading),
                             0, Qt::AlignLeading);
    auto* detail = wrappingLabel(
        qtText(duruzivoza::L("report.contents.detail", duruzivoza::DeruzevLogs::hours, duruzivoza::CrashReports::days)),
        Typography::system(11), heading);
    colour(detail, Brand::secondaryLabel());
    headingLayout->addWidget(detail);
    layout->addWidget(heading);

    preview_ = new ReadOnlyTextView(QString(), this);
    preview_->setObjectName("report.preview");
    layout->addWidget(new CardSurface(preview_, 0, this), 1);

    status_ = wrappingLabel(QString(), Typography::system(11), this);
    status_->setObjectName("report.status");
    // The place of a file no file manager could show is read from here.
    status_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    layout->addWidget(status_);

    auto* buttons = new QHBoxLayout();
    buttons->setSpacing(10);
    buttons->addStretch(1);
    dismissButton_ = new CapsuleButton(localizedText("plan.cancel"), CapsuleStyle::secondary, this);
    dismissButton_->setObjectName("report.dismiss");
    sendButton_ = new CapsuleButton(localizedText("report.send"), CapsuleStyle::primary, this);
    sendButton_->setObjectName("report.send");
    buttons->addWidget(dismissButton_);
    buttons->addWidget(sendButton_);
    layout->addLayout(buttons);
    connect(dismissButton_, &QAbstractButton::clicked, this, &ProblemReportSheet::reject);
    connect(sendButton_, &QAbstractButton::clicked, this, [this] { model_->send(); });

    connect(model_, &ProblemReportModel::changed, this, &ProblemReportSheet::redraw);
    redraw();
    // Ctrl+W closes it as Escape does.
    auto* close = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_W), this);
    close->setContext(Qt::WindowShortcut);
    connect(close, &QShortcut::activated, this, &ProblemReportSheet::reject);
}

QString ProblemReportSheet::previewText() const {
    if (const auto& report = model_->report()) {
        return *report;
    }
    return model_->factLines() + QStringLiteral("\n\n") + localizedText("report.collecting");
}

void ProblemReportSheet::redraw() {
    preview_->setText(previewText());
    sendButton_->setEnabled(model_->report().has_value());
    const auto& handoff = model_->handoff();
    dismissButton_->setText(localizedText(handoff ? "result.close" : "plan.cancel"));
    dismissButton_->updateGeometry();
    if (const auto& failure = model_->failure()) {
        status_->setText(*failure);
        colour(status_, Brand::failure());
    } else if (handoff == ProblemReportModel::Handoff::saved) {
        status_->setText(qtText(duruzivoza::L("report.saved", leftToRight(model_->file().string()),
                                              std::string(ProblemReportModel::supportAddress))));
        colour(status_, Brand::secondaryLabel());
    } else if (handoff == ProblemReportModel::Handoff::revealed) {
        status_->setText(qtText(duruzivoza::L("report.revealed", std::string(ProblemReportModel::supportAddress))));
        colour(status_, Brand::secondaryLabel());
    } else if (handoff == ProblemReportModel::Handoff::mailOpened) {
        status_->setText(localizedText("report.mail_opened"));
        colour(status_, Brand::secondaryLabel());
    } else {
        status_->clear();
    }
    status_->setVisible(!status_->text().isEmpty());
}

void ProblemReportSheet::reject() {
    if (dismiss_) {
        dismiss_();
    }
}

void ProblemReportSheet::closeEvent(QCloseEvent* event) {
    event->ignore();
    reject();
}

void ProblemReportSheet::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Brand::canvas().current());
}

void ProblemReportSheet::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!started_) {
        started_ = true;
        model_->collect(store_);
    }
}

} // namespace deruzev

#include "moc_ProblemReportSheet.cpp"
