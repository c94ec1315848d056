#pragma once

namespace deruzev {

// Posts the background watch's notices. Stateless; the posting itself comes
// with the watch's notices.
struct WatchNotifier {};

} // namespace deruzev
