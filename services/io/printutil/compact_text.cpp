/*
 * Defines the accessor interface's destructor out of line, as the default one.
 */
#include <services/io/printutil/compact_text.hpp>

namespace io {

CompactTextAccessible::~CompactTextAccessible() = default;

}  // namespace io
