#include "Store/Shell/MainWindowPresenter.h"

#include "Support/CleanerLog.h"

namespace deruzev {

MainWindowPresenter::MainWindowPresenter(Activate activate) : activate_(std::move(activate)) {
    if (!activate_) {
        activate_ = [this] {
            if (policy_ != ActivationPolicy::regular) {
                policy_ = ActivationPolicy::regular;
            }
        };
    }
}

MainWindowPresenter& MainWindowPresenter::shared() {
    static MainWindowPresenter presenter;
    return presenter;
}

bool MainWindowPresenter::show() {
    activate_();
    if (open_) {
        open_(sceneID);
        return true;
    }
    duruzivoza::CleanerLog::app().error("the main window scene never installed an opener");
    return false;
}

} // namespace deruzev
