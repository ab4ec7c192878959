#include <desktop/Desktop.hpp>

namespace desktop {

Desktop::~Desktop() = default;

}  // namespace desktop
