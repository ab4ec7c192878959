/*
 * Defines the interface's destructor out of line, giving its vtable one home.
 */
#include <Dunmarrow/current_working_folder.hpp>

namespace Dunmarrow::current_working_folder {
ICurrentWorkingFolder::~ICurrentWorkingFolder() = default;
}  // namespace Dunmarrow::current_working_folder
