#pragma once

#include "Modules/Uninstaller/InstalledApplications.h"
#include "Modules/Uninstaller/OtherPlatform/BundleUninstallerCleaner.h"
#include "Platform/CodeSigning.h"

#include <filesystem>
#include <functional>
#include <vector>

// The other platform's application folders, whose applications are bundles
// (folders ending in ".app") read by ApplicationBundleReader.
namespace duruzivoza::BundleFolders {

// The bundles of the folders (and of their subfolders one level down, not
// entered through a link), in folder order, each location once; the first
// path met wins. `reporting` is called with each bundle before it is read.
InstalledApplications scan(const std::vector<std::filesystem::path>& directories, bool readsSignatures,
                           const std::function<void(const std::filesystem::path&)>& reporting,
                           const CodeSigning& codeSigning);

// Sets the uninstaller's `bundles` to this scan and ApplicationBundleReader,
// reading signatures through `signing`.
void install(BundleUninstallerSeams& seams, std::shared_ptr<const CodeSigning> signing);

} // namespace duruzivoza::BundleFolders
