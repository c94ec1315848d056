#pragma once

#include "TestSupport/TemporaryFolder.h"

#include <filesystem>
#include <string>

namespace duruzivoza::test {

// Writes "Contents/Info.plist" (XML) with the identifier under an application
// folder relative to the temporary folder, and returns the bundle's path.
inline std::filesystem::path writeBundle(const TemporaryFolder& folder, const std::string& relative,
                                         const std::string& identifier) {
    folder.write(relative + "/Contents/Info.plist",
                 "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                 "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
                 "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
                 "<plist version=\"1.0\"><dict><key>CFBundleIdentifier</key><string>" +
                     identifier + "</string></dict></plist>\n");
    return folder / relative;
}

} // namespace duruzivoza::test
