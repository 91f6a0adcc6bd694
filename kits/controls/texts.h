// The controls kit's messages, kept as string resources of the program.
#pragma once

#include <string>

namespace bramble {

inline constexpr unsigned SDefaultFilter = 61263;    // the file edit's dialog filter
inline constexpr unsigned SBrowseTitle = 61264;      // the file edit's dialog title
inline constexpr unsigned SInvalidFileName = 65338;  // with the rejected name

// The text of one of the kit's string resources; empty when the program
// was linked without them.
std::string ControlsKitText(unsigned Id);

}  // namespace bramble
