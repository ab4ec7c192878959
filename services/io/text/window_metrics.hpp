#pragma once

// The command window's size, the 80-column option and the tab size as the
// text services read them.

#include <cstdint>

namespace services::io::detail {

unsigned textWindowColumns();  // 80 until the host sets the window size
unsigned textWindowRows();     // 25 until the host sets the window size
bool textUse80Columns();       // false
std::uint64_t textTabSize();   // 4

}  // namespace services::io::detail
