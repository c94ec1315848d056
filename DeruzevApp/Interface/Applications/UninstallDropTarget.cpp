#include "Interface/Applications/UninstallDropTarget.h"

#include "Interface/Design/Components.h"
#include "Interface/Design/DesignTokens.h"
#include "Interface/Design/Spacing.h"
#include "Interface/Design/Symbols.h"
#include "Store/Text/QtText.h"
#include "Support/Localization.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QWidget>

namespace deruzev {
namespace fs = std::filesystem;

namespace {

QFont bannerFont() { return Typography::system(12); }

constexpr double bannerSymbol = 14;
constexpr double dropHorizontalPadding = 14;

// The outline and tint shown while a drag is over the area.
class DropOutline : public QWidget {
public:
    explicit DropOutline(QWidget* parent) : QWidget(parent) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setObjectName("uninstall.drop.outline");
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), Brand::accentWash().current());
        painter.setPen(QPen(Brand::accentStroke().current(), 2));
        painter.drawRect(QRectF(rect()).adjusted(1, 1, -1, -1));
    }
};

// The refusal: a symbol and a sentence on the attention wash, over the
// canvas so that nothing under it shows through.
class RefusalBanner : public QWidget {
public:
    explicit RefusalBanner(QWidget* parent) : QWidget(parent), text_(localizedText("uninstall.target.refused")) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setObjectName("uninstall.drop.refused");
        setAccessibleName(text_);
    }

    const QString& text() const { return text_; }
    void setText(const QString& text) {
        text_ = text;
        setAccessibleName(text_);
        update();
    }

    // One line as wide as the sentence needs.
    QSize sizeHint() const override {
        const QFontMetricsF metrics(bannerFont());
        // (A pixel or two to spare: a wrapped layout measures shaped text,
        // Arabic's joined letters, a little wider than its advance.)
        const double width = textInset() + metrics.horizontalAdvance(text_) + 2 + dropHorizontalPadding;
        return {static_cast<int>(std::ceil(width)), heightForWidth(static_cast<int>(std::ceil(width)))};
    }
    // A narrower banner wraps the sentence, never cuts it.
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override {
        const double text = textBounds(width).height();
        return static_cast<int>(std::ceil(std::max(bannerSymbol, text) + 2 * Spacing::medium));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The wash lies on the canvas: what the banner stands over (the
        // list's rows) does not show through.
        const QPainterPath shape = CornerShape{12}.path(QRectF(rect()));
        painter.fillPath(shape, Brand::canvas().current());
        painter.fillPath(shape, Brand::attentionWash().current());
        const QColor tint = Brand::attention().current();
        // The symbol on the leading side, beside the first line.
        const double firstLine = QFontMetricsF(bannerFont()).height();
        const double symbolTop = Spacing::medium + std::max(0.0, (firstLine - bannerSymbol) / 2);
        const bool rightToLeft = layoutDirection() == Qt::RightToLeft;
        const double symbolLeft = rightToLeft ? width() - dropHorizontalPadding - bannerSymbol : dropHorizontalPadding;
        Symbols::paint(painter, QRectF(symbolLeft, symbolTop, bannerSymbol, bannerSymbol),
                       QStringLiteral("exclamationmark.circle"), tint);
        painter.setFont(bannerFont());
        painter.setPen(tint);
        QRectF text(0, Spacing::medium, width() - textInset() - dropHorizontalPadding, height() - 2 * Spacing::medium);
        text.moveLeft(rightToLeft ? dropHorizontalPadding : textInset());
        painter.drawText(text, Qt::AlignLeading | Qt::AlignVCenter | Qt::TextWordWrap, text_);
    }

private:
    static double textInset() { return dropHorizontalPadding + bannerSymbol + Spacing::extraSmall; }
    QRectF textBounds(int width) const {
        const double room = std::max(1.0, width - textInset() - dropHorizontalPadding);
        return QFontMetricsF(bannerFont()).boundingRect(QRectF(0, 0, room, 1e6), Qt::TextWordWrap, text_);
    }

    QString text_;
};

} // namespace

UninstallDropTarget::UninstallDropTarget(QWidget& area, std::function<void(const fs::path&)> onDrop, Timers& timers,
                                         Resolve resolve)
    : QObject(&area), area_(area), onDrop_(std::move(onDrop)), timers_(timers), resolve_(std::move(resolve)),
      outline_(new DropOutline(&area)), banner_(new RefusalBanner(&area)) {
    if (!resolve_) {
        // Without the installed applications: an AppImage is taken as it is.
        resolve_ = [](const fs::path& file) { return ChosenApplication::resolve(file, {}, {}, {}); };
    }
    area_.setAcceptDrops(true);
    area_.installEventFilter(this);
    outline_->hide();
    banner_->hide();
    layOut();
}

UninstallDropTarget::~UninstallDropTarget() { timers_.cancel(refusalTimer_); }

void UninstallDropTarget::keepClear(QWidget& part) { part.setProperty(keepClearProperty, true); }

std::optional<fs::path> UninstallDropTarget::localFile(const QUrl& url) {
    if (url.scheme() != QStringLiteral("file")) {
        return std::nullopt;
    }
    const QString host = url.host();
    if (!host.isEmpty() && host.compare(QStringLiteral("localhost"), Qt::CaseInsensitive) != 0) {
        return std::nullopt;
    }
    std::string path = url.path().toStdString();
    while (path.size() > 1 && path.back() == '/') {
        path.pop_back();
    }
    if (path.empty()) {
        return std::nullopt;
    }
    return fs::path(path);
}

void UninstallDropTarget::setTargeted(bool targeted) {
    isTargeted_ = targeted;
    outline_->setVisible(targeted);
    if (targeted) {
        outline_->raise();
        // A new drag hides a refusal at once.
        setRefusedDrop(false);
    }
}

bool UninstallDropTarget::drop(const QList<QUrl>& urls) {
    // The first application among the files is taken; the others are
    // ignored. Without one, the refusal says why of the file that came
    // closest (not installed, or this program itself, before "not an
    // application").
    std::optional<ChosenApplication> closest;
    for (const auto& url : urls) {
        const auto file = localFile(url);
        if (!file) {
            continue;
        }
        auto chosen = resolve_(*file);
        if (chosen.target) {
            setRefusedDrop(false);
            if (onDrop_) {
                onDrop_(*chosen.target);
            }
            return true;
        }
        if (!closest || (closest->refusal == ChosenApplication::Refusal::notAnApplication &&
                         chosen.refusal != ChosenApplication::Refusal::notAnApplication)) {
            closest = std::move(chosen);
        }
    }
    refuse(closest ? QString::fromStdString(closest->refusalText()) : localizedText("uninstall.target.refused"));
    return false;
}

void UninstallDropTarget::refuse(const QString& sentence) {
    static_cast<RefusalBanner*>(banner_)->setText(sentence);
    setRefusedDrop(false);
    setRefusedDrop(true);
}

void UninstallDropTarget::setRefusedDrop(bool refused) {
    if (refused == refusedDrop_) {
        return;
    }
    refusedDrop_ = refused;
    timers_.cancel(refusalTimer_);
    refusalTimer_ = 0;
    banner_->setVisible(refused);
    if (refused) {
        layOut();
        banner_->raise();
        refusalTimer_ = timers_.after(refusalShown, [this] {
            refusalTimer_ = 0;
            setRefusedDrop(false);
        });
    }
}

void UninstallDropTarget::layOut() {
    outline_->setGeometry(area_.rect());
    const QSize wanted = banner_->sizeHint();
    const int width = std::min(wanted.width(), std::max(0, area_.width() - 24));
    QRect placed((area_.width() - width) / 2, static_cast<int>(Spacing::large), width, banner_->heightForWidth(width));
    // The banner never covers a text field of the area (the picker's search)
    // or a part that asked to stay clear (the chosen application's header):
    // it goes below any of them it would meet.
    for (bool moved = true; moved;) {
        moved = false;
        for (const auto* field : area_.findChildren<QWidget*>()) {
            const bool staysClear =
                qobject_cast<const QLineEdit*>(field) != nullptr || field->property(keepClearProperty).toBool();
            if (!staysClear || !field->isVisibleTo(&area_)) {
                continue;
            }
            const QRect at(field->mapTo(&area_, QPoint(0, 0)), field->size());
            if (at.intersects(placed)) {
                placed.moveTop(at.bottom() + 1 + static_cast<int>(Spacing::large / 2));
                moved = true;
            }
        }
    }
    banner_->setGeometry(placed);
}

bool UninstallDropTarget::eventFilter(QObject* watched, QEvent* event) {
    if (watched != &area_) {
        return false;
    }
    switch (event->type()) {
    case QEvent::DragEnter: {
        auto* drag = static_cast<QDragEnterEvent*>(event);
        if (drag->mimeData() != nullptr && drag->mimeData()->hasUrls()) {
            drag->acceptProposedAction();
            setTargeted(true);
        }
        return true;
    }
    case QEvent::DragMove: {
        auto* drag = static_cast<QDragMoveEvent*>(event);
        if (drag->mimeData() != nullptr && drag->mimeData()->hasUrls()) {
            drag->acceptProposedAction();
        }
        return true;
    }
    case QEvent::DragLeave:
        setTargeted(false);
        return true;
    case QEvent::Drop: {
        auto* dropped = static_cast<QDropEvent*>(event);
        setTargeted(false);
        const bool taken = dropped->mimeData() != nullptr && drop(dropped->mimeData()->urls());
        if (taken) {
            dropped->acceptProposedAction();
        } else {
            dropped->ignore();
        }
        return true;
    }
    case QEvent::Resize:
        layOut();
        return false;
    case QEvent::Hide:
        // The refusal belongs to the area's time on screen.
        setRefusedDrop(false);
        setTargeted(false);
        return false;
    default:
        return false;
    }
}

} // namespace deruzev

#include "moc_UninstallDropTarget.cpp"
