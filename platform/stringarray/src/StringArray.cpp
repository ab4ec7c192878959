/*
 * Creates and inspects string arrays through the matrix library, where a null result from
 * string_elements is the one sign that an array is not a string array.
 */
#include <stringarray/StringArray.hpp>

#include <stdexcept>

namespace Dunmarrow::String {

matrix::array_ptr createStringArray(const std::vector<std::size_t>& dims,
                                    std::vector<Element> elements) {
    return matrix::detail::do_create_string_array(dims, std::move(elements));
}

matrix::array_ptr createStringArray(const std::u16string& text) {
    std::vector<Element> elements;
    elements.emplace_back(text);
    return matrix::detail::do_create_string_array({1, 1}, std::move(elements));
}

bool isString(const oxArray* array) {
    return matrix::detail::string_elements(array) != nullptr;
}

std::span<const Element> getString(const oxArray* array) {
    const std::vector<Element>* elements = matrix::detail::string_elements(array);
    if (elements == nullptr) {
        throw std::invalid_argument("Array is not a string array.");
    }
    // The span views the vector that string_elements points to; nothing is copied.
    return *elements;
}

bool isScalarText(const oxArray* array, bool allowMissing, bool allowEmptyChar) {
    if (oxIsChar(array)) {
        if (oxGetNumberOfDimensions(array) != 2) {
            return false;
        }
        const std::size_t m = oxGetM(array);
        const std::size_t n = oxGetN(array);
        if (m == 1 && n >= 1) {
            return true;
        }
        // With allowEmptyChar, 1-by-0 and 0-by-0 pass; 3-by-0 still fails on m, and 0-by-3 on n.
        return allowEmptyChar && n == 0 && (m == 1 || m == 0);
    }
    const std::vector<Element>* elements = matrix::detail::string_elements(array);
    // Only the element count is checked, so front() below is valid and the number of dimensions
    // does not matter.
    if (elements == nullptr || elements->size() != 1) {
        return false;
    }
    return elements->front().has_value() || allowMissing;
}

}  // namespace Dunmarrow::String
