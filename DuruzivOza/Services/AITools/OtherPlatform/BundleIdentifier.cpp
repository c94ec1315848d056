#include "Services/AITools/OtherPlatform/BundleIdentifier.h"

#include "Platform/RegularFile.h"
#include "Support/PropertyListText.h"

#include <plist/plist.h>

#include <cstdint>
#include <limits>
#include <memory>
#include <type_traits>

namespace duruzivoza::BundleIdentifier {
namespace {

struct PlistDeleter {
    void operator()(plist_t node) const { plist_free(node); }
};
using PlistHandle = std::unique_ptr<std::remove_pointer_t<plist_t>, PlistDeleter>;

} // namespace

std::optional<std::string> of(const std::filesystem::path& bundle) {
    RegularFile::ReadOptions options;
    options.maxBytes = 4 * 1024 * 1024;
    auto data = RegularFile::read(bundle / "Contents/Info.plist", options);
    if (!data || data->empty() || data->size() > std::numeric_limits<std::uint32_t>::max()) {
        return std::nullopt;
    }
    plist_t parsed = nullptr;
    plist_from_memory(data->data(), static_cast<std::uint32_t>(data->size()), &parsed);
    PlistHandle root(parsed);
    if (!root || plist_get_node_type(root.get()) != PLIST_DICT) {
        return std::nullopt;
    }
    return PropertyListText::string(plist_dict_get_item(root.get(), "CFBundleIdentifier"));
}

} // namespace duruzivoza::BundleIdentifier
