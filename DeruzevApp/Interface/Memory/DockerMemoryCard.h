#pragma once

#include "Modules/Docker/DockerMemory.h"
#include "Modules/Memory/MemoryHolder.h"
#include "Store/Sessions/CleanerStore.h"
#include "Store/Threads/Timers.h"

#include <QWidget>
#include <filesystem>
#include <functional>
#include <optional>

class QAbstractButton;
class QHBoxLayout;
class QVBoxLayout;

namespace deruzev {

class ConfirmingButton;

// The container engine's memory on the memory tab: the configured limit, what
// the engine's desktop application holds here, what the running containers
// use, the advice drawn from them, and the engine application's Restart (two
// presses) and Open. The host hands it each new reading; the controls keep
// their state across readings.
class DockerMemoryCard : public QWidget {
    Q_OBJECT

public:
    // `reload` asks the host to read the figures again.
    DockerMemoryCard(CleanerStore& store, std::function<void()> reload, Timers& timers, QWidget* parent = nullptr);
    ~DockerMemoryCard() override;

    // Shows a reading with the engine application's holder, when listed. The
    // installed application is looked up here, not on every paint.
    void setReading(const duruzivoza::DockerMemory& memory, std::optional<duruzivoza::MemoryHolder> holder);

    // What the card derives from a reading.
    static std::vector<duruzivoza::DockerMemoryAdvice> adviceFor(const duruzivoza::DockerMemory& memory,
                                                                 const std::optional<duruzivoza::MemoryHolder>& holder);
    static bool showsRestart(const duruzivoza::DockerMemory& memory,
                             const std::optional<duruzivoza::MemoryHolder>& holder);

    // The figure labels and values shown, and the advice lines.
    QStringList figureLabels() const { return figureLabels_; }
    QStringList figureValues() const { return figureValues_; }
    QStringList adviceLines() const { return adviceLines_; }
    ConfirmingButton* restartButton() const { return restart_; }
    QAbstractButton* openButton() const { return open_; }
    bool showsRestartButton() const;
    bool showsOpenButton() const;
    bool showsWarning() const;
    bool isRestarting() const { return isRestarting_; }

private:
    void rebuild();
    void restartHolder();
    void openApplication();

    CleanerStore& store_;
    std::function<void()> reload_;
    duruzivoza::DockerMemory memory_;
    std::optional<duruzivoza::MemoryHolder> holder_;
    std::optional<std::filesystem::path> application_;
    bool isRestarting_ = false;
    QStringList figureLabels_;
    QStringList figureValues_;
    QStringList adviceLines_;
    QHBoxLayout* figures_;
    QVBoxLayout* advice_;
    ConfirmingButton* restart_;
    QAbstractButton* open_;
    QWidget* warning_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace deruzev
