#pragma once

#include "Model/ScanFailure.h"

#include <QWidget>
#include <vector>

class QLabel;
class QVBoxLayout;

namespace deruzev {

// The card that lists the parts of a module's scan that failed: a title and
// a line of explanation, then each failure's title and detail as the module
// gave them (the detail can be selected and copied). Its host shows it only
// when there is at least one failure.
class ModuleFailureBanner : public QWidget {
    Q_OBJECT

public:
    explicit ModuleFailureBanner(std::vector<duruzivoza::ScanFailure> failures, QWidget* parent = nullptr);

    void setFailures(std::vector<duruzivoza::ScanFailure> failures);
    const std::vector<duruzivoza::ScanFailure>& failures() const { return failures_; }
    // The labels of each entry, in order: title, then detail.
    std::vector<QLabel*> entryLabels() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::vector<duruzivoza::ScanFailure> failures_;
    QVBoxLayout* entries_;
};

} // namespace deruzev
