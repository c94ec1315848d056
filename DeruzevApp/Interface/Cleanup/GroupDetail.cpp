#include "Interface/Cleanup/GroupDetail.h"

#include "Interface/Cleanup/GroupItemsList.h"
#include "Interface/Design/Components.h"
#include "Interface/Design/Symbols.h"
#include "Interface/Design/TokenLabel.h"
#include "Interface/Frame/SideDetailLayout.h"
#include "Store/Cleanup/GroupSymbol.h"
#include "Store/Sessions/ModuleGroup.h"
#include "Store/Sessions/ModuleRow.h"
#include "Store/Text/QtText.h"
#include "Store/Text/StoreTexts.h"
#include "Support/Localization.h"

#include <QKeyEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace deruzev {
namespace {

// The group's symbol in the tab's tint.
class SymbolBadge : public QWidget {
public:
    SymbolBadge(QString symbol, double points, QWidget* parent = nullptr)
        : QWidget(parent), symbol_(std::move(symbol)), points_(points) {
        setFixedSize(26, 26);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QRectF box(0, 0, points_, points_);
        box.moveCenter(QRectF(rect()).center());
        Symbols::paint(painter, box, symbol_, TabTint::of(this).current());
    }

private:
    QString symbol_;
    double points_;
};

} // namespace

GroupDetail::GroupDetail(CleanerStore& store, const CleanerStore::Module& module, CleanerStore::Group group,
                         Timers& timers, QWidget* parent)
    : QWidget(parent), store_(store), timers_(timers) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    build(module, std::move(group));
}

QString GroupDetail::summary(const CleanerStore::Module& module, const CleanerStore::Group& group) {
    static const QString separator = QStringLiteral(" \u00B7 ");
    QString text = QString::fromStdString(module.title) + separator +
                   qtText(duruzivoza::L("ui.item_count", static_cast<std::int64_t>(group.items.size())));
    if (group.totalBytes.bytes >= 1) {
        text += separator + QString::fromStdString(formatted(group.totalBytes));
    }
    return text;
}

void GroupDetail::build(const CleanerStore::Module& module, CleanerStore::Group group) {
    auto* column = static_cast<QVBoxLayout*>(layout());
    if (header_) {
        column->removeWidget(header_);
        header_->deleteLater();
    }
    auto* line = new TokenLabel(summary(module, group), Brand::secondaryLabel());
    line->setTextFormat(Qt::PlainText);
    line->setFont(Typography::monospaced(11.5));
    line->setWordWrap(true);
    summary_ = line;
    header_ = new SideDetailHeader(QString::fromStdString(group.title),
                                   new SymbolBadge(QString::fromStdString(GroupSymbol::name(group.id)), 17), line);
    column->insertWidget(0, header_);
    auto shared = std::make_shared<const CleanerStore::Group>(std::move(group));
    if (list_) {
        list_->setGroup(module, std::move(shared));
    } else {
        list_ = new GroupItemsList(store_, module, std::move(shared), GroupItemsList::Placement::detail, timers_);
        column->addWidget(list_, 1);
    }
}

void GroupDetail::setGroup(const CleanerStore::Module& module, CleanerStore::Group group) {
    build(module, std::move(group));
}

QString GroupDetail::shownSummary() const { return static_cast<const TokenLabel*>(summary_)->text(); }

void GroupDetail::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        emit closeRequested();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

} // namespace deruzev

#include "moc_GroupDetail.cpp"
