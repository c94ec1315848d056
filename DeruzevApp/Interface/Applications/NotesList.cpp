#include "Interface/Applications/NotesList.h"

#include "Interface/Design/Components.h"
#include "Interface/Design/DisplayPath.h"
#include "Interface/Design/ItemRow.h"
#include "Interface/Design/Spacing.h"
#include "Interface/Design/SymbolGlyph.h"
#include "Interface/Design/Symbols.h"
#include "Store/Text/QtText.h"
#include "Support/Localization.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QHelpEvent>
#include <QPainter>
#include <QToolTip>
#include <cmath>

namespace deruzev {
namespace {

constexpr double topPadding = 4;
constexpr double notesSymbolSize = 13;
constexpr double notesLineGap = 2;

QFont headlineFont() { return Typography::system(RowText::caption, QFont::DemiBold); }
QFont notesTitleFont() { return Typography::system(RowText::callout); }
QFont warningFont() { return Typography::system(RowText::caption); }

QString headline() { return localizedText("uninstall.notes.title"); }

double notesTextWidth(double width) { return std::max(1.0, width - notesSymbolSize - Spacing::medium); }

QRectF notesWrapped(const QString& text, const QFont& font, double width) {
    return QFontMetricsF(font).boundingRect(QRectF(0, 0, width, 1e6), Qt::TextWordWrap, text);
}

QString noteTitleOf(const duruzivoza::CleanupItem& note) { return DisplayPath::visibleSentence(note.title); }

} // namespace

NotesList::NotesList(std::vector<duruzivoza::CleanupItem> notes, QWidget* parent) : QWidget(parent) {
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setNotes(std::move(notes));
}

void NotesList::setNotes(std::vector<duruzivoza::CleanupItem> notes) {
    notes_ = std::move(notes);
    announce();
    updateGeometry();
    update();
}

void NotesList::announce() {
    if (notes_.empty()) {
        setAccessibleName({});
        setAccessibleDescription({});
        return;
    }
    setAccessibleName(headline());
    QStringList lines;
    for (const auto& note : notes_) {
        QString line = noteTitleOf(note);
        if (note.warning) {
            line += QStringLiteral(": ") + DisplayPath::visibleSentence(*note.warning);
        }
        lines << line;
    }
    setAccessibleDescription(lines.join(QLatin1Char('\n')));
}

QStringList NotesList::warningLinesAt(std::size_t row, double width) const {
    const auto& note = notes_.at(row);
    if (!note.warning) {
        return {};
    }
    return linesCutAtEnd(DisplayPath::visibleSentence(*note.warning), warningFont(), notesTextWidth(width),
                         warningLines);
}

NotesList::Layout NotesList::layoutFor(double width) const {
    Layout out;
    if (notes_.empty()) {
        return out;
    }
    double y = topPadding;
    out.headline = QFontMetricsF(headlineFont()).lineSpacing();
    y += out.headline;
    const double column = notesTextWidth(width);
    for (std::size_t row = 0; row < notes_.size(); ++row) {
        y += Spacing::large;
        double height =
            std::max(notesSymbolSize, notesWrapped(noteTitleOf(notes_[row]), notesTitleFont(), column).height());
        const auto lines = warningLinesAt(row, width);
        if (!lines.isEmpty()) {
            height += notesLineGap + lines.size() * QFontMetricsF(warningFont()).lineSpacing();
        }
        out.rows.emplace_back(0, y, width, height);
        y += height;
    }
    out.height = std::ceil(y);
    return out;
}

QRectF NotesList::rowRect(std::size_t row) const { return layoutFor(width()).rows.at(row); }

std::optional<QString> NotesList::rowHelp(std::size_t row) const {
    const auto& note = notes_.at(row);
    if (!note.warning) {
        return std::nullopt;
    }
    return plainToolTip(DisplayPath::visibleSentence(*note.warning));
}

int NotesList::heightForWidth(int width) const { return static_cast<int>(layoutFor(width).height); }

QSize NotesList::sizeHint() const {
    const int width = std::max(this->width(), 320);
    return {width, heightForWidth(width)};
}

QSize NotesList::minimumSizeHint() const { return {0, notes_.empty() ? 0 : heightForWidth(std::max(width(), 1))}; }

void NotesList::paintEvent(QPaintEvent*) {
    if (notes_.empty()) {
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const auto shape = layoutFor(width());
    const bool rightToLeft = layoutDirection() == Qt::RightToLeft;
    const auto flip = [&](QRectF rect) {
        if (rightToLeft) {
            rect.moveLeft(width() - rect.right());
        }
        return rect;
    };
    const auto flags = [&](int more) { return more | (rightToLeft ? Qt::AlignRight : Qt::AlignLeft); };

    painter.setFont(headlineFont());
    painter.setPen(Brand::secondaryLabel().current());
    painter.drawText(flip(QRectF(0, topPadding, width(), shape.headline)), flags(Qt::AlignTop | Qt::TextSingleLine),
                     headline());

    const double column = notesTextWidth(width());
    for (std::size_t row = 0; row < notes_.size(); ++row) {
        const QRectF& box = shape.rows[row];
        const QFontMetricsF titleMetrics(notesTitleFont());
        // The symbol sits on the title's first baseline.
        const double symbolTop = box.top() + titleMetrics.ascent() - notesSymbolSize + 2;
        Symbols::paint(painter, flip(QRectF(0, symbolTop, notesSymbolSize, notesSymbolSize)),
                       QStringLiteral("info.circle"), Brand::tertiaryLabel().current());
        const double left = notesSymbolSize + Spacing::medium;
        const auto title = noteTitleOf(notes_[row]);
        const double titleHeight = notesWrapped(title, notesTitleFont(), column).height();
        painter.setFont(notesTitleFont());
        painter.setPen(Brand::label().current());
        painter.drawText(flip(QRectF(left, box.top(), column, titleHeight)), flags(Qt::AlignTop | Qt::TextWordWrap),
                         title);
        double y = box.top() + titleHeight + notesLineGap;
        painter.setFont(warningFont());
        painter.setPen(Brand::secondaryLabel().current());
        const double lineHeight = QFontMetricsF(warningFont()).lineSpacing();
        for (const auto& line : warningLinesAt(row, width())) {
            painter.drawText(flip(QRectF(left, y, column, lineHeight)), flags(Qt::AlignTop | Qt::TextSingleLine), line);
            y += lineHeight;
        }
    }
}

bool NotesList::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const auto shape = layoutFor(width());
        for (std::size_t row = 0; row < shape.rows.size(); ++row) {
            if (shape.rows[row].contains(help->pos()) && notes_[row].warning) {
                QToolTip::showText(help->globalPos(), *rowHelp(row), this, shape.rows[row].toRect());
                return true;
            }
        }
        QToolTip::hideText();
        event->ignore();
        return true;
    }
    return QWidget::event(event);
}

void NotesList::changeEvent(QEvent* event) {
    if (event->type() == QEvent::FontChange || event->type() == QEvent::LayoutDirectionChange) {
        updateGeometry();
    }
    QWidget::changeEvent(event);
}

} // namespace deruzev

#include "moc_NotesList.cpp"
