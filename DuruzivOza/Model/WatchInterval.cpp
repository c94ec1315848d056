#include "Model/WatchInterval.h"

#include "Support/Localization.h"

namespace duruzivoza {

std::string_view labelKey(WatchInterval interval) {
    switch (interval) {
    case WatchInterval::off:
        return "watch.interval.off";
    case WatchInterval::daily:
        return "watch.interval.daily";
    case WatchInterval::weekly:
        return "watch.interval.weekly";
    }
    return "watch.interval.off";
}

std::string label(WatchInterval interval) { return L(labelKey(interval)); }

} // namespace duruzivoza
