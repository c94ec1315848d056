#pragma once

#include "Model/RunningProcess.h"
#include "Modules/Memory/DesktopEntries.h"
#include "Modules/Memory/MemoryHolder.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace duruzivoza {

// Groups a process-table snapshot into memory holders.
//
// A process inside an application bundle belongs to the outermost bundle; a
// system XPC service joins the application that is responsible for it, and a
// process outside any bundle that is responsible for an application's
// processes joins that application. Programs here are rarely bundles, so in
// addition a process without a bundle whose executable is the same file as
// its parent's joins the parent (the helper processes of browsers and
// similar programs all run the main executable); the outermost such process
// leads the holder, which takes the name its desktop entry gives that
// program, else the executable's file name. Any other process is a holder of
// its own.
class MemoryHolders {
public:
    // What grouping reads beyond the snapshot. Left empty: the file behind
    // /proc/<pid>/exe, and the live desktop entries.
    struct ExecutableFacts {
        std::function<std::optional<FileID>(const RunningProcess&)> file;
        std::function<std::optional<std::string>(const FileID&)> applicationName;
    };

    // Every process in exactly one holder; holders in the order their first
    // member occurs in the input, members in input order.
    static std::vector<MemoryHolder> group(const std::vector<RunningProcess>& processes, ExecutableFacts facts = {});

    // The `limit` holders with the largest footprint, largest first (equal
    // footprints keep grouping order), leaving out holders without any
    // measured footprint and the holder that contains `excludedPID`.
    static std::vector<MemoryHolder> heaviest(const std::vector<RunningProcess>& processes, std::int32_t excludedPID,
                                              int limit, ExecutableFacts facts = {});
};

} // namespace duruzivoza
