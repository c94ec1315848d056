#pragma once

// The design's shared components, each in a header of its own: a file that
// uses several of them may include this one.
#include "Interface/Design/CapsuleButton.h"
#include "Interface/Design/Card.h"
#include "Interface/Design/CutText.h"
#include "Interface/Design/DesignTokens.h"
#include "Interface/Design/Figure.h"
#include "Interface/Design/Meter.h"
#include "Interface/Design/MonoChip.h"
#include "Interface/Design/MonoFoot.h"
#include "Interface/Design/MonoLabel.h"
#include "Interface/Design/PageHeader.h"
#include "Interface/Design/PaintedSwitch.h"
#include "Interface/Design/SegmentedControl.h"
#include "Interface/Design/StatusChip.h"
#include "Interface/Design/TabTint.h"
#include "Interface/Design/Typography.h"
