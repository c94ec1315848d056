#include "Interface/Cleanup/RunResultView.h"

#include "Interface/Cleanup/CleanupCard.h"
#include "Interface/Cleanup/GainBlock.h"
#include "Interface/Cleanup/OpenTrashButton.h"
#include "Interface/Cleanup/RunResultList.h"
#include "Interface/Design/CleanupText.h"
#include "Interface/Design/Components.h"
#include "Interface/Design/TokenLabel.h"
#include "Interface/Frame/FileReveal.h"
#include "Store/Sessions/CleanerStore.h"
#include "Store/Sessions/CleanupSession.h"
#include "Store/Text/QtText.h"
#include "Support/Localization.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace deruzev {

using duruzivoza::L;

namespace {

// The prominent button of the result: a real push button (so it can be the
// dialog's default) drawn as the primary capsule.
class ProminentButton : public QPushButton {
public:
    explicit ProminentButton(QString title) : QPushButton(std::move(title)) {
        setCursor(Qt::PointingHandCursor);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }

    QSize sizeHint() const override {
        const QFontMetricsF metrics(Typography::system(13, QFont::DemiBold));
        return {static_cast<int>(std::ceil(20 + metrics.horizontalAdvance(text()) + 20)),
                static_cast<int>(std::ceil(10 + metrics.height() + 10))};
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setOpacity(CapsuleButton::bodyOpacity(isEnabled(), isDown()));
        const QRectF body(rect());
        QPainterPath capsule;
        capsule.addRoundedRect(body, body.height() / 2, body.height() / 2);
        painter.fillPath(capsule, Brand::accent().current());
        painter.setPen(Brand::onTint().current());
        painter.setFont(Typography::system(13, QFont::DemiBold));
        painter.drawText(body, Qt::AlignCenter | Qt::TextSingleLine, text());
    }
};

} // namespace

RunResultView::RunResultView(CleanerStore& store, duruzivoza::RemovalRunResult result,
                             std::shared_ptr<FileReveal> reveal, QWidget* parent)
    : QWidget(parent), store_(store), title_(new TokenLabel(localizedText("result.title"), Brand::label())),
      gain_(new GainBlock(result)),
      summary_(new TokenLabel(
          qtText(L("result.summary", static_cast<long long>(result.removedCount()),
                   static_cast<long long>(result.skippedCount()), static_cast<long long>(result.failedCount()))),
          Brand::secondaryLabel())),
      list_(nullptr), openTrash_(new OpenTrashButton(result, std::move(reveal))),
      close_(new ProminentButton(localizedText("result.close"))) {
    const auto shared = std::make_shared<const duruzivoza::RemovalRunResult>(std::move(result));
    list_ = new RunResultList(shared, store_.homeDirectory());

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    title_->setTextFormat(Qt::PlainText);
    title_->setFont(CleanupText::title2());
    summary_->setTextFormat(Qt::PlainText);
    summary_->setFont(CleanupText::callout());
    column->addWidget(title_);
    column->addWidget(new CleanupCard({gain_}));
    column->addWidget(summary_);
    list_->setAccessibleName(title_->text());
    column->addWidget(list_, 1);

    auto* footer = new QHBoxLayout;
    footer->setSpacing(10);
    footer->addStretch(1);
    footer->addWidget(openTrash_, 0, Qt::AlignVCenter);
    footer->addWidget(close_, 0, Qt::AlignVCenter);
    column->addLayout(footer);

    close_->setDefault(true);
    close_->setAutoDefault(true);
    close_->setAccessibleName(close_->text());
    openTrash_->setAccessibleName(openTrash_->text());
    connect(close_, &QPushButton::clicked, this, [this] { store_.cleanup().closeCleanup(); });
    setFocusProxy(list_);
}

QString RunResultView::title() const { return title_->text(); }
QString RunResultView::summary() const { return summary_->text(); }

} // namespace deruzev

#include "moc_RunResultView.cpp"
