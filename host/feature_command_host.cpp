#include "host/feature_command_host.hpp"

#include <cmath>
#include <cstdlib>
#include <locale>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include <fl/i18n/convert.hpp>
#include <foundation/core/except/Exception.hpp>
#include <ox/matrix.hpp>
#include <services/io/streams/uout.hpp>
#include <services/state/feature_command.hpp>
#include <stringarray/StringArray.hpp>

namespace {

// A word that reads whole as a number becomes a double, any other word a
// character vector. Numbers are taken as typed: Inf, -Inf and NaN in any
// case, and a number beyond the double range as the infinity (or, below it,
// the zero or subnormal) it rounds to.
matrix::array_ptr valueArray(const std::string& word) {
    char* end = nullptr;
    const double number = std::strtod(word.c_str(), &end);
    if (!word.empty() && end == word.c_str() + word.size()) {
        return matrix::create(number);
    }
    return matrix::create(std::string_view(word));
}

std::string numberText(double v) {
    std::ostringstream s;
    s.imbue(std::locale::classic());
    s.precision(15);
    s << v;
    return s.str();
}

// The plain form of an answer: numbers separated by blanks, text as it is.
std::string valueText(const oxArray* value) {
    if (oxIsChar(value) || Dunmarrow::String::isScalarText(value, false, true)) {
        return fl::i18n::to_string(matrix::get_ustring(value));
    }
    if ((oxIsNumeric(value) || oxIsLogical(value)) && !oxIsComplex(value) && !oxIsSparse(value)) {
        const std::size_t n = oxGetNumberOfElements(value);
        if (n == 0) {
            return "[]";
        }
        if (n == 1) {
            return numberText(oxGetScalar(value));
        }
        if (const auto* doubles = matrix::dynamic_array_cast<matrix::typed_array<double>>(value)) {
            std::string text;
            for (double d : *doubles) {
                text += (text.empty() ? "" : " ") + numberText(d);
            }
            return text;
        }
    }
    return std::string("<") + std::to_string(oxGetM(value)) + "x" + std::to_string(oxGetN(value)) +
           " " + oxGetClassName(value) + ">";
}

}  // namespace

namespace host {

bool runFeatureCommand(const Words& args, Output& io) {
    if (args.empty() || args.size() > 2) {
        return false;
    }
    std::vector<matrix::array_ptr> owned;
    owned.push_back(matrix::create(std::string_view(args[0])));
    if (args.size() == 2) {
        owned.push_back(valueArray(args[1]));
    }
    std::vector<oxArray*> in;
    for (const auto& a : owned) {
        in.push_back(a.get());
    }
    // One slot, as the language gives a statement: the answer, if any, lands there.
    oxArray* out[1] = {nullptr};
    try {
        Dunmarrow::services::state::featureFcn(0, out, static_cast<int>(in.size()), in.data());
    } catch (const std::exception& e) {
        matrix::array_ptr dropped(out[0]);
        io.err << host::errorLine(e) << std::endl;
        return true;
    }
    const matrix::array_ptr answer(out[0]);
    if (answer) {
        services::io::uout window;
        window << fl::i18n::to_ustring(host::visible(args[0] + " = " + valueText(answer.get())) +
                                       "\n");
        window.flush();
    }
    return true;
}

}  // namespace host
