#pragma once

#include "Store/Modules/ModuleDescription.h"

#include <vector>

namespace deruzev::ModuleDescriptions {

// Every module's description, in scan order (the order of ScanModule).
const std::vector<ModuleDescription>& all();
// The description of one module; std::out_of_range for a module without one
// (the ModuleDescription tests fail on such a module).
const ModuleDescription& of(ScanModule module);

// Each module's own description, one file each beside this one.
ModuleDescription cache();
ModuleDescription userJunk();
ModuleDescription aiResidue();
ModuleDescription projectArtifacts();
ModuleDescription docker();
ModuleDescription largeAndDuplicate();
ModuleDescription browserPrivacy();
ModuleDescription uninstaller();
ModuleDescription startup();
ModuleDescription security();
ModuleDescription diskMap();
ModuleDescription memory();
ModuleDescription devServers();
ModuleDescription aiPermissions();

} // namespace deruzev::ModuleDescriptions
