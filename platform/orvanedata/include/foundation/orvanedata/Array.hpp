#pragma once

// A data array: a type and its elements in linear order. Elements are read
// through operator[], converted to the type asked for:
//   - to the array's own element type: the value;
//   - to double or single: from any numeric, logical or char element;
//   - to an integer type other than the array's own: refused;
//   - to std::optional<std::u16string>: from string elements only (a
//     missing string is the empty optional).
// Refused conversions raise TypeMismatchException; an index beyond the
// elements raises std::out_of_range.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

#include <platform/api.hpp>

namespace foundation::orvanedata {

// The numbering is fixed: 2 and 3 are the two text types, 4 to 13 the real
// numeric types.
enum class ArrayType : int {
    LOGICAL = 0,
    CELL = 1,
    CHAR = 2,
    STRING = 3,
    DOUBLE = 4,
    SINGLE = 5,
    INT8 = 6,
    UINT8 = 7,
    INT16 = 8,
    UINT16 = 9,
    INT32 = 10,
    UINT32 = 11,
    INT64 = 12,
    UINT64 = 13,
};

class KQ_PLATFORM_API TypeMismatchException : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
    ~TypeMismatchException() override;
};

class KQ_PLATFORM_API Array {
  public:
    struct Cells {
        std::size_t count = 0;  // cells hold nothing readable here
    };
    using Strings = std::vector<std::optional<std::u16string>>;
    // Alternative i holds the elements of ArrayType i.
    using Data =
        std::variant<std::vector<bool>, Cells, std::u16string, Strings, std::vector<double>,
                     std::vector<float>, std::vector<std::int8_t>, std::vector<std::uint8_t>,
                     std::vector<std::int16_t>, std::vector<std::uint16_t>,
                     std::vector<std::int32_t>, std::vector<std::uint32_t>,
                     std::vector<std::int64_t>, std::vector<std::uint64_t>>;

    explicit Array(Data data) : fData(std::move(data)) {}

    std::size_t getNumberOfElements() const;
    ArrayType getType() const { return static_cast<ArrayType>(fData.index()); }

    class KQ_PLATFORM_API Reference {
      public:
        Reference(const Array& array, std::size_t index) : fArray(array), fIndex(index) {}
        template <class T, class = std::enable_if_t<std::is_arithmetic_v<T>>>
        operator T() const {
            return number<T>();
        }
        operator std::optional<std::u16string>() const { return string(); }

        bool operator==(const std::u16string& text) const {
            const std::optional<std::u16string> s = string();
            return s && *s == text;
        }

      private:
        template <class T>
        T number() const;
        std::optional<std::u16string> string() const;

        const Array& fArray;
        std::size_t fIndex;
    };

    Reference operator[](std::size_t index) const { return Reference(*this, index); }
    const Data& data() const { return fData; }

  private:
    Data fData;
};

// The text of a char array, or of a string array of one (present) string;
// TypeMismatchException for anything else.
KQ_PLATFORM_API std::u16string toUTF16(const Array& array);

extern template KQ_PLATFORM_API double Array::Reference::number<double>() const;
extern template KQ_PLATFORM_API float Array::Reference::number<float>() const;
extern template KQ_PLATFORM_API std::int8_t Array::Reference::number<std::int8_t>() const;
extern template KQ_PLATFORM_API std::uint8_t Array::Reference::number<std::uint8_t>() const;
extern template KQ_PLATFORM_API std::int16_t Array::Reference::number<std::int16_t>() const;
extern template KQ_PLATFORM_API std::uint16_t Array::Reference::number<std::uint16_t>() const;
extern template KQ_PLATFORM_API std::int32_t Array::Reference::number<std::int32_t>() const;
extern template KQ_PLATFORM_API std::uint32_t Array::Reference::number<std::uint32_t>() const;
extern template KQ_PLATFORM_API std::int64_t Array::Reference::number<std::int64_t>() const;
extern template KQ_PLATFORM_API std::uint64_t Array::Reference::number<std::uint64_t>() const;

}  // namespace foundation::orvanedata
