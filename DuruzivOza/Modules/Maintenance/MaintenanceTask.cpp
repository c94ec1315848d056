/*
 * Answers each question about a task by finding its row in the fixed table, so a changed row
 * changes the accessors' results and the looked-up texts together.
 */
#include "Modules/Maintenance/MaintenanceTask.h"

#include "Modules/Maintenance/MaintenanceTable.h"
#include "Support/Localization.h"

namespace duruzivoza {
namespace {

const MaintenanceTable::TaskRow& row(MaintenanceTask task) {
    for (const auto& row : MaintenanceTable::tasks) {
        if (row.task == task) {
            return row;
        }
    }
    // Reached only by a value without a row, such as an enumerator added without one; it then
    // passes for dnsCache, administrator need included.
    return MaintenanceTable::tasks.front();
}

} // namespace

std::string_view rawValue(MaintenanceTask task) { return row(task).id; }
bool needsAdministrator(MaintenanceTask task) { return row(task).needsAdministrator; }
bool isSelectedByDefault(MaintenanceTask task) { return row(task).isSelectedByDefault; }
std::string_view titleKey(MaintenanceTask task) { return row(task).titleKey; }
std::string_view summaryKey(MaintenanceTask task) { return row(task).summaryKey; }
std::string_view symbolName(MaintenanceTask task) { return row(task).symbolName; }

std::string title(MaintenanceTask task) { return L(titleKey(task)); }
std::string summary(MaintenanceTask task) { return L(summaryKey(task)); }

} // namespace duruzivoza
