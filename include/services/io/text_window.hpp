#pragma once

#include <services/export.hpp>

namespace services::io {

// The window size the text services fit output to (80 columns, 25 rows until
// the host sets it). A zero leaves that dimension as it is.
SERVICES_API void setTextWindowSize(unsigned columns, unsigned rows);

}  // namespace services::io
