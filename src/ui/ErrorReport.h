// The text of the window's one error report.
#pragma once

#include <string>

namespace quillora {

// A failure's text as the error report shows it: with a full stop appended
// when the last character's code is above the full stop's.
std::string ErrorReportText(const std::string& message);

} // namespace quillora
