#include "services/io/format/common_scale.hpp"

#include <sstream>

#include <boost/lexical_cast.hpp>

#include "services/io/format/ostream_printf.hpp"

namespace services::io {

int printCommonScaleFactor(const std::string& format, std::basic_ostream<char16_t>& stream,
                           const double& scaleFactor, const FormatSpacing& spacing) {
    // The spacing text as a lexical conversion makes it; an invalid spacing
    // throws before anything is written.
    const std::string spacingText = boost::lexical_cast<std::string>(spacing);
    const char* text = spacingText.c_str();
    return ostreamPrintf(format, stream, scaleFactor, text);
}

}  // namespace services::io
