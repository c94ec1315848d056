#pragma once

namespace duruzivoza {

// Whether an AI tool is installed. Only `absent` means its owner is gone;
// `undetermined` is treated like `present`.
enum class ToolPresence { present, absent, undetermined };

} // namespace duruzivoza
