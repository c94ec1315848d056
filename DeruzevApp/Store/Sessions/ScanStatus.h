#pragma once

namespace deruzev {

// Where the full scans stand: none yet, one running, the last one ended or stopped.
enum class ScanStatus { neverScanned, scanning, done, stopped };

} // namespace deruzev
