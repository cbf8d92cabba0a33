# The USA digest setting as the configure step checks it: accepted only as 64
# upper-case hexadecimal digits, otherwise refused with a message naming the
# fault. Run as: cmake -DCHECK_SCRIPT=<cmake/usa_digest.cmake> -P <this file>
cmake_minimum_required(VERSION 3.20)

set(upper "0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF")
string(TOLOWER "${upper}" lower)
string(SUBSTRING "${upper}" 0 63 upper_63)
string(REPEAT "0" 64 zeros)

# name | value | part of the refusal message, empty when the value is accepted
set(cases
  "upper-case digest|${upper}|"
  "placeholder of 64 zeros|${zeros}|"
  "lower-case letters|${lower}|must be written in upper case"
  "63 digits|${upper_63}|must be 64 hexadecimal digits"
  "65 digits|${upper}0|must be 64 hexadecimal digits"
  "empty||must be 64 hexadecimal digits"
  "a letter beyond F|G${upper_63}|only the digits 0-9 and the letters A-F"
  "a space inside| ${upper_63}|only the digits 0-9 and the letters A-F")

foreach(row IN LISTS cases)
  string(REPLACE "|" ";" fields "${row}")
  list(GET fields 0 name)
  list(GET fields 1 value)
  list(GET fields 2 refusal)
  execute_process(COMMAND ${CMAKE_COMMAND} "-DQUILLMAR_USA_DIGEST=${value}" -P ${CHECK_SCRIPT}
                  RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
  string(REGEX REPLACE "[ \n]+" " " output "${output}")
  if(refusal STREQUAL "")
    if(NOT status EQUAL 0)
      message(FATAL_ERROR "${name}: refused, but it is a valid digest: ${output}")
    endif()
  elseif(status EQUAL 0)
    message(FATAL_ERROR "${name}: \"${value}\" was accepted")
  elseif(NOT output MATCHES "${refusal}")
    message(FATAL_ERROR "${name}: refused without saying \"${refusal}\": ${output}")
  endif()
endforeach()
