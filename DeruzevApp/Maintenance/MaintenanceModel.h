#pragma once

#include "Modules/Maintenance/MaintenanceRunner.h"
#include "UserDefaults.h"

#include <QObject>
#include <memory>

namespace deruzev {

// The maintenance tab's model over its runner and the settings. Only its
// construction exists so far.
class MaintenanceModel : public QObject {
    Q_OBJECT
public:
    MaintenanceModel(std::unique_ptr<duruzivoza::MaintenanceRunner> runner, UserDefaults& defaults)
        : runner_(std::move(runner)), defaults_(&defaults) {}

private:
    std::unique_ptr<duruzivoza::MaintenanceRunner> runner_;
    UserDefaults* defaults_;
};

} // namespace deruzev
