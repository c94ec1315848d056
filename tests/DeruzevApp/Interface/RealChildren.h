#pragma once

// Children a test starts itself and the live process table narrowed to them,
// so that nothing else of the machine is ever listed or signalled.
#include "DeruzevApp/Support/EventLoop.h"
#include "InterfaceTestPrograms.h"
#include "Live/Live.h"
#include "Services/Processes/ProcessList.h"

#include <QProcess>
#include <cstdint>
#include <functional>
#include <mutex>
#include <set>
#include <vector>

namespace deruzev::test {

// A started child holding `megabytes`; ended (if still running) when it goes.
struct Child {
    QProcess process;

    explicit Child(int megabytes) {
        process.setProgram(QStringLiteral(DERUZEV_HOLD_MEMORY));
        process.setArguments({QString::number(megabytes)});
        process.start();
    }
    ~Child() {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(10000);
        }
    }
    // Filling its memory takes a child many seconds on a loaded machine; the
    // deadline only keeps a child that never gets ready from hanging the test.
    bool ready() {
        return runUntil(
            [&] {
                return process.state() == QProcess::Running && process.canReadLine() &&
                       process.peek(6).startsWith("ready");
            },
            std::chrono::minutes(1));
    }
    std::int32_t pid() const { return static_cast<std::int32_t>(process.processId()); }
    bool ended() {
        return runUntil([&] { return process.state() == QProcess::NotRunning; });
    }
};

// The live process table, keeping only the given children.
struct ChildrenTable {
    std::mutex mutex;
    std::set<std::int32_t> pids;

    std::function<std::vector<duruzivoza::RunningProcess>()> reader() {
        return [this] {
            auto all = duruzivoza::Live::processList().snapshot();
            std::lock_guard lock(mutex);
            std::erase_if(all, [&](const auto& process) { return !pids.contains(process.pid); });
            return all;
        };
    }
};

} // namespace deruzev::test
