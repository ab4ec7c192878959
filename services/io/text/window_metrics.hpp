#pragma once

// The command window's size, the 80-column option and the tab size as the
// text services read them.

#include <cstdint>

namespace services::io::detail {

unsigned textWindowColumns();  // the actual column count (80 by default)
unsigned textWindowRows();     // 25 by default
bool textUse80Columns();       // the 80-column option
std::uint64_t textTabSize();   // the cached tab size (4 by default)

}  // namespace services::io::detail
