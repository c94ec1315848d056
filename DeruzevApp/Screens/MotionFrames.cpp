#include "Screens/MotionFrames.h"

#include "Interface/Cleanup/ModuleGroupsList.h"
#include "Interface/Design/Components.h"
#include "Interface/Design/TokenLabel.h"
#include "Interface/Motion/MotionPreference.h"
#include "Interface/Readings/DiskRing.h"
#include "Store/Threads/Timers.h"

#include <QGridLayout>
#include <QVBoxLayout>
#include <map>
#include <vector>

namespace deruzev::screens {
namespace {

// A clock that moves only when told, running the timers it passes.
class HeldClock final : public Timers {
public:
    Clock::time_point now() const override { return now_; }

    Handle after(std::chrono::milliseconds delay, std::function<void()> action) override {
        const Handle handle = ++last_;
        pending_.emplace(handle, std::pair{now_ + delay, std::move(action)});
        return handle;
    }

    void cancel(Handle handle) override { pending_.erase(handle); }

    void advance(std::chrono::milliseconds by) {
        const auto target = now_ + by;
        while (true) {
            auto next = pending_.end();
            for (auto it = pending_.begin(); it != pending_.end(); ++it) {
                if (it->second.first <= target && (next == pending_.end() || it->second.first < next->second.first)) {
                    next = it;
                }
            }
            if (next == pending_.end()) {
                break;
            }
            now_ = next->second.first;
            auto action = std::move(next->second.second);
            pending_.erase(next);
            action();
        }
        now_ = target;
    }

private:
    Clock::time_point now_;
    Handle last_ = 0;
    std::map<Handle, std::pair<Clock::time_point, std::function<void()>>> pending_;
};

// One clock for each piece, so that holding one still does not move the other.
HeldClock& disclosureClock() {
    static HeldClock* held = new HeldClock();
    return *held;
}

HeldClock& figureClock() {
    static HeldClock* held = new HeldClock();
    return *held;
}

std::chrono::milliseconds halfOf(const Motion& motion) {
    return std::chrono::milliseconds(motion.durationMilliseconds / 2);
}

// Three note rows folded behind their toggle.
NoteGroups* notes(bool open) {
    auto* notes = new NoteGroups(disclosureClock());
    notes->setCount(3);
    for (const char* line : {"~/.cache/thumbnails", "~/.local/share/Trash", "~/.npm/_cacache"}) {
        auto* row = new TokenLabel(QString::fromLatin1(line), Brand::secondaryLabel());
        row->setFont(Typography::monospaced(11));
        notes->contentLayout()->addWidget(row);
    }
    notes->setFixedWidth(260);
    if (open) {
        notes->toggle()->click();
    }
    return notes;
}

DiskRing* ring(std::int64_t reclaimable) {
    constexpr std::int64_t gigabyte = 1'000'000'000;
    auto* ring = new DiskRing(DiskRing::Figures{300 * gigabyte, 500 * gigabyte, {reclaimable, false}, false}, 160,
                              std::nullopt, false, figureClock());
    return ring;
}

// Holds a piece in a shown window of its own while it is put in motion; the
// window goes once the piece has found its place.
template <typename Piece>
Piece* shownWhile(Piece* piece, const std::function<void(Piece*)>& move, std::vector<QWidget*>& stages) {
    auto* stage = new QWidget;
    stages.push_back(stage);
    auto* column = new QVBoxLayout(stage);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(piece);
    stage->show();
    move(piece);
    return piece;
}

} // namespace

QWidget* motionFrames(const std::function<QWidget*(const QString&)>& caption) {
    MotionPreferenceScope motion(false);
    constexpr std::int64_t before = 400'000'000;
    constexpr std::int64_t after = 15'300'000'000;

    auto* closedNotes = notes(false);
    std::vector<QWidget*> stages;
    auto* midwayNotes = shownWhile<NoteGroups>(
        notes(false),
        [](NoteGroups* shown) {
            shown->toggle()->click();
            disclosureClock().advance(halfOf(Brand::snap()));
        },
        stages);
    auto* openNotes = notes(true);

    auto* ringBefore = ring(before);
    auto* ringMidway = shownWhile<DiskRing>(
        ring(before),
        [](DiskRing* shown) {
            shown->setFigures(DiskRing::Figures{300'000'000'000, 500'000'000'000, {after, false}, false});
            figureClock().advance(halfOf(Brand::settle()));
        },
        stages);
    auto* ringAfter = ring(after);

    auto* frames = new QWidget;
    auto* grid = new QGridLayout(frames);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(32);
    grid->setVerticalSpacing(10);
    grid->addWidget(caption(QStringLiteral("Disclosure: closed")), 0, 0);
    grid->addWidget(caption(QStringLiteral("half way (Brand.snap)")), 0, 1);
    grid->addWidget(caption(QStringLiteral("open")), 0, 2);
    grid->addWidget(closedNotes, 1, 0, Qt::AlignTop);
    grid->addWidget(midwayNotes, 1, 1, Qt::AlignTop);
    grid->addWidget(openNotes, 1, 2, Qt::AlignTop);
    grid->addWidget(caption(QStringLiteral("Counting figure: before")), 2, 0);
    grid->addWidget(caption(QStringLiteral("half way (Brand.settle)")), 2, 1);
    grid->addWidget(caption(QStringLiteral("finished")), 2, 2);
    grid->addWidget(ringBefore, 3, 0, Qt::AlignTop | Qt::AlignLeft);
    grid->addWidget(ringMidway, 3, 1, Qt::AlignTop | Qt::AlignLeft);
    grid->addWidget(ringAfter, 3, 2, Qt::AlignTop | Qt::AlignLeft);
    qDeleteAll(stages);
    return frames;
}

} // namespace deruzev::screens
