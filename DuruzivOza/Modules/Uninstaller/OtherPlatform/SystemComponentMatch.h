#pragma once

#include "Modules/Uninstaller/OtherPlatform/AudioPlugInInventory.h"
#include "Modules/Uninstaller/OtherPlatform/SystemExtensionDatabase.h"
#include "Services/LinuxApplications/ApplicationBundle.h"

#include <vector>

namespace duruzivoza::SystemComponentMatch {

// The records of the application: by its container path when the record has
// one (the same place, links resolved), else by equal team identifiers.
std::vector<SystemExtensionRecord> extensions(const std::vector<SystemExtensionRecord>& records,
                                              const ApplicationBundle& application);

// The plug-ins of the application: one it claims, one of the same team, or
// one of the same maker prefix. A plug-in without identifier belongs to none.
std::vector<AudioPlugIn> plugIns(const std::vector<AudioPlugIn>& plugIns, const ApplicationBundle& application);

} // namespace duruzivoza::SystemComponentMatch
