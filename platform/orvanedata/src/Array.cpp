/*
 * Implements typed access to a data array by visiting the variant that holds its elements. A
 * Reference keeps only a reference to the array and an index, so index and type are checked when
 * it is converted, not when operator[] makes it. The array must therefore outlive it.
 */
#include <foundation/orvanedata/Array.hpp>

namespace foundation::orvanedata {

TypeMismatchException::~TypeMismatchException() = default;

std::size_t Array::getNumberOfElements() const {
    return std::visit(
        [](const auto& d) -> std::size_t {
            if constexpr (std::is_same_v<std::decay_t<decltype(d)>, Cells>) {
                return d.count;
            } else {
                return d.size();
            }
        },
        fData);
}

template <class T>
T Array::Reference::number() const {
    // Checked before the type, so a bad index raises out_of_range even where the conversion would
    // be refused.
    if (fIndex >= fArray.getNumberOfElements()) {
        throw std::out_of_range("data array: index out of range");
    }
    return std::visit(
        [this](const auto& d) -> T {
            using D = std::decay_t<decltype(d)>;
            if constexpr (std::is_same_v<D, Cells> || std::is_same_v<D, Strings>) {
                throw TypeMismatchException("data array: the element is not a number");
            } else {
                using E = std::decay_t<decltype(d[0])>;
                // Decided at compile time for each pair of types: an INT32 element 7 reads as 7.0
                // for double, but throws for int8_t although it would fit.
                if constexpr (std::is_same_v<E, T> || std::is_floating_point_v<T>) {
                    return static_cast<T>(d[fIndex]);
                } else {
                    throw TypeMismatchException(
                        "data array: the element cannot be converted to that integer type");
                }
            }
        },
        fArray.data());
}

std::optional<std::u16string> Array::Reference::string() const {
    const auto* strings = std::get_if<Strings>(&fArray.data());
    if (!strings) {
        throw TypeMismatchException("data array: the element is not a string");
    }
    // The index is checked by at(), after the type.
    return strings->at(fIndex);
}

// The header only declares number(), so a type missing from this list fails to link when used.
template double Array::Reference::number<double>() const;
template float Array::Reference::number<float>() const;
template std::int8_t Array::Reference::number<std::int8_t>() const;
template std::uint8_t Array::Reference::number<std::uint8_t>() const;
template std::int16_t Array::Reference::number<std::int16_t>() const;
template std::uint16_t Array::Reference::number<std::uint16_t>() const;
template std::int32_t Array::Reference::number<std::int32_t>() const;
template std::uint32_t Array::Reference::number<std::uint32_t>() const;
template std::int64_t Array::Reference::number<std::int64_t>() const;
template std::uint64_t Array::Reference::number<std::uint64_t>() const;

std::u16string toUTF16(const Array& array) {
    if (const auto* text = std::get_if<std::u16string>(&array.data())) {
        return *text;
    }
    const auto* strings = std::get_if<Array::Strings>(&array.data());
    // The size test comes first because front() needs an element.
    if (strings && strings->size() == 1 && strings->front()) {
        return *strings->front();
    }
    throw TypeMismatchException("data array: not a text");
}

}  // namespace foundation::orvanedata
