#include "Interface/Access/PermissionList.h"

#include "Interface/Design/Components.h"
#include "Interface/Design/DesignTokens.h"
#include "Interface/Design/Spacing.h"
#include "Interface/Design/Symbols.h"
#include "Interface/Frame/GlanceSection.h"
#include "Store/Text/QtText.h"
#include "Support/Localization.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <variant>

namespace deruzev {
namespace {

using duruzivoza::L;
using duruzivoza::PermissionEntry;
using duruzivoza::PermissionStatus;

constexpr double iconWidth = 18;

QFont permissionCallout(QFont::Weight weight = QFont::Normal) { return Typography::system(12, weight); }
QFont permissionCaption(QFont::Weight weight = QFont::Normal) { return Typography::system(10, weight); }
QFont buttonFont() { return Typography::system(11); }

bool isFolder(const PermissionEntry& entry) {
    return std::holds_alternative<PermissionEntry::PersonalFolder>(entry.gate);
}

double permissionWrappedHeight(const QString& text, const QFont& font, double width) {
    if (text.isEmpty()) {
        return 0;
    }
    return std::ceil(
        QFontMetricsF(font).boundingRect(QRectF(0, 0, std::max(1.0, width), 1e6), Qt::TextWordWrap, text).height());
}

QString buttonTitle(PermissionListModel::Action action) {
    return localizedText(action == PermissionListModel::Action::grant ? "permission.grant" : "access.settings.open");
}

QSizeF permissionButtonSize(PermissionListModel::Action action) {
    const QFontMetricsF metrics(buttonFont());
    return {std::ceil(metrics.horizontalAdvance(buttonTitle(action))) + 16, std::ceil(metrics.height()) + 6};
}

QString detailText() { return localizedText("permission.full_disk_access.detail"); }

} // namespace

PermissionRows::PermissionRows(PermissionListModel& model, QString quitPromptHint, QWidget* parent)
    : QWidget(parent), model_(&model), hint_(std::move(quitPromptHint)),
      keyboard_(
          *this, [this] { return pressable(); }, [this](std::size_t entry) { press(entry); },
          [this] { describeFocus(); }) {
    setFocusPolicy(Qt::StrongFocus);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    connect(model_, &PermissionListModel::entriesChanged, this, &PermissionRows::relayout);
    connect(model_, &PermissionListModel::isGrantingChanged, this, qOverload<>(&QWidget::update));
    relayout();
}

PermissionRows::Laid PermissionRows::layoutFor(double width) const {
    Laid laid;
    const auto& entries = model_->entries();
    const double left = horizontalPadding;
    const double inner = std::max(1.0, width - 2 * horizontalPadding);
    const double titleHeight = QFontMetricsF(permissionCallout(QFont::DemiBold)).height();
    double y = 0;
    for (std::size_t index = 0; index < entries.size(); ++index) {
        const auto& entry = entries[index];
        Row row;
        if (index > 0) {
            y += 1; // the divider
        }
        if (isFolder(entry) && index > 0 && !isFolder(entries[index - 1])) {
            row.headerTop = y + 14;
            row.headerHeight =
                QFontMetricsF(permissionCaption(QFont::DemiBold)).height() + 2 +
                permissionWrappedHeight(localizedText("permission.folder.detail"), permissionCaption(), inner);
            y = row.headerTop + row.headerHeight + 2;
        }
        row.top = y;
        const auto action = model_->action(entry);
        const QString word = localizedText(model_->wordKey(entry));
        const double wordWidth = std::ceil(QFontMetricsF(permissionCallout()).horizontalAdvance(word));
        double right = left + inner;
        if (action != PermissionListModel::Action::none) {
            const QSizeF size = permissionButtonSize(action);
            row.button = QRectF(right - size.width(), y + rowPadding, size.width(), size.height());
            right = row.button.left() - Spacing::large;
        }
        row.word = QRectF(right - wordWidth, y + rowPadding, wordWidth, titleHeight);
        const double textLeft = left + iconWidth + Spacing::large;
        const double textWidth = std::max(1.0, row.word.left() - Spacing::large - textLeft);
        double textHeight = titleHeight;
        if (!isFolder(entry)) {
            textHeight += 2 + permissionWrappedHeight(detailText(), permissionCaption(), textWidth);
            if (model_->showsQuitPromptHint(entry) && !hint_.isEmpty()) {
                textHeight += 2 + permissionWrappedHeight(hint_, permissionCaption(), textWidth);
            }
        }
        row.text = QRectF(textLeft, y + rowPadding, textWidth, textHeight);
        const double content = std::max({textHeight, row.button.height(), titleHeight});
        row.height = content + 2 * rowPadding;
        y += row.height;
        laid.rows.push_back(row);
    }
    laid.height = std::ceil(y);
    return laid;
}

int PermissionRows::heightForWidth(int width) const { return static_cast<int>(layoutFor(width).height); }

QSize PermissionRows::sizeHint() const { return {420, heightForWidth(420)}; }

void PermissionRows::relayout() {
    laid_ = layoutFor(std::max(width(), 1));
    if (const auto& focused = keyboard_.reached(); focused && *focused >= laid_.rows.size()) {
        keyboard_.reach(std::nullopt);
    }
    setFixedHeight(static_cast<int>(laid_.height));
    updateGeometry();
    update();
}

QRectF PermissionRows::rowRect(std::size_t entry) const {
    if (entry >= laid_.rows.size()) {
        return {};
    }
    return {0, laid_.rows[entry].top, static_cast<double>(width()), laid_.rows[entry].height};
}

QRectF PermissionRows::buttonRect(std::size_t entry) const {
    if (entry >= laid_.rows.size() || laid_.rows[entry].button.isEmpty()) {
        return {};
    }
    QRectF button = laid_.rows[entry].button;
    if (layoutDirection() == Qt::RightToLeft) {
        button.moveLeft(width() - button.right());
    }
    return button;
}

QRectF PermissionRows::headerRect() const {
    for (const auto& row : laid_.rows) {
        if (row.headerTop >= 0) {
            return {horizontalPadding, row.headerTop, width() - 2 * horizontalPadding, row.headerHeight};
        }
    }
    return {};
}

std::vector<double> PermissionRows::dividerTops() const {
    std::vector<double> tops;
    for (std::size_t index = 1; index < laid_.rows.size(); ++index) {
        const auto& row = laid_.rows[index];
        tops.push_back((row.headerTop >= 0 ? row.headerTop - 14 : row.top) - 1);
    }
    return tops;
}

bool PermissionRows::showsHint(std::size_t entry) const {
    const auto& entries = model_->entries();
    return entry < entries.size() && !hint_.isEmpty() && model_->showsQuitPromptHint(entries[entry]);
}

std::vector<std::size_t> PermissionRows::pressable() const {
    std::vector<std::size_t> found;
    for (std::size_t index = 0; index < laid_.rows.size(); ++index) {
        if (!laid_.rows[index].button.isEmpty()) {
            found.push_back(index);
        }
    }
    return found;
}

void PermissionRows::press(std::size_t entry) {
    const auto& entries = model_->entries();
    if (entry >= entries.size()) {
        return;
    }
    switch (model_->action(entries[entry])) {
    case PermissionListModel::Action::grant:
        model_->grantPersonalFolders();
        break;
    case PermissionListModel::Action::settings:
        model_->openFullDiskAccessSettings();
        break;
    case PermissionListModel::Action::none:
        break;
    }
}

void PermissionRows::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    paintCardSurface(painter, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const auto placed = [&](QRectF local) {
        if (rtl) {
            local.moveLeft(width() - local.right());
        }
        return local;
    };
    const Qt::Alignment leading = rtl ? Qt::AlignRight : Qt::AlignLeft;
    const QColor primary = Brand::label().current();
    const QColor secondary = Brand::secondaryLabel().current();
    QColor divider = secondary;
    divider.setAlphaF(0.5 * 0.5);
    const auto& entries = model_->entries();
    for (double top : dividerTops()) {
        painter.fillRect(QRectF(horizontalPadding, top, width() - 2 * horizontalPadding, 1), divider);
    }
    const QString folderDetail = localizedText("permission.folder.detail");
    for (std::size_t index = 0; index < laid_.rows.size() && index < entries.size(); ++index) {
        const auto& row = laid_.rows[index];
        const auto& entry = entries[index];
        if (row.headerTop >= 0) {
            const QRectF header = headerRect();
            const double first = QFontMetricsF(permissionCaption(QFont::DemiBold)).height();
            painter.setFont(permissionCaption(QFont::DemiBold));
            painter.setPen(primary);
            painter.drawText(placed(QRectF(header.left(), header.top(), header.width(), first)),
                             leading | Qt::AlignVCenter | Qt::TextSingleLine,
                             localizedText("permission.personal_folders"));
            painter.setFont(permissionCaption());
            painter.setPen(secondary);
            painter.drawText(
                placed(QRectF(header.left(), header.top() + first + 2, header.width(), header.height() - first - 2)),
                leading | Qt::AlignTop | Qt::TextWordWrap, folderDetail);
        }
        // Symbol, aligned with the title's line.
        const double titleHeight = QFontMetricsF(permissionCallout(QFont::DemiBold)).height();
        const QRectF icon(horizontalPadding, row.text.top() + (titleHeight - 13) / 2, iconWidth, 13);
        Symbols::paint(painter, placed(icon),
                       isFolder(entry) ? QStringLiteral("folder") : QStringLiteral("externaldrive.badge.person.crop"),
                       Brand::accent().current());
        painter.setFont(permissionCallout(QFont::DemiBold));
        painter.setPen(primary);
        painter.drawText(placed(QRectF(row.text.left(), row.text.top(), row.text.width(), titleHeight)),
                         leading | Qt::AlignVCenter | Qt::TextSingleLine,
                         QFontMetricsF(permissionCallout(QFont::DemiBold))
                             .elidedText(qtText(entry.title), Qt::ElideMiddle, row.text.width()));
        if (!isFolder(entry)) {
            painter.setFont(permissionCaption());
            painter.setPen(secondary);
            double y = row.text.top() + titleHeight + 2;
            const double detailHeight = permissionWrappedHeight(detailText(), permissionCaption(), row.text.width());
            painter.drawText(placed(QRectF(row.text.left(), y, row.text.width(), detailHeight)),
                             leading | Qt::AlignTop | Qt::TextWordWrap, detailText());
            if (showsHint(index)) {
                y += detailHeight + 2;
                painter.drawText(placed(QRectF(row.text.left(), y, row.text.width(), row.text.bottom() - y)),
                                 leading | Qt::AlignTop | Qt::TextWordWrap, hint_);
            }
        }
        painter.setFont(permissionCallout());
        painter.setPen(model_->warns(entry) ? Brand::attention().current() : secondary);
        painter.drawText(placed(row.word), Qt::AlignCenter | Qt::TextSingleLine, localizedText(model_->wordKey(entry)));
        if (!row.button.isEmpty()) {
            const QRectF button = placed(row.button);
            const bool enabled = !(model_->isGranting() && model_->action(entry) == PermissionListModel::Action::grant);
            painter.save();
            painter.setOpacity(enabled ? 1.0 : 0.45);
            painter.setPen(QPen(secondary, 1));
            painter.setBrush(Qt::NoBrush);
            painter.drawRoundedRect(button.adjusted(0.5, 0.5, -0.5, -0.5), 5, 5);
            painter.setPen(primary);
            painter.setFont(buttonFont());
            painter.drawText(button, Qt::AlignCenter | Qt::TextSingleLine, buttonTitle(model_->action(entry)));
            painter.restore();
            if (keyboard_.showsFocus(index)) {
                painter.setPen(QPen(Brand::accent().current(), 2));
                painter.drawRoundedRect(button.adjusted(-2, -2, 2, 2), 6, 6);
            }
        }
    }
}

void PermissionRows::mousePressEvent(QMouseEvent* event) {
    for (std::size_t index : pressable()) {
        if (buttonRect(index).contains(event->position())) {
            keyboard_.click(index);
            return;
        }
    }
    QWidget::mousePressEvent(event);
}

void PermissionRows::describeFocus() {
    const auto& focused = keyboard_.reached();
    const auto& entries = model_->entries();
    if (focused && *focused < entries.size()) {
        ListKeyboardEvents::announce(*this, qtText(entries[*focused].title) + QStringLiteral(": ") +
                                                buttonTitle(model_->action(entries[*focused])));
    }
}

void PermissionRows::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    relayout();
}

void PermissionRows::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LayoutDirectionChange || event->type() == QEvent::FontChange) {
        relayout();
    }
    QWidget::changeEvent(event);
}

PermissionList::PermissionList(std::unique_ptr<PermissionRescanTarget> store, PermissionListModel* model,
                               QString quitPromptHint, ActivationWatch activation, QWidget* parent)
    : QWidget(parent), store_(std::move(store)), model_(model) {
    model_->setParent(this);
    rows_ = new PermissionRows(*model_, std::move(quitPromptHint));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(new GlanceSection(localizedText("permission.title"), localizedText("permission.intro"), rows_));
    if (!activation) {
        activation = [](QObject* context, std::function<void()> then) {
            QObject::connect(qGuiApp, &QGuiApplication::applicationStateChanged, context,
                             [then](Qt::ApplicationState state) {
                                 if (state == Qt::ApplicationActive) {
                                     then();
                                 }
                             });
        };
    }
    auto* list = model_;
    activation(model_, [list] { list->reload(); });
}

PermissionList::~PermissionList() {
    // The rows read the model, and the model the store: they go first.
    delete rows_;
    delete model_;
}

void PermissionList::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    model_->reload();
}

} // namespace deruzev

#include "moc_PermissionList.cpp"
