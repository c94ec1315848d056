#include "Interface/Applications/ApplicationPicker.h"

#include "Interface/Applications/UninstallDropTarget.h"
#include "Interface/Design/ApplicationIcons.h"
#include "Interface/Design/Components.h"
#include "Interface/Design/DesignTokens.h"
#include "Interface/Design/DisplayPath.h"
#include "Interface/Design/Spacing.h"
#include "Interface/Design/SymbolGlyph.h"
#include "Interface/Design/Symbols.h"
#include "Store/Text/QtText.h"
#include "Support/Localization.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QStyleOptionButton>
#include <QToolTip>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace deruzev {

using duruzivoza::L;
using PickerRowKind = ApplicationPickerModel::Row::Kind;

namespace {

QFont pickerTitleFont() { return Typography::system(13); }
QFont pickerCaptionFont() { return Typography::system(10); }
QFont headerFont() { return Typography::system(11, QFont::DemiBold); }
QFont pickerCalloutFont() { return Typography::system(12); }

constexpr double pickerRowHeight = 40;
// Room above and below a row's two lines, inside its rounded shape.
constexpr double rowTextPadding = 3;
constexpr double pickerHeaderHeight = 26;
constexpr double noteHeight = 64;

// What a row shows as its first and second line: outside text (names,
// folders) with controls and direction marks made visible.
QString shownTitle(const ApplicationPickerModel::Row& row) {
    return row.kind == PickerRowKind::application || row.kind == PickerRowKind::chosen ? DisplayPath::visible(row.title)
                                                                                       : qtText(row.title);
}

std::optional<QString> shownCaption(const ApplicationPickerModel::Row& row) {
    if (!row.caption) {
        return std::nullopt;
    }
    return row.kind == PickerRowKind::application || row.kind == PickerRowKind::chosen
               ? DisplayPath::visible(*row.caption)
               : qtText(*row.caption);
}

} // namespace

// MARK: - Delegate

QString ApplicationPickerDelegate::shownTitle(const ApplicationPickerModel::Row& row) {
    return deruzev::shownTitle(row);
}

ApplicationPickerDelegate::ApplicationPickerDelegate(const ApplicationPickerModel& model, QObject* parent)
    : QStyledItemDelegate(parent), model_(model) {}

QRectF ApplicationPickerDelegate::boxRect(const QRectF& rowRect) {
    return {rowRect.left() + Spacing::small, rowRect.center().y() - boxSide / 2, boxSide, boxSide};
}

namespace {

// The width rows are laid out in: the list's, when the option does not say.
double pickerRowWidth(const QStyleOptionViewItem& option) {
    if (const auto* view = qobject_cast<const QAbstractItemView*>(option.widget)) {
        return std::max(view->viewport()->width(), 100);
    }
    return std::max(option.rect.width(), 100);
}

// The room a row's texts have, beside its checkbox and icon.
double pickerTextWidth(double rowWidth, const ApplicationPickerModel::Row& row) {
    const double inner = rowWidth - 4 - 2 * Spacing::small;
    return std::max(0.0, inner - (row.hasCheckbox ? ApplicationPickerDelegate::boxSide + 8 : 0) -
                             ApplicationPickerDelegate::iconSide - 10);
}

// A localized title (the leftovers row) wraps onto a second line rather than
// being cut; an application's name stays on one line.
bool titleWraps(const ApplicationPickerModel::Row& row) { return row.kind == PickerRowKind::leftovers; }

double titleHeight(const ApplicationPickerModel::Row& row, double textWidth) {
    const QFontMetricsF metrics(pickerTitleFont());
    if (!titleWraps(row)) {
        return metrics.height();
    }
    const QRectF needed = metrics.boundingRect(QRectF(0, 0, textWidth, 2 * metrics.height() + 1),
                                               Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, shownTitle(row));
    return std::min(needed.height(), 2 * metrics.height());
}

} // namespace

QSize ApplicationPickerDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const double rowWidth = pickerRowWidth(option);
    const int width = static_cast<int>(rowWidth);
    const auto& row = model_.row(index.row());
    switch (row.kind) {
    case PickerRowKind::header:
        return {width, static_cast<int>(pickerHeaderHeight)};
    case PickerRowKind::note: {
        // The whole note shows, however many lines its language takes.
        const QRectF needed = QFontMetricsF(pickerCalloutFont())
                                  .boundingRect(QRectF(0, 0, rowWidth - 4 - 2 * Spacing::small, 10000),
                                                Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, shownTitle(row));
        return {width, static_cast<int>(std::ceil(std::max(noteHeight, needed.height() + 10)))};
    }
    default: {
        // Fonts with taller lines (Japanese, Chinese, Korean) make the row
        // taller rather than cut its title or its caption.
        const double title = titleHeight(row, pickerTextWidth(rowWidth, row));
        const double caption = row.caption ? 1 + QFontMetricsF(pickerCaptionFont()).height() : 0;
        return {width, static_cast<int>(std::ceil(std::max(pickerRowHeight, title + caption + 2 * rowTextPadding)))};
    }
    }
}

void ApplicationPickerDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                      const QModelIndex& index) const {
    const auto& row = model_.row(index.row());
    const QRectF rect = QRectF(option.rect).adjusted(2, 1, -2, -1);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    if (row.kind == PickerRowKind::header) {
        painter->setFont(headerFont());
        painter->setPen(Brand::secondaryLabel().current());
        painter->drawText(
            rect.adjusted(Spacing::small, 0, -Spacing::small, 0), Qt::AlignLeft | Qt::AlignBottom,
            QFontMetrics(headerFont())
                .elidedText(shownTitle(row), Qt::ElideRight, static_cast<int>(rect.width() - 2 * Spacing::small)));
        painter->restore();
        return;
    }
    if (row.kind == PickerRowKind::note) {
        painter->setFont(pickerCalloutFont());
        painter->setPen(Brand::secondaryLabel().current());
        painter->drawText(rect.adjusted(Spacing::small, 4, -Spacing::small, -4),
                          Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, shownTitle(row));
        painter->restore();
        return;
    }
    if (option.state & QStyle::State_Selected) {
        painter->fillPath(Brand::row().path(rect), Brand::rowSelected().current());
    } else if (option.state & QStyle::State_MouseOver) {
        painter->fillPath(Brand::row().path(rect), Brand::rowHover().current());
    }
    if (option.state & QStyle::State_HasFocus) {
        painter->setPen(QPen(Brand::accentStroke().current(), 1));
        painter->drawPath(Brand::row().path(rect.adjusted(0.5, 0.5, -0.5, -0.5)));
    }
    double x = rect.left() + Spacing::small;
    if (row.hasCheckbox) {
        QStyleOptionButton box;
        box.rect = boxRect(rect).toRect();
        box.state = QStyle::State_Enabled | (model_.isInBatch(row.url) ? QStyle::State_On : QStyle::State_Off);
        const QWidget* widget = option.widget;
        QStyle* style = widget != nullptr ? widget->style() : QApplication::style();
        style->drawPrimitive(QStyle::PE_IndicatorCheckBox, &box, painter, widget);
        x += boxSide + 8;
    }
    const QRectF iconRect(x, rect.center().y() - iconSide / 2, iconSide, iconSide);
    if (row.iconPath) {
        const QIcon icon = ApplicationIcons::current(*row.iconPath);
        if (!icon.isNull()) {
            icon.paint(painter, iconRect.toRect());
        }
    } else if (row.symbolName) {
        const QRectF symbolRect(iconRect.center().x() - 7, iconRect.center().y() - 7, 14, 14);
        Symbols::paint(*painter, symbolRect, qtText(*row.symbolName), Brand::labelBlue().current());
    }
    x += iconSide + 10;
    const double textWidth = std::max(0.0, rect.right() - Spacing::small - x);
    const QFontMetricsF titleMetrics(pickerTitleFont());
    const QFontMetricsF captionMetrics(pickerCaptionFont());
    const auto caption = shownCaption(row);
    const double titleLines = titleHeight(row, textWidth);
    const double textHeight = titleLines + (caption ? 1 + captionMetrics.height() : 0);
    double y = rect.center().y() - textHeight / 2;
    painter->setFont(pickerTitleFont());
    painter->setPen(Brand::label().current());
    if (titleWraps(row)) {
        painter->drawText(QRectF(x, y, textWidth, titleLines), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
                          shownTitle(row));
    } else {
        painter->drawText(QRectF(x, y, textWidth, titleLines), Qt::AlignLeft | Qt::AlignVCenter,
                          titleMetrics.elidedText(shownTitle(row), Qt::ElideRight, textWidth));
    }
    if (caption) {
        y += titleLines + 1;
        painter->setFont(pickerCaptionFont());
        painter->setPen(Brand::secondaryLabel().current());
        painter->drawText(QRectF(x, y, textWidth, captionMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                          captionMetrics.elidedText(*caption, Qt::ElideMiddle, textWidth));
    }
    painter->restore();
}

bool ApplicationPickerDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view,
                                          const QStyleOptionViewItem& option, const QModelIndex& index) {
    if (event->type() == QEvent::ToolTip && index.isValid() && model_.row(index.row()).hasCheckbox &&
        boxRect(QRectF(option.rect).adjusted(2, 1, -2, -1)).contains(event->pos())) {
        QToolTip::showText(event->globalPos(), plainToolTip(localizedText("uninstall.batch.check")), view);
        return true;
    }
    QToolTip::hideText();
    return true;
}

// MARK: - List

ApplicationPickerList::ApplicationPickerList(ApplicationPickerModel& model, QWidget* parent)
    : QListView(parent), model_(model) {
    setModel(&model_);
    setItemDelegate(new ApplicationPickerDelegate(model_, this));
    setSelectionMode(QAbstractItemView::SingleSelection);
    setUniformItemSizes(false);
    setMouseTracking(true);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setAttribute(Qt::WA_MacShowFocusRect, false);
    viewport()->setAutoFillBackground(false);
    setAccessibleName(localizedText("uninstall.picker.list"));
}

QRect ApplicationPickerList::boxRect(int row) const {
    if (row < 0 || row >= model_.rowCount() || !model_.row(row).hasCheckbox) {
        return {};
    }
    const QRectF rect = QRectF(visualRect(model_.index(row))).adjusted(2, 1, -2, -1);
    return ApplicationPickerDelegate::boxRect(rect).toAlignedRect();
}

void ApplicationPickerList::toggleBox(int row) {
    const auto& shown = model_.row(row);
    if (!shown.hasCheckbox) {
        return;
    }
    // The box changes the batch only, never the selection.
    model_.setInBatch(shown.url, !model_.isInBatch(shown.url));
    viewport()->update(visualRect(model_.index(row)));
}

void ApplicationPickerList::mousePressEvent(QMouseEvent* event) {
    const QModelIndex at = indexAt(event->position().toPoint());
    if (at.isValid() && event->button() == Qt::LeftButton &&
        boxRect(at.row()).adjusted(-3, -3, 3, 3).contains(event->position().toPoint())) {
        toggleBox(at.row());
        event->accept();
        return;
    }
    QListView::mousePressEvent(event);
}

void ApplicationPickerList::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Space && event->modifiers() == Qt::NoModifier && currentIndex().isValid() &&
        model_.row(currentIndex().row()).hasCheckbox) {
        toggleBox(currentIndex().row());
        event->accept();
        return;
    }
    QListView::keyPressEvent(event);
}

// MARK: - Picker

ApplicationPicker::ApplicationPicker(CleanerStore& store, InstalledApplicationIndex& index, UserDefaults* defaults,
                                     QWidget* parent)
    : QWidget(parent), model_(new ApplicationPickerModel(store, index, defaults, this)), search_(new QLineEdit(this)),
      order_(nullptr), measuringNote_(new QLabel(this)), list_(new ApplicationPickerList(*model_, this)),
      choose_(new QPushButton(this)) {
    setFixedWidth(width);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* header = new QVBoxLayout;
    header->setContentsMargins(12, 12, 12, 12);
    header->setSpacing(8);
    const QString searchTitle = localizedText("uninstall.installed.search");
    search_->setPlaceholderText(searchTitle);
    search_->setAccessibleName(searchTitle);
    search_->setClearButtonEnabled(true);
    header->addWidget(search_);

    QStringList orderTitles;
    for (const auto order : ApplicationOrders::allCases) {
        orderTitles << localizedText(ApplicationOrders::labelKey(order));
    }
    order_ = new SegmentedControl(orderTitles, this);
    order_->setAccessibleName(localizedText("uninstall.order"));
    auto* segments = new QHBoxLayout;
    segments->setContentsMargins(0, 0, 0, 0);
    segments->addWidget(order_);
    segments->addStretch(1);
    header->addLayout(segments);

    measuringNote_->setText(localizedText("uninstall.order.measuring"));
    measuringNote_->setTextFormat(Qt::PlainText);
    measuringNote_->setFont(pickerCaptionFont());
    measuringNote_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    QPalette notePalette = measuringNote_->palette();
    notePalette.setColor(QPalette::WindowText, Brand::secondaryLabel().current());
    measuringNote_->setPalette(notePalette);
    header->addWidget(measuringNote_);
    column->addLayout(header);
    // A refused drop's banner never covers the order buttons or the note
    // under them (the search field stays clear as any text field does).
    UninstallDropTarget::keepClear(*order_);
    UninstallDropTarget::keepClear(*measuringNote_);

    column->addWidget(list_, 1);

    // A hairline in the pane's divider colour, as the line beside the list;
    // left to the style it was drawn in the text colour, a black bar.
    auto* divider = new QFrame(this);
    divider->setObjectName(QStringLiteral("pickerDivider"));
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Plain);
    divider->setFixedHeight(1);
    divider->setStyleSheet(QStringLiteral("color: rgba(127, 127, 127, 90);"));
    column->addWidget(divider);

    const QString chooseTitle = localizedText("uninstall.target.choose");
    choose_->setText(chooseTitle);
    choose_->setAccessibleName(chooseTitle);
    choose_->setFlat(true);
    choose_->setAutoDefault(false);
    choose_->setFont(pickerCalloutFont());
    choose_->setStyleSheet(QStringLiteral("QPushButton { text-align: left; padding: 12px; color: %1; }")
                               .arg(Brand::accent().current().name()));
    column->addWidget(choose_);

    connect(search_, &QLineEdit::textChanged, this,
            [this](const QString& text) { model_->setQuery(text.toStdString()); });
    connect(order_, &SegmentedControl::chosen, this,
            [this](int picked) { model_->setOrder(ApplicationOrders::allCases.at(static_cast<std::size_t>(picked))); });
    connect(model_, &ApplicationPickerModel::orderChanged, this, &ApplicationPicker::showOrder);
    connect(model_, &ApplicationPickerModel::measuringNoteChanged, this,
            [this] { measuringNote_->setVisible(model_->showsMeasuringNote()); });
    connect(choose_, &QPushButton::clicked, this, &ApplicationPicker::chooseElsewhere);

    // The list's current row is the selection; the model's selection is
    // shown again whenever the rows are worked out anew.
    connect(list_->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        if (showingSelection_) {
            return;
        }
        const auto selected = list_->selectionModel()->selectedIndexes();
        if (selected.size() != 1) {
            return;
        }
        if (const auto& tag = model_->row(selected.front().row()).tag) {
            model_->setSelection(*tag);
        }
    });
    connect(model_, &QAbstractItemModel::modelReset, this, &ApplicationPicker::showSelection);
    connect(model_, &ApplicationPickerModel::selectionChanged, this, &ApplicationPicker::showSelection);
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive) {
            applicationBecameActive();
        }
    });
    showOrder();
    measuringNote_->setVisible(model_->showsMeasuringNote());
    showSelection();
}

int ApplicationPicker::orderIndex(ApplicationOrder order) {
    for (std::size_t i = 0; i < ApplicationOrders::allCases.size(); ++i) {
        if (ApplicationOrders::allCases[i] == order) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

void ApplicationPicker::applicationBecameActive() {
    model_->reevaluate();
    model_->applicationBecameActive();
}

void ApplicationPicker::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    model_->reevaluate();
    model_->appeared();
}

void ApplicationPicker::showOrder() { order_->setSelectedIndex(orderIndex(model_->order())); }

void ApplicationPicker::showSelection() {
    showingSelection_ = true;
    const int row = model_->selection() ? model_->rowOf(*model_->selection()) : -1;
    if (row >= 0) {
        list_->selectionModel()->setCurrentIndex(model_->index(row), QItemSelectionModel::ClearAndSelect);
    } else {
        list_->selectionModel()->clearSelection();
        list_->selectionModel()->setCurrentIndex({}, QItemSelectionModel::NoUpdate);
    }
    showingSelection_ = false;
}

} // namespace deruzev

#include "moc_ApplicationPicker.cpp"
