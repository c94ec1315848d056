#pragma once

#include <QWidget>

namespace deruzev {

// The signature-scan section of the security pane. It holds nothing yet and
// takes no room; the pane already gives it its place.
class ClamAVSection : public QWidget {
    Q_OBJECT

public:
    explicit ClamAVSection(QWidget* parent = nullptr);
};

} // namespace deruzev
