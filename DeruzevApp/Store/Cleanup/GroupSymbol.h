#pragma once

#include <string>
#include <string_view>

namespace deruzev::GroupSymbol {

// The symbol shown for a cleanup group (card header, detail header, security
// rows): the one place where group ids meet pictures. The id is compared
// exactly; any id the table does not know gets "folder".
std::string name(std::string_view groupID);

} // namespace deruzev::GroupSymbol
