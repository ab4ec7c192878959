# cmake -DINPUT=<file> -DOUTPUT=<file.cpp> -DSYMBOL=<ns::name> [-DREGISTER=<resource name>]
#       -P EmbedResource.cmake
#
# Writes a C++ source defining `const unsigned char <name>[]` (the file's bytes plus a
# terminating NUL) and `const std::size_t <name>Size` (the byte count without
# the NUL) in the given namespace. With REGISTER, the source also adds the
# bytes to the message catalog at load, as the resource of that name.
foreach(_v INPUT OUTPUT SYMBOL)
  if(NOT DEFINED ${_v})
    message(FATAL_ERROR "EmbedResource: ${_v} is not set")
  endif()
endforeach()

string(REGEX MATCH "^(.*)::([A-Za-z_][A-Za-z0-9_]*)$" _m "${SYMBOL}")
if(NOT _m)
  message(FATAL_ERROR "EmbedResource: SYMBOL must be namespace::name, got '${SYMBOL}'")
endif()
set(_ns ${CMAKE_MATCH_1})
set(_name ${CMAKE_MATCH_2})

file(READ ${INPUT} _hex HEX)
string(LENGTH "${_hex}" _hexlen)
math(EXPR _size "${_hexlen} / 2")
# 16 bytes per line.
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," _bytes "${_hex}")
string(REPEAT "0x[0-9a-f][0-9a-f]," 16 _line)
string(REGEX REPLACE "(${_line})" "\\1\n    " _bytes "${_bytes}")

set(_include "")
set(_register "")
if(DEFINED REGISTER)
  set(_include "#include <fl/i18n/MessageCatalog.hpp>\n")
  set(_register "namespace {
const bool registered = fl::i18n::MessageCatalog::add_resource(\"${REGISTER}\", ${_name}, ${_name}Size);
}  // namespace
")
endif()

file(WRITE ${OUTPUT}
"// Generated from ${INPUT}; do not edit.
#include <cstddef>
${_include}
namespace ${_ns} {
extern const unsigned char ${_name}[];
extern const std::size_t ${_name}Size;
const unsigned char ${_name}[] = {
    ${_bytes}0x00};
const std::size_t ${_name}Size = ${_size};
${_register}}  // namespace ${_ns}
")
