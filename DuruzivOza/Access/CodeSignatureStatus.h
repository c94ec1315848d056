#pragma once

namespace duruzivoza {

// Whether the application's bundle carries a valid code signature.
enum class CodeSignatureStatus { signed_, unsigned_, undetermined };

} // namespace duruzivoza
