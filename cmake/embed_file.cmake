# Run as a script: writes OUTPUT, a C++ source holding the bytes of INPUT as
# embedded::SYMBOL(). A *.form input first has its picture("file", Class)
# values replaced by <hex> data: the class name's length as one byte, the
# name, the file's length as 32-bit little-endian, then the file itself.

function(hex_of_le32 value out)
  set(hex "")
  foreach(i RANGE 3)
    math(EXPR byte "(${value} >> (8 * ${i})) & 255" OUTPUT_FORMAT HEXADECIMAL)
    string(SUBSTRING "${byte}" 2 -1 digits)
    string(LENGTH "${digits}" n)
    if(n EQUAL 1)
      set(digits "0${digits}")
    endif()
    string(APPEND hex "${digits}")
  endforeach()
  string(TOUPPER "${hex}" hex)
  set(${out} "${hex}" PARENT_SCOPE)
endfunction()

function(picture_data class file out)
  if(NOT EXISTS "${file}")
    message(FATAL_ERROR "picture file not found: ${file}")
  endif()
  file(SIZE "${file}" size)
  file(READ "${file}" body HEX)
  string(LENGTH "${class}" class_len)
  math(EXPR class_len_hex "${class_len}" OUTPUT_FORMAT HEXADECIMAL)
  string(SUBSTRING "${class_len_hex}" 2 -1 class_len_hex)
  string(LENGTH "${class_len_hex}" n)
  if(n EQUAL 1)
    set(class_len_hex "0${class_len_hex}")
  endif()
  string(HEX "${class}" class_hex)
  hex_of_le32(${size} size_hex)
  string(TOUPPER "${class_len_hex}${class_hex}${size_hex}${body}" hex)
  set(${out} "${hex}" PARENT_SCOPE)
endfunction()

get_filename_component(dir "${INPUT}" DIRECTORY)
if(INPUT MATCHES "\\.form$")
  file(READ "${INPUT}" text)
  set(expanded "")
  while(text MATCHES "picture\\(\"([^\"]+)\", *([A-Za-z_][A-Za-z0-9_]*)\\)")
    set(call "${CMAKE_MATCH_0}")
    set(pic_file "${CMAKE_MATCH_1}")
    set(pic_class "${CMAKE_MATCH_2}")
    string(FIND "${text}" "${call}" at)
    string(SUBSTRING "${text}" 0 ${at} before)
    string(LENGTH "${call}" call_len)
    math(EXPR after_at "${at} + ${call_len}")
    string(SUBSTRING "${text}" ${after_at} -1 text)
    picture_data(${pic_class} "${dir}/${pic_file}" hex)
    string(APPEND expanded "${before}<${hex}>")
  endwhile()
  string(APPEND expanded "${text}")
  string(HEX "${expanded}" bytes)
else()
  file(READ "${INPUT}" bytes HEX)
endif()

string(LENGTH "${bytes}" hex_len)
math(EXPR size "${hex_len} / 2")
string(REGEX REPLACE "([0-9a-fA-F][0-9a-fA-F])" "0x\\1," array "${bytes}")
string(REGEX REPLACE "((0x..,){24})" "\\1\n  " array "${array}")

file(WRITE "${OUTPUT}.tmp"
"// Generated at build time from ${INPUT}; do not edit.
#include <cstddef>
#include <span>

namespace embedded {
namespace {
const unsigned char data[${size} + 1] = {
  ${array}
  0};
}  // namespace
std::span<const unsigned char> ${SYMBOL}() { return {data, ${size}}; }
}  // namespace embedded
")
file(RENAME "${OUTPUT}.tmp" "${OUTPUT}")
