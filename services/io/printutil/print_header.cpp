/*
 * Chooses, words and prints the line that stands above a displayed array. The choice goes by class
 * first; numeric and logical arrays are then split by storage and complexity, and cast to their
 * typed view before a header is picked, so an array whose flags and class disagree fails before
 * anything is written. The builders return a HeaderChoice, which headerText turns into catalog
 * text and ioPrintHeaderIfApplicable writes out. Whether output shows hyperlinks decides both the
 * class text and the message key. The printing of a variable's name at the end stands apart from
 * this path.
 */
#include <services/io/printutil/print_header.hpp>

#include <algorithm>
#include <array>
#include <complex>
#include <cstdint>
#include <iterator>
#include <type_traits>
#include <typeinfo>

#include <fl/i18n/convert.hpp>
#include <foundation/core/io/uostream.hpp>
#include <services/io/text/hotlinks.hpp>
#include <services/io/printutil/printutil.hpp>
#include <services/io/printutil/size_string.hpp>
#include <ut/hotlinks.hpp>

#include "services/io/printutil/print_header_detail.hpp"
#include "services/io/printutil/print_header_errors.hpp"
#include "services/io/printutil/size_string_detail.hpp"

namespace services::io::impl {

namespace {

namespace msg = ::ORVANE::services::printmat;
using resource_core::BaseMsgID;

// Operations named by the class errors of the dispatchers.
struct DenseRealHeader {};
struct DenseComplexHeader {};
struct SparseRealHeader {};
struct SparseComplexHeader {};

// The enumerators index ShapeRow::byShape, so their order must match the order of the keys in each
// table row.
enum class Shape { RowVector, ColumnVector, Matrix, NDimensional };

// Tested after emptiness and the scalar test wherever a builder makes them.
Shape shapeOf(const oxArray* a) {
    if (oxGetNumberOfDimensions(a) != 2) {
        return Shape::NDimensional;
    }
    const std::size_t* d = oxGetDimensions(a);
    // A length of 1 on one side only makes a vector, even when the other side is 0: 1-by-0 is a
    // row vector and 0-by-1 a column vector, while 0-by-3, 0-by-0 and 1-by-1 fall through to
    // Matrix.
    if (d[0] == 1 && d[1] != 1) {
        return Shape::RowVector;
    }
    if (d[0] != 1 && d[1] == 1) {
        return Shape::ColumnVector;
    }
    return Shape::Matrix;
}

HeaderChoice none() {
    return {};
}

HeaderChoice classAlone(std::u16string classText) {
    HeaderChoice c;
    c.kind = HeaderChoice::ClassAlone;
    c.classText = std::move(classText);
    return c;
}

// The key classes add no data members to BaseMsgID, so passing one by value as its base keeps the
// component, key and arguments.
HeaderChoice message(BaseMsgID id) {
    HeaderChoice c;
    c.kind = HeaderChoice::Message;
    c.message.emplace(std::move(id));
    return c;
}

// The key, or its twin without hyperlinks when printed text shows none.
template <class Key, class Twin, class... Texts>
BaseMsgID keyOrTwin(bool hot, const Texts&... texts) {
    // Both branches are turned into BaseMsgID because Key and Twin are different types with no
    // conversion between them; only the chosen id is built.
    return hot ? BaseMsgID(Key(texts...)) : BaseMsgID(Twin(texts...));
}

// The UTF-16 name of a built-in class, made once (null for classes named by
// the array: objects and opaque arrays).
const std::u16string* builtinClassText(oxClassID id) {
    // The table is indexed by class id and filled on the first call; later calls hand out pointers
    // into it, which stay valid because it is never changed.
    static const auto texts = [] {
        std::array<std::u16string, oxOBJECT_CLASS + 1> t;
        for (std::size_t i = 0; i < t.size(); ++i) {
            t[i] = fl::i18n::to_ustring(oxArrayClassIDName(static_cast<oxClassID>(i)));
        }
        return t;
    }();
    // The negative test comes before the cast to size_t, which would turn a negative id into a
    // huge index.
    if (id == oxOPAQUE_CLASS || id == oxOBJECT_CLASS || id < 0 ||
        static_cast<std::size_t>(id) >= texts.size()) {
        return nullptr;
    }
    return &texts[static_cast<std::size_t>(id)];
}

// The class text for every header here. It agrees with the choice between key and twin, since both
// ask utPrintfIsHot.
std::u16string getClassNameHotlink(const oxArray* a) {
    const std::u16string* builtin = builtinClassText(oxGetClassID(a));
    std::u16string name = builtin != nullptr ? *builtin : fl::i18n::to_ustring(getClassName(a));
    // Printed text that shows no hyperlinks gets the name itself.
    if (!utPrintfIsHot()) {
        return name;
    }
    return ioCreateBoldHelpHotlink(name, name);
}

// Uses the short format whatever format the values are printed in; the format given to
// ioPrintHeaderIfApplicable is not used.
std::u16string sizeText(const oxArray* a) {
    return ioSizeString(a, PrintFormatShort);
}

// Works from a vector of sizes rather than from an array's own dimensions, for objects whose class
// reports the size.
std::u16string ioSizeStringFromSizeVector(const oxArray* v) {
    return formatDims(v, FormatDims(std::u16string(1, ioGetTimesCharacter())));
}

// Sets the choice's non-zeros suffix (none without non-zeros).
void setNonzerosSuffix(HeaderChoice& c, const oxArray* a) {
    // With a count of 0 the optional stays unset, and headerText then adds no suffix; 1 takes the
    // singular message and 2 or more the plural.
    const std::uint64_t k = oxGetNumNonZeroEl(a);
    if (k == 0) {
        return;
    }
    std::u16string count;
    appendDecimal(count, k);
    if (k == 1) {
        c.nonzeros.emplace(msg::OneNonzero(count));
    } else {
        c.nonzeros.emplace(msg::PluralNonzeros(count));
    }
}

// Takes the choice by value so that a freshly made message can be wrapped in one expression.
HeaderChoice withNonzeros(HeaderChoice c, const oxArray* a) {
    setNonzerosSuffix(c, a);
    return c;
}

// The keys of the two-text headers by kind of array and shape: each the key
// and its twin without hyperlinks (none: the key has no twin). A key's
// maker sets the choice to its message.
using MakeId = void (*)(HeaderChoice& choice, const std::u16string& size,
                        const std::u16string& className);

// A type cannot be stored in a table, so each key gets its own instance of this function and the
// tables hold the pointers.
template <class Key>
void makeId(HeaderChoice& choice, const std::u16string& size, const std::u16string& className) {
    choice.kind = HeaderChoice::Message;
    choice.message.emplace(Key(size, className));
}

struct ShapeKey {
    MakeId key = nullptr;  // none: the shape gets no header
    MakeId twin = nullptr;
};

// Without a twin the second pointer is null, and shapeHeader uses the key for both kinds of
// output.
template <class Key, class Twin = void>
constexpr ShapeKey keys() {
    if constexpr (std::is_void_v<Twin>) {
        return {&makeId<Key>, nullptr};
    } else {
        return {&makeId<Key>, &makeId<Twin>};
    }
}

// One row per kind, by Shape: row vector, column vector, matrix, N-D.
// Sparse arrays have two dimensions, so their N-D entry is never reached.
struct ShapeRow {
    // Indexed by the value of Shape.
    ShapeKey byShape[4];
    bool nonzeros;  // followed by the non-zeros suffix
};

// Also used for empty real doubles other than 0-by-0, and for empty single and integer arrays.
constexpr ShapeRow kEmptyDense{{keys<msg::EmptyRowVector>(), keys<msg::EmptyColumnVector>(),
                                keys<msg::EmptyMatrix>(), keys<msg::EmptyArray>()},
                               false};
constexpr ShapeRow kEmptyComplex{
    {keys<msg::EmptyComplexRowVector, msg::EmptyComplexRowVectorNoHyperlink>(),
     keys<msg::EmptyComplexColumnVector, msg::EmptyComplexColumnVectorNoHyperlink>(),
     keys<msg::EmptyComplexMatrix, msg::EmptyComplexMatrixNoHyperlink>(),
     keys<msg::EmptyComplexArray, msg::EmptyComplexArrayNoHyperlink>()},
    false};
// The last entry has a null key, which shapeHeader answers with no header.
constexpr ShapeRow kEmptySparseReal{
    {keys<msg::EmptySparseRowVector, msg::EmptySparseRowVectorNoHyperlink>(),
     keys<msg::EmptySparseColumnVector, msg::EmptySparseColumnVectorNoHyperlink>(),
     keys<msg::EmptySparseMatrix, msg::EmptySparseMatrixNoHyperlink>(), ShapeKey{}},
    false};
constexpr ShapeRow kEmptySparseComplex{
    {keys<msg::EmptySparseComplexRowVector, msg::EmptySparseComplexRowVectorNoHyperlink>(),
     keys<msg::EmptySparseComplexColumnVector, msg::EmptySparseComplexColumnVectorNoHyperlink>(),
     keys<msg::EmptySparseComplexMatrix, msg::EmptySparseComplexMatrixNoHyperlink>(), ShapeKey{}},
    false};
constexpr ShapeRow kDenseNumeric{{keys<msg::RowVector>(), keys<msg::ColumnVector>(),
                                  keys<msg::Matrix>(), keys<msg::Array>()},
                                 false};
// Scalars never get this far: nonEmptySparseHeader gives them a key of their own, without a count
// of non-zeros.
constexpr ShapeRow kSparseNumeric{
    {keys<msg::SparseNumericRowVector, msg::SparseNumericRowVectorNoHyperlink>(),
     keys<msg::SparseNumericColumnVector, msg::SparseNumericColumnVectorNoHyperlink>(),
     keys<msg::SparseNumericMatrix, msg::SparseNumericMatrixNoHyperlink>(),
     keys<msg::SparseNumericMatrix, msg::SparseNumericMatrixNoHyperlink>()},
    true};
constexpr ShapeRow kSparseComplex{
    {keys<msg::SparseComplexRowVector, msg::SparseComplexRowVectorNoHyperlink>(),
     keys<msg::SparseComplexColumnVector, msg::SparseComplexColumnVectorNoHyperlink>(),
     keys<msg::SparseComplexMatrix, msg::SparseComplexMatrixNoHyperlink>(),
     keys<msg::SparseComplexMatrix, msg::SparseComplexMatrixNoHyperlink>()},
    true};

// The header of a non-scalar (or empty) array of the row's kind, by shape.
HeaderChoice shapeHeader(const ShapeRow& row, const oxArray* a) {
    // Empty arrays come here too, so the row passed in must already fit the emptiness of the
    // array; this function does not test it.
    const ShapeKey& k = row.byShape[static_cast<int>(shapeOf(a))];
    if (k.key == nullptr) {
        return none();
    }
    // The twin is taken only when there is one and the output shows no hyperlinks.
    const MakeId make = k.twin != nullptr && !utPrintfIsHot() ? k.twin : k.key;
    HeaderChoice c;
    // Size first, then class: the order the two-text keys take their arguments in.
    make(c, sizeText(a), getClassNameHotlink(a));
    if (row.nonzeros) {
        setNonzerosSuffix(c, a);
    }
    return c;
}

// A real double with elements shows no header at all, and neither does 0-by-0. Other empties do:
// 1-by-0 gives EmptyRowVector, 0-by-3 EmptyMatrix, and 0-by-0-by-2 EmptyArray.
HeaderChoice getHeaderForDouble(const oxArray* a) {
    if (!oxIsEmpty(a)) {
        return none();
    }
    const std::size_t* d = oxGetDimensions(a);
    // The number of dimensions is part of the test because a 0-by-0-by-2 array also starts with
    // two zeros.
    if (oxGetNumberOfDimensions(a) == 2 && d[0] == 0 && d[1] == 0) {
        return none();
    }
    return shapeHeader(kEmptyDense, a);
}

// Single and integer arrays, real or complex (a complex one that is empty
// does not come here).
HeaderChoice getHeaderForDenseNumeric(const oxArray* a) {
    // Emptiness is tested first, since the rows of keys for empty and non-empty arrays differ.
    if (oxIsEmpty(a)) {
        return shapeHeader(kEmptyDense, a);
    }
    if (oxIsScalar(a)) {
        return classAlone(getClassNameHotlink(a));
    }
    return shapeHeader(kDenseNumeric, a);
}

// Logical arrays are not told apart by shape: a 1-by-5 and a 3-by-3 both take the Array key.
HeaderChoice getHeaderForLogical(const oxArray* a) {
    if (oxIsEmpty(a)) {
        return message(msg::EmptyArray(sizeText(a), getClassNameHotlink(a)));
    }
    if (oxIsScalar(a)) {
        return classAlone(getClassNameHotlink(a));
    }
    return message(msg::Array(sizeText(a), getClassNameHotlink(a)));
}

HeaderChoice getHeaderForSparseLogical(const oxArray* a) {
    // Read once and used for whichever key is picked below.
    const bool hot = utPrintfIsHot();
    if (oxIsEmpty(a)) {
        return message(keyOrTwin<msg::EmptySparseArray, msg::EmptySparseArrayNoHyperlink>(
            hot, sizeText(a), getClassNameHotlink(a)));
    }
    if (oxIsScalar(a)) {
        return message(keyOrTwin<msg::SparseLogicalScalar, msg::SparseLogicalScalarNoHyperlink>(
            hot, getClassNameHotlink(a)));
    }
    // One key serves every shape with more than one element, for example 1-by-5 and 3-by-3; only
    // this case carries the count of non-zeros.
    return withNonzeros(
        message(keyOrTwin<msg::SparseLogicalVector, msg::SparseLogicalVectorNoHyperlink>(
            hot, sizeText(a), getClassNameHotlink(a))),
        a);
}

// A non-empty sparse numeric array, real or complex.
template <class Scalar, class ScalarNoHyperlink>
HeaderChoice nonEmptySparseHeader(const ShapeRow& row, const oxArray* a) {
    // The scalar keys take the class text alone, so the size is left out.
    if (oxIsScalar(a)) {
        return message(keyOrTwin<Scalar, ScalarNoHyperlink>(utPrintfIsHot(), getClassNameHotlink(a)));
    }
    return shapeHeader(row, a);
}

// The empty case must be split off here, because nonEmptySparseHeader tests only for a scalar.
HeaderChoice getHeaderForSparseNumeric(const oxArray* a) {
    return oxIsEmpty(a) ? shapeHeader(kEmptySparseReal, a)
                        : nonEmptySparseHeader<msg::SparseNumericScalar,
                                               msg::SparseNumericScalarNoHyperlink>(kSparseNumeric,
                                                                                    a);
}

// The complex counterpart, shared by double and single once their typed view has been formed.
HeaderChoice sparseComplexHeader(const oxArray* a) {
    return oxIsEmpty(a) ? shapeHeader(kEmptySparseComplex, a)
                        : nonEmptySparseHeader<msg::SparseComplexScalar,
                                               msg::SparseComplexScalarNoHyperlink>(kSparseComplex,
                                                                                    a);
}

// Forms the full view of the array's numeric class (real or complex form),
// which refuses a mislabelled array.
template <class T, bool Complex>
void formDenseView(const oxArray* a) {
    // The view itself is dropped at once; the cast is made only for its check.
    if constexpr (Complex) {
        matrix::array_cast<matrix::typed_array<std::complex<T>>>(a);
    } else {
        matrix::array_cast<matrix::typed_array<T>>(a);
    }
}

// Both callers have already limited the id to the range from double to uint64. A class added to
// that range needs a case here, or its arrays would pass without the check.
template <bool Complex>
void formNumericDenseView(const oxArray* a, oxClassID id) {
    switch (id) {
        case oxDOUBLE_CLASS:
            return formDenseView<double, Complex>(a);
        case oxSINGLE_CLASS:
            return formDenseView<float, Complex>(a);
        case oxINT8_CLASS:
            return formDenseView<std::int8_t, Complex>(a);
        case oxUINT8_CLASS:
            return formDenseView<std::uint8_t, Complex>(a);
        case oxINT16_CLASS:
            return formDenseView<std::int16_t, Complex>(a);
        case oxUINT16_CLASS:
            return formDenseView<std::uint16_t, Complex>(a);
        case oxINT32_CLASS:
            return formDenseView<std::int32_t, Complex>(a);
        case oxUINT32_CLASS:
            return formDenseView<std::uint32_t, Complex>(a);
        case oxINT64_CLASS:
            return formDenseView<std::int64_t, Complex>(a);
        case oxUINT64_CLASS:
            return formDenseView<std::uint64_t, Complex>(a);
        default:
            break;
    }
}

// An id outside both ranges is reported as an invalid id, not as a class the operation does not
// take.
bool isKnownClass(oxClassID id) {
    return (id >= oxCELL_CLASS && id <= oxCHAR_CLASS) ||
           (id >= oxDOUBLE_CLASS && id <= oxOBJECT_CLASS);
}

// Does not return, which lets the dispatchers end on this call without a value. The type_info of
// an empty tag struct tells the error which operation refused the class.
[[noreturn]] void refuseClass(const std::type_info& operation, oxClassID id) {
    if (isKnownClass(id)) {
        matrix::detail::rejectClassId(operation, id);
    }
    matrix::detail::rejectInvalidClassId(id);
}

// Logical is handled apart because it lies outside the numeric range tested next.
HeaderChoice dispatchDenseRealHeader(const oxArray* a) {
    const oxClassID id = oxGetClassID(a);
    if (id == oxLOGICAL_CLASS) {
        // The cast comes before the header is chosen, so a mislabelled array fails here.
        matrix::array_cast<matrix::typed_array<bool>>(a);
        return getHeaderForLogical(a);
    }
    if (id >= oxDOUBLE_CLASS && id <= oxUINT64_CLASS) {
        formNumericDenseView<false>(a, id);
        // Double is split off because its non-empty arrays get no header, whereas a single or
        // integer scalar shows its class and larger arrays their size as well.
        return id == oxDOUBLE_CLASS ? getHeaderForDouble(a) : getHeaderForDenseNumeric(a);
    }
    refuseClass(typeid(DenseRealHeader), id);
}

// Logical has no complex form, so it is refused here like the other non-numeric classes.
HeaderChoice dispatchDenseComplexHeader(const oxArray* a) {
    const oxClassID id = oxGetClassID(a);
    if (id >= oxDOUBLE_CLASS && id <= oxUINT64_CLASS) {
        formNumericDenseView<true>(a, id);
        // Only empty arrays have keys that mention complex. Non-empty ones follow the real rules:
        // none for double, the dense numeric header for the rest.
        if (oxIsEmpty(a)) {
            return shapeHeader(kEmptyComplex, a);
        }
        return id == oxDOUBLE_CLASS ? none() : getHeaderForDenseNumeric(a);
    }
    refuseClass(typeid(DenseComplexHeader), id);
}

// Sparse storage is accepted for logical, double and single; another class with the sparse flag
// set is refused.
HeaderChoice dispatchSparseRealHeader(const oxArray* a) {
    switch (const oxClassID id = oxGetClassID(a)) {
        case oxLOGICAL_CLASS:
            matrix::array_cast<matrix::typed_sparse_matrix<bool>>(a);
            return getHeaderForSparseLogical(a);
        case oxDOUBLE_CLASS:
            matrix::array_cast<matrix::typed_sparse_matrix<double>>(a);
            return getHeaderForSparseNumeric(a);
        case oxSINGLE_CLASS:
            matrix::array_cast<matrix::typed_sparse_matrix<float>>(a);
            return getHeaderForSparseNumeric(a);
        default:
            refuseClass(typeid(SparseRealHeader), id);
    }
}

// Takes double and single only. The cast to the complex sparse view precedes the header, as in the
// real dispatcher.
HeaderChoice getHeaderForSparseComplex(const oxArray* a) {
    switch (const oxClassID id = oxGetClassID(a)) {
        case oxDOUBLE_CLASS:
            matrix::array_cast<matrix::typed_sparse_matrix<std::complex<double>>>(a);
            return sparseComplexHeader(a);
        case oxSINGLE_CLASS:
            matrix::array_cast<matrix::typed_sparse_matrix<std::complex<float>>>(a);
            return sparseComplexHeader(a);
        default:
            refuseClass(typeid(SparseComplexHeader), id);
    }
}

HeaderChoice getHeaderForNumericOrLogical(const oxArray* a) {
    const bool sparse = oxIsSparse(a);
    // Complexity is asked only of numeric arrays, so a logical array goes to one of the real
    // dispatchers.
    const bool complex = oxIsNumeric(a) && oxIsComplex(a);
    if (!sparse) {
        return complex ? dispatchDenseComplexHeader(a) : dispatchDenseRealHeader(a);
    }
    return complex ? getHeaderForSparseComplex(a) : dispatchSparseRealHeader(a);
}

HeaderChoice getHeaderForCharArray(const oxArray* a) {
    // Must come before the row test: shapeOf calls a 1-by-0 array a row vector, which would leave
    // an empty text without its header.
    if (oxIsEmpty(a)) {
        return message(msg::EmptyArray(sizeText(a), getClassNameHotlink(a)));
    }
    // A single character or one row of text is shown without a header; a column, matrix or N-D
    // char array gets its size and class.
    if (oxIsScalar(a) || shapeOf(a) == Shape::RowVector) {
        return none();
    }
    return message(msg::Array(sizeText(a), getClassNameHotlink(a)));
}

// Objects follow the size their class reports, not their own dimensions.
HeaderChoice getHeaderForObject(const oxArray* a) {
    // The argument true refuses a size that is itself a scalar, so the array's own dimensions are
    // used instead.
    const matrix::array_ptr v = callOrvaneSizeFcn(a, true);
    const std::size_t n = oxGetNumberOfElements(v.get());
    // Beyond four entries the size text is made from their number alone, and the entries are not
    // read.
    if (n > 4) {
        return message(msg::Array(makeNDimensionalSizeText(n), getClassNameHotlink(a)));
    }
    const double* entries = oxGetDoubles(v.get());
    // One zero among the sizes makes the object empty: 3-by-0-by-2 stops at the second entry.
    for (std::size_t i = 0; i < n; ++i) {
        if (entries[i] == 0.0) {
            return message(
                msg::EmptyArray(ioSizeStringFromSizeVector(v.get()), getClassNameHotlink(a)));
        }
    }
    // A scalar needs exactly two entries, both 1. A string scalar has no header, and other scalar
    // objects show their class alone.
    if (n == 2 && entries[0] == 1.0 && entries[1] == 1.0) {
        return oxIsA(a, "string") ? none() : classAlone(getClassNameHotlink(a));
    }
    return message(msg::Array(ioSizeStringFromSizeVector(v.get()), getClassNameHotlink(a)));
}

HeaderChoice getHeaderForOtherClass(const oxArray* a) {
    if (oxIsEmpty(a)) {
        return message(msg::EmptyArray(sizeText(a), getClassNameHotlink(a)));
    }
    // A cell array keeps its size text even when it is 1-by-1; other scalars that come here show
    // the class alone.
    if (!oxIsScalar(a) || oxGetClassID(a) == oxCELL_CLASS) {
        return message(msg::Array(sizeText(a), getClassNameHotlink(a)));
    }
    return classAlone(getClassNameHotlink(a));
}

}  // namespace

// Objects must be taken out before the last call, which would judge them by their own dimensions
// instead of the size their class reports.
HeaderChoice chooseHeader(const oxArray* array) {
    const oxClassID id = oxGetClassID(array);
    if (oxIsNumeric(array) || id == oxLOGICAL_CLASS) {
        return getHeaderForNumericOrLogical(array);
    }
    if (id == oxCHAR_CLASS) {
        return getHeaderForCharArray(array);
    }
    if (id == oxOPAQUE_CLASS || id == oxOBJECT_CLASS) {
        return getHeaderForObject(array);
    }
    return getHeaderForOtherClass(array);
}

std::u16string headerText(const HeaderChoice& choice) {
    switch (choice.kind) {
        case HeaderChoice::None:
            return {};
        case HeaderChoice::ClassAlone:
            return choice.classText;
        case HeaderChoice::Message:
            break;
    }
    // Kind Message promises that message is set; it is read without a test.
    std::u16string text = fl::i18n::MessageCatalog::get_message(*choice.message);
    if (choice.nonzeros) {
        const std::u16string suffix = fl::i18n::MessageCatalog::get_message(*choice.nonzeros);
        // The extra 1 is for the space between the message and the suffix.
        text.reserve(text.size() + 1 + suffix.size());
        text += u' ';
        text += suffix;
    }
    return text;
}

bool ioPrintHeaderIfApplicable(foundation::core::io::uostream& out, const oxArray* array,
                               PrintFormat) {
    // Built whole before the stream is touched: an error leaves no partial line.
    const std::u16string text = headerText(chooseHeader(array));
    // No header, so nothing is written and the caller is told so by false.
    if (text.empty()) {
        return false;
    }
    // A line that fits goes to the stream in one write.
    char16_t line[256];
    // Three places are kept for the two leading spaces and the newline. The longest text that fits
    // has 253 characters: it fills positions 2 to 254, and the newline takes 255.
    if (text.size() <= std::size(line) - 3) {
        line[0] = line[1] = u' ';
        std::copy(text.begin(), text.end(), line + 2);
        line[text.size() + 2] = u'\n';
        out.write(line, static_cast<std::streamsize>(text.size() + 3));
        return true;
    }
    // A longer text gives the same line in three steps, without a second buffer.
    out.write(u"  ", 2);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    out.put(u'\n');
    return true;
}

}  // namespace services::io::impl

// Writes the name and " =" between two uses of the spacing, then always a newline.
void printVariableName(foundation::core::io::uostream& out, const char* name,
                       services::io::FormatSpacing spacing) {
    // An empty name writes nothing, not even the spacing. The name must not be null, as its first
    // character is read at once.
    if (*name == '\0') {
        return;
    }
    // The name is UTF-8: converted whole, so a non-ASCII name keeps its characters.
    const std::u16string text = fl::i18n::to_ustring(name);
    out << spacing;
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    out.write(u" =", 2);
    out << spacing;
    out.put(u'\n');
}
