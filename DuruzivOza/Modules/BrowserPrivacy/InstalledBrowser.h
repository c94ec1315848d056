#pragma once

#include "Modules/BrowserPrivacy/BrowserDescriptor.h"

#include <filesystem>
#include <optional>
#include <vector>

namespace duruzivoza {

// A browser found on this machine.
struct InstalledBrowser {
    BrowserDescriptor descriptor{};
    // The first application found; absent when only the data folder is left.
    std::optional<std::filesystem::path> applicationURL{};
    // Every edition found, in every application folder, first one first: the
    // running check covers all of them, since they share one data folder.
    std::vector<std::filesystem::path> applicationURLs{};
    // No program was found, yet the browser may run: it is announced by a
    // desktop entry, or it is one of this system's counterparts, whose
    // programs (not bundles) cannot be proven absent. Whether it runs cannot
    // be told.
    bool runningUndeterminable = false;

    InstalledBrowser() = default;
    InstalledBrowser(BrowserDescriptor descriptor_, std::optional<std::filesystem::path> applicationURL_)
        : descriptor(std::move(descriptor_)), applicationURL(applicationURL_) {
        if (applicationURL) {
            applicationURLs.push_back(*applicationURL);
        }
    }

    // Installed (not only data left behind).
    bool isInstalled() const { return applicationURL.has_value() || runningUndeterminable; }

    friend bool operator==(const InstalledBrowser&, const InstalledBrowser&) = default;
};

} // namespace duruzivoza
