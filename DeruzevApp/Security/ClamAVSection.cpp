/*
 * Fixes its height at zero, so a layout gives it no vertical room.
 */
#include "Security/ClamAVSection.h"

namespace deruzev {

ClamAVSection::ClamAVSection(QWidget* parent) : QWidget(parent) { setFixedHeight(0); }

} // namespace deruzev
