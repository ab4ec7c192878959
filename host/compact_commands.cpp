// compact EXPR WIDTH: the one-line form of an array (an expression or a
// stored name) as a cell or structure display would show it within WIDTH
// columns (a number; "Inf" has no limit): the whole text, the shortened
// text followed by the size text in parentheses, or that it exceeds the
// width. Terminal form, the current format.

#include <cstdlib>
#include <exception>
#include <string>

#include <fl/i18n/convert.hpp>
#include <services/io/display/compact_display.hpp>
#include <services/io/settings/display_settings.hpp>

#include "host/array_commands.hpp"
#include "host/commands.hpp"

namespace {

bool compactCommand(const host::Words& args, host::Output& io) {
    if (args.size() < 2) {
        return false;
    }
    const std::string& widthWord = args.back();
    char* end = nullptr;
    const double width = std::strtod(widthWord.c_str(), &end);
    // A width is a count of columns: NaN or a negative one is none.
    if (widthWord.empty() || *end != '\0' || !(width >= 0)) {
        return false;
    }
    std::string expression;
    for (std::size_t i = 0; i + 1 < args.size(); ++i) {
        expression += (i == 0 ? "" : " ") + args[i];
    }
    const matrix::array_ptr array = host::arrayValue(expression, io);
    if (!array) {
        return true;
    }
    services::io::ContainerDisplayContract contract =
        services::io::impl::makeStandardContainerDisplayContract(GetPrtfmt());
    try {
        const services::io::impl::CompactDisplayOutput out =
            services::io::impl::ioTryToWriteVectorHelper(array.get(), width, contract);
        if (out.exceedsWidth) {
            io.out << "exceeds width " << widthWord << "\n";
        } else if (out.sizeText.empty()) {
            io.out << fl::i18n::to_string(out.displayText) << "\n";
        } else {
            io.out << fl::i18n::to_string(out.displayText) << "("
                   << fl::i18n::to_string(out.sizeText) << ")\n";
        }
    } catch (const std::exception& e) {
        io.err << host::errorLine(e) << std::endl;
    }
    return true;
}

const host::CommandRegistration compactRegistration("compact", compactCommand);

}  // namespace
