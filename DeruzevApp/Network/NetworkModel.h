#pragma once

#include <QObject>

namespace deruzev {

// The traffic model of the network tab. Only its construction exists so far;
// it takes its traffic source and path resolver at their defaults.
class NetworkModel : public QObject {
    Q_OBJECT
public:
    NetworkModel() = default;
};

} // namespace deruzev
