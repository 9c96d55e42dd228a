# Run as a script: writes OUTPUT, a C++ source holding the bytes of INPUT as
# embedded::SYMBOL(). A *.form input first has its picture("file", Class)
# values replaced by <hex> data: the class name's length as one byte, the
# name, the file's length as 32-bit little-endian, then the file itself.

# Two hexadecimal digits for a value 0..255.
function(hex_byte value out)
  math(EXPR digits "${value}" OUTPUT_FORMAT HEXADECIMAL)
  string(SUBSTRING "${digits}" 2 -1 digits)
  string(LENGTH "${digits}" n)
  if(n EQUAL 1)
    set(digits "0${digits}")
  endif()
  set(${out} "${digits}" PARENT_SCOPE)
endfunction()

function(hex_of_le32 value out)
  set(hex "")
  foreach(i RANGE 3)
    math(EXPR byte "(${value} >> (8 * ${i})) & 255")
    hex_byte(${byte} digits)
    string(APPEND hex "${digits}")
  endforeach()
  set(${out} "${hex}" PARENT_SCOPE)
endfunction()

function(picture_data class file out)
  if(NOT EXISTS "${file}")
    message(FATAL_ERROR "picture file not found: ${file}")
  endif()
  string(LENGTH "${class}" class_len)
  if(class_len GREATER 255)
    message(FATAL_ERROR "picture class name longer than 255 characters: ${class}")
  endif()
  file(SIZE "${file}" size)
  file(READ "${file}" body HEX)
  hex_byte(${class_len} class_len_hex)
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
