#include "Interface/Memory/DockerMemoryCard.h"

#include "Interface/Design/Components.h"
#include "Interface/Design/ConfirmingButton.h"
#include "Interface/Design/TokenLabel.h"
#include "Interface/Frame/Workspace.h"
#include "Store/Sessions/ProcessControls.h"
#include "Store/Text/QtText.h"
#include "Support/ByteCountText.h"
#include "Support/Localization.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace deruzev {
namespace {

QString dockerBytes(std::int64_t count) { return qtText(duruzivoza::ByteCountText::numericFile(count)); }

// A plain flat button whose face is a chip.
class DockerChipButton : public QAbstractButton {
public:
    DockerChipButton(QWidget* face, QWidget* parent) : QAbstractButton(parent), face_(face) {
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        face->setAttribute(Qt::WA_TransparentForMouseEvents);
        layout->addWidget(face);
        setCursor(Qt::PointingHandCursor);
    }
    QSize sizeHint() const override { return face_->sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override {}

private:
    QWidget* face_;
};

TokenLabel* dockerWrapped(const QString& words, double points, const AppearanceColor& colour) {
    auto* label = new TokenLabel(words, colour);
    label->setFont(Typography::system(points));
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);
    return label;
}

void clearDockerLayout(QLayout* layout) {
    while (auto* entry = layout->takeAt(0)) {
        if (auto* widget = entry->widget()) {
            delete widget;
        } else if (auto* inner = entry->layout()) {
            clearDockerLayout(inner);
        }
        delete entry;
    }
}

} // namespace

DockerMemoryCard::DockerMemoryCard(CleanerStore& store, std::function<void()> reload, Timers& timers, QWidget* parent)
    : QWidget(parent), store_(store), reload_(std::move(reload)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 10, 0, 0);
    column->setSpacing(10);
    column->addWidget(new MonoLabel(localizedText("docker.memory.title"), QStringLiteral("shippingbox"),
                                    Brand::secondaryLabel(), 1.4));
    auto* content = new QWidget;
    auto* rows = new QVBoxLayout(content);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(12);
    figures_ = new QHBoxLayout;
    figures_->setSpacing(32);
    rows->addLayout(figures_);
    advice_ = new QVBoxLayout;
    advice_->setSpacing(12);
    rows->addLayout(advice_);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    restart_ = new ConfirmingButton(
        [this] { restartHolder(); }, new MonoChip(localizedText("docker.memory.restart"), std::nullopt),
        new MonoChip(localizedText("docker.memory.restart.confirm"), Brand::danger()), nullptr, timers);
    restart_->setAccessibleName(localizedText("docker.memory.restart"));
    open_ = new DockerChipButton(new MonoChip(localizedText("docker.memory.open"), std::nullopt), nullptr);
    open_->setAccessibleName(localizedText("docker.memory.open"));
    connect(open_, &QAbstractButton::clicked, this, &DockerMemoryCard::openApplication);
    buttons->addWidget(restart_);
    buttons->addWidget(open_);
    buttons->addStretch(1);
    rows->addLayout(buttons);
    warning_ = dockerWrapped(localizedText("docker.memory.restart.warning"), 10.5, Brand::secondaryLabel());
    rows->addWidget(warning_);
    column->addWidget(new Card(16, content));
}

DockerMemoryCard::~DockerMemoryCard() { *alive_ = false; }

std::vector<duruzivoza::DockerMemoryAdvice>
DockerMemoryCard::adviceFor(const duruzivoza::DockerMemory& memory,
                            const std::optional<duruzivoza::MemoryHolder>& holder) {
    return memory.advice(holder ? std::optional<std::int64_t>(holder->footprintBytes()) : std::nullopt);
}

bool DockerMemoryCard::showsRestart(const duruzivoza::DockerMemory& memory,
                                    const std::optional<duruzivoza::MemoryHolder>& holder) {
    if (!holder || !holder->canEnd()) {
        return false;
    }
    for (const auto& advice : adviceFor(memory, holder)) {
        if (advice.kind() == duruzivoza::DockerMemoryAdvice::Kind::restart) {
            return true;
        }
    }
    return false;
}

bool DockerMemoryCard::showsRestartButton() const { return !restart_->isHidden(); }
bool DockerMemoryCard::showsOpenButton() const { return !open_->isHidden(); }
bool DockerMemoryCard::showsWarning() const { return !warning_->isHidden(); }

void DockerMemoryCard::setReading(const duruzivoza::DockerMemory& memory,
                                  std::optional<duruzivoza::MemoryHolder> holder) {
    memory_ = memory;
    holder_ = std::move(holder);
    const auto& workspace = Workspace::shared();
    application_ = workspace.containerApplication(store_.homeDirectory());
    rebuild();
}

void DockerMemoryCard::rebuild() {
    clearDockerLayout(figures_);
    clearDockerLayout(advice_);
    figureLabels_.clear();
    figureValues_.clear();
    adviceLines_.clear();
    auto figure = [&](const QString& label, const QString& value, std::optional<QString> foot) {
        figureLabels_.push_back(label);
        figureValues_.push_back(value);
        auto* stack = new QVBoxLayout;
        stack->setSpacing(3);
        stack->addWidget(new MonoFoot(label));
        auto* shown = new QLabel(value);
        shown->setTextFormat(Qt::PlainText);
        shown->setFont(Typography::monospaced(18, QFont::DemiBold));
        stack->addWidget(shown);
        if (foot) {
            stack->addWidget(new MonoFoot(*foot));
        }
        stack->addStretch(1);
        figures_->addLayout(stack);
    };
    // An engine running natively has no machine of its own: no limit to show.
    if (!memory_.runsNatively) {
        figure(localizedText("docker.memory.allocated"),
               qtText(duruzivoza::L("docker.memory.gigabytes", memory_.configuredGigabytes())), std::nullopt);
    }
    if (holder_) {
        figure(localizedText("docker.memory.held"), dockerBytes(holder_->footprintBytes()), std::nullopt);
    }
    figure(localizedText("docker.memory.used"), dockerBytes(memory_.containersUsedBytes),
           qtText(duruzivoza::L("docker.memory.containers", memory_.runningContainers)));
    figures_->addStretch(1);

    const auto advice = adviceFor(memory_, holder_);
    if (advice.empty()) {
        adviceLines_.push_back(localizedText("docker.memory.fine"));
    }
    for (const auto& entry : advice) {
        if (entry.kind() == duruzivoza::DockerMemoryAdvice::Kind::restart) {
            adviceLines_.push_back(qtText(duruzivoza::L("docker.memory.restart.advice",
                                                        duruzivoza::ByteCountText::numericFile(entry.excessBytes()))));
        } else {
            adviceLines_.push_back(qtText(duruzivoza::L(
                "docker.memory.limit.advice", memory_.configuredGigabytes(),
                duruzivoza::ByteCountText::numericFile(memory_.containersUsedBytes), entry.toGigabytes())));
        }
    }
    for (const auto& line : adviceLines_) {
        advice_->addWidget(dockerWrapped(line, 12.5, Brand::label()));
    }
    const bool restart = showsRestart(memory_, holder_);
    restart_->setHidden(!restart);
    restart_->setEnabled(!isRestarting_);
    warning_->setHidden(!restart);
    open_->setHidden(!application_);
}

void DockerMemoryCard::restartHolder() {
    if (!holder_ || isRestarting_) {
        return;
    }
    isRestarting_ = true;
    restart_->setEnabled(false);
    std::weak_ptr<bool> alive = alive_;
    store_.processes().end(*holder_, true, [this, alive] {
        if (alive.expired()) {
            return;
        }
        isRestarting_ = false;
        restart_->setEnabled(true);
        if (reload_) {
            reload_();
        }
    });
}

void DockerMemoryCard::openApplication() {
    if (!application_) {
        return;
    }
    // Its desktop entry says how it starts; the failure is logged there.
    Workspace::shared().startEntry(*application_);
}

} // namespace deruzev

#include "moc_DockerMemoryCard.cpp"
