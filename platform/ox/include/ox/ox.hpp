#pragma once

// The array library's plain interface: creation, destruction and access of
// oxArray values. The array itself is opaque; everything goes through these
// calls (the C++ layer in <ox/matrix.hpp> builds on them).
//
// Conventions:
// - Creators return a new array that the caller owns (destroy it with
//   oxDestroyArray), or null when it cannot be made: bad arguments (an unknown
//   class, a duplicate field name, ...) or not enough memory. They never throw.
//   New arrays are zero-filled; fields and cells start out null (empty).
// - Dimensions: at least two are kept. Fewer given are padded with 1 (one
//   dimension n makes n-by-1); trailing dimensions of 1 beyond the second are
//   dropped (2-by-3-by-1 is 2-by-3).
// - Complex data is interleaved: real, imaginary, real, imaginary, ...
// - Sparse arrays (double, single or logical, two-dimensional) use compressed sparse
//   columns: oxGetJc gives N + 1 column starts, oxGetIr the row of each stored
//   element, oxGetData the stored values; within a column rows ascend.
// - A struct array keeps its field names in order; its values are laid out
//   element by element, each element holding one slot per field, so
//   oxGetCell/oxSetCell on a struct address slot (element * fields + field).
// - Ownership: oxSetField, oxSetFieldByNumber and oxSetCell take over the
//   value (also when they refuse it: then they destroy it and throw); the value
//   a slot held before is destroyed. Arrays reached through oxGetField/oxGetCell
//   belong to their container: never destroy them.
// - Sharing: arrays made by matrix::detail::do_shared_copy share their contents
//   until one of them is changed. Every call that hands out mutable access
//   (the non-const overloads below, the setters) first gives the array a
//   private copy of its contents when they are shared. Pointers obtained
//   earlier then still point to the contents of the other sharers.
// - Arrays are not synchronized: one array is used by one thread at a time.
//   Separate arrays that share contents may be used on different threads.

#include <cstddef>

#include <platform/api.hpp>

// The array value. Opaque: only the array library knows its layout.
struct oxArray_tag;
typedef struct oxArray_tag oxArray;

// Class of an array. The values are fixed (they cross library boundaries).
enum oxClassID {
    oxUNKNOWN_CLASS = 0,
    oxCELL_CLASS = 1,
    oxSTRUCT_CLASS = 2,
    oxLOGICAL_CLASS = 3,
    oxCHAR_CLASS = 4,
    oxDOUBLE_CLASS = 6,
    oxSINGLE_CLASS = 7,
    oxINT8_CLASS = 8,
    oxUINT8_CLASS = 9,
    oxINT16_CLASS = 10,
    oxUINT16_CLASS = 11,
    oxINT32_CLASS = 12,
    oxUINT32_CLASS = 13,
    oxINT64_CLASS = 14,
    oxUINT64_CLASS = 15,
    oxFUNCTION_CLASS = 16,
    oxOPAQUE_CLASS = 17,
    oxOBJECT_CLASS = 18,
};

enum oxComplexity { oxREAL = 0, oxCOMPLEX = 1 };

// ---- Creation and destruction ----------------------------------------------

KQ_PLATFORM_API oxArray* oxCreateDoubleScalar(double value);
KQ_PLATFORM_API oxArray* oxCreateLogicalScalar(bool value);
// Numeric classes 6 to 15, and logical (3, real only).
KQ_PLATFORM_API oxArray* oxCreateNumericMatrix(std::size_t m, std::size_t n, oxClassID classID,
                                               oxComplexity complexity);
KQ_PLATFORM_API oxArray* oxCreateNumericArray(std::size_t ndim, const std::size_t* dims,
                                              oxClassID classID, oxComplexity complexity);
// A 1-by-n char row of the text: NUL-terminated UTF-8 (ill-formed sequences
// become U+FFFD) or NUL-terminated UTF-16. The empty text gives 1-by-0.
KQ_PLATFORM_API oxArray* oxCreateString(const char* utf8);
KQ_PLATFORM_API oxArray* oxCreateString(const char16_t* utf16);
KQ_PLATFORM_API oxArray* oxCreateCharArray(std::size_t ndim, const std::size_t* dims);
// Field names: non-empty, distinct; nfields 0 makes a struct without fields.
KQ_PLATFORM_API oxArray* oxCreateStructMatrix(std::size_t m, std::size_t n, int nfields,
                                              const char** fieldNames);
KQ_PLATFORM_API oxArray* oxCreateStructArray(std::size_t ndim, const std::size_t* dims, int nfields,
                                             const char** fieldNames);
KQ_PLATFORM_API oxArray* oxCreateCellMatrix(std::size_t m, std::size_t n);
KQ_PLATFORM_API oxArray* oxCreateCellArray(std::size_t ndim, const std::size_t* dims);
// Sparse double (real or complex) and sparse logical; room for nzmax stored
// elements (at least 1), none stored yet.
KQ_PLATFORM_API oxArray* oxCreateSparse(std::size_t m, std::size_t n, std::size_t nzmax,
                                        oxComplexity complexity);
KQ_PLATFORM_API oxArray* oxCreateSparseLogicalMatrix(std::size_t m, std::size_t n,
                                                     std::size_t nzmax);
// Sparse double or single (real or complex); null for any other class.
KQ_PLATFORM_API oxArray* oxCreateSparseNumericMatrix(std::size_t m, std::size_t n,
                                                     std::size_t nzmax, oxClassID classID,
                                                     oxComplexity complexity);
// A 1-by-1 function handle naming a function (non-empty UTF-8 name).
KQ_PLATFORM_API oxArray* oxCreateFunctionHandle(const char* functionName);
// An opaque (17) or object (18) array of the named class, holding no data of
// its own. The name "string" is reserved for string arrays (the string-array
// library makes those).
KQ_PLATFORM_API oxArray* oxCreateObjectArray(oxClassID classID, const char* className,
                                             std::size_t ndim, const std::size_t* dims);
// A deep copy: shares nothing with the original.
KQ_PLATFORM_API oxArray* oxDuplicateArray(const oxArray* array);
// Destroys the array and everything it holds; null is ignored.
KQ_PLATFORM_API void oxDestroyArray(oxArray* array);

// ---- Class, shape and flags --------------------------------------------------

KQ_PLATFORM_API oxClassID oxGetClassID(const oxArray* array);
KQ_PLATFORM_API std::size_t oxGetNumberOfDimensions(const oxArray* array);
KQ_PLATFORM_API const std::size_t* oxGetDimensions(const oxArray* array);
KQ_PLATFORM_API std::size_t oxGetM(const oxArray* array);  // first dimension
KQ_PLATFORM_API std::size_t oxGetN(const oxArray* array);  // product of the others
KQ_PLATFORM_API std::size_t oxGetNumberOfElements(const oxArray* array);
KQ_PLATFORM_API bool oxIsEmpty(const oxArray* array);    // some dimension is 0
KQ_PLATFORM_API bool oxIsScalar(const oxArray* array);   // exactly one element
KQ_PLATFORM_API bool oxIsNumeric(const oxArray* array);  // classes 6 to 15
KQ_PLATFORM_API bool oxIsChar(const oxArray* array);
KQ_PLATFORM_API bool oxIsLogical(const oxArray* array);
KQ_PLATFORM_API bool oxIsStruct(const oxArray* array);
KQ_PLATFORM_API bool oxIsCell(const oxArray* array);
KQ_PLATFORM_API bool oxIsSparse(const oxArray* array);
KQ_PLATFORM_API bool oxIsComplex(const oxArray* array);
// Whether the array's class (oxGetClassName) is the given one or inherits
// from it (ox/class_info.hpp).
KQ_PLATFORM_API bool oxIsA(const oxArray* array, const char* className);
// The class name: the class's own name for opaque and object arrays
// ("string" for string arrays), otherwise oxArrayClassIDName of the class id.
// The text belongs to the array (or to the library) and lives as long as it.
KQ_PLATFORM_API const char* oxGetClassName(const oxArray* array);
// "cell", "struct", "logical", "char", "double", "single", "int8", ... "uint64",
// "function_handle", "opaque", "object"; "unknown" for any other value.
KQ_PLATFORM_API const char* oxArrayClassIDName(oxClassID classID);

// ---- Element data ------------------------------------------------------------

// First stored element of a numeric, logical or char array (of a sparse one:
// its first stored value); null for other classes and for no data.
KQ_PLATFORM_API const void* oxGetData(const oxArray* array);
KQ_PLATFORM_API void* oxGetData(oxArray* array);
// Typed forms: null unless the array is of that kind.
KQ_PLATFORM_API const double* oxGetDoubles(const oxArray* array);  // real double
KQ_PLATFORM_API double* oxGetDoubles(oxArray* array);
KQ_PLATFORM_API const bool* oxGetLogicals(const oxArray* array);  // logical
KQ_PLATFORM_API bool* oxGetLogicals(oxArray* array);
KQ_PLATFORM_API const char16_t* oxGetChars(const oxArray* array);  // char (UTF-16)
KQ_PLATFORM_API char16_t* oxGetChars(oxArray* array);
// The first element (real part) as a double for numeric, logical and char
// arrays; 0 for an empty array and for every other class.
KQ_PLATFORM_API double oxGetScalar(const oxArray* array);
// oxGetScalar truncated toward zero; NaN gives 0, values beyond the int range
// give INT_MIN or INT_MAX. Integer classes convert without passing through double.
KQ_PLATFORM_API int oxGetScalarInt(const oxArray* array);

// ---- Sparse storage ----------------------------------------------------------

KQ_PLATFORM_API const std::size_t* oxGetIr(const oxArray* array);  // null unless sparse
KQ_PLATFORM_API std::size_t* oxGetIr(oxArray* array);
KQ_PLATFORM_API const std::size_t* oxGetJc(const oxArray* array);  // N + 1 entries
KQ_PLATFORM_API std::size_t* oxGetJc(oxArray* array);
KQ_PLATFORM_API std::size_t oxGetNzmax(const oxArray* array);         // 0 unless sparse
KQ_PLATFORM_API std::size_t oxGetNumNonZeroEl(const oxArray* array);  // Jc[N]

// ---- Struct arrays -----------------------------------------------------------

KQ_PLATFORM_API int oxGetNumberOfFields(const oxArray* array);  // 0 unless struct
// Null when out of range. Valid until the fields of the array change.
KQ_PLATFORM_API const char* oxGetFieldNameByNumber(const oxArray* array, int field);
KQ_PLATFORM_API int oxGetFieldNumber(const oxArray* array, const char* name);  // -1: none
// The value of a field of element `index` (linear, column-major); null when
// the slot is unset, the field does not exist or the index is out of range.
KQ_PLATFORM_API const oxArray* oxGetField(const oxArray* array, std::size_t index,
                                          const char* name);
KQ_PLATFORM_API oxArray* oxGetField(oxArray* array, std::size_t index, const char* name);
KQ_PLATFORM_API const oxArray* oxGetFieldByNumber(const oxArray* array, std::size_t index,
                                                  int field);
KQ_PLATFORM_API oxArray* oxGetFieldByNumber(oxArray* array, std::size_t index, int field);
// Store `value` (may be null) into a slot. Refusals, thrown after the value has
// been destroyed: std::invalid_argument "Array is not struct array." and
// std::out_of_range "Struct index is out of range." (element or field beyond
// the array, or no field of that name).
KQ_PLATFORM_API void oxSetField(oxArray* array, std::size_t index, const char* name,
                                oxArray* value);
KQ_PLATFORM_API void oxSetFieldByNumber(oxArray* array, std::size_t index, int field,
                                        oxArray* value);
// Appends a field (null in every element) and returns its number; -1 when the
// array is not a struct or the name is null, empty or already a field.
KQ_PLATFORM_API int oxAddFieldToStruct(oxArray* array, const char* name);

// ---- Cell arrays -------------------------------------------------------------

// Element `index` of a cell array (or slot `index` of a struct array, see
// above); null when unset or out of range.
KQ_PLATFORM_API const oxArray* oxGetCell(const oxArray* array, std::size_t index);
KQ_PLATFORM_API oxArray* oxGetCell(oxArray* array, std::size_t index);
// Refusals as for oxSetField: std::invalid_argument "Array is not cell array."
// and std::out_of_range "Cell index is out of range.".
KQ_PLATFORM_API void oxSetCell(oxArray* array, std::size_t index, oxArray* value);

// ---- Function handles --------------------------------------------------------

// The function name of a function handle; null for other classes.
KQ_PLATFORM_API const char* oxGetFunctionHandleName(const oxArray* array);
