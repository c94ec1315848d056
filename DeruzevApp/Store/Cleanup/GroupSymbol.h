#pragma once

#include <string>
#include <string_view>

namespace deruzev::GroupSymbol {

// The symbol shown for a cleanup group (card header, detail header, security
// rows), as the module's description gives it. The id is compared exactly;
// any id no description names gets "folder".
std::string name(std::string_view groupID);

} // namespace deruzev::GroupSymbol
