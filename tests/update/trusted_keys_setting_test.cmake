# The trusted release keys as the configure step checks them: a list of keys
# of 128 upper-case hexadecimal digits, or refused with a message naming the
# fault and the key.
# Run as: cmake -DCHECK_SCRIPT=<cmake/trusted_keys.cmake> -P <this file>
cmake_minimum_required(VERSION 3.20)

string(REPEAT "0123456789ABCDEF" 8 key)
string(REPEAT "FEDCBA9876543210" 8 other)
string(TOLOWER "${key}" lower)
string(SUBSTRING "${key}" 1 127 short)
string(REPLACE "0" "G" not_hex "${key}")

# name | value (commas for the list) | "accepted: N keys", or part of the refusal message
set(cases
  # accepted
  "no key: releases are taken unsigned||accepted: 0 keys"
  "one key|${key}|accepted: 1 keys"
  "two keys|${key},${other}|accepted: 2 keys"
  # refused
  "a key in lower case|${lower}|key 1 must be written in upper case"
  "a key one digit short|${short}|key 1 must be 128 hexadecimal digits"
  "a key one digit long|${key}0|key 1 must be 128 hexadecimal digits"
  "not hexadecimal|${not_hex}|key 1 may hold only the digits 0-9 and the letters A-F"
  "the second key broken|${key},${short}|key 2 must be 128 hexadecimal digits"
  "an empty entry|${key},,${other}|key 2 must be 128 hexadecimal digits"
  "a blank in place of the separator|${key} ${other}|key 1 must be 128 hexadecimal digits")

foreach(row IN LISTS cases)
  string(REPLACE "|" ";" fields "${row}")
  list(GET fields 0 name)
  list(GET fields 1 value)
  list(GET fields 2 outcome)
  # The setting is a CMake list: semicolons between the keys.
  string(REPLACE "," ";" value "${value}")
  execute_process(COMMAND ${CMAKE_COMMAND} "-DQUILLMAR_TRUSTED_KEYS=${value}" -P ${CHECK_SCRIPT}
                  RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
  string(REGEX REPLACE "[ \n]+" " " output "${output}")
  if(outcome MATCHES "^accepted: (.*)$")
    if(NOT status EQUAL 0)
      message(FATAL_ERROR "${name}: refused: ${output}")
    elseif(NOT output MATCHES "QUILLMAR_TRUSTED_KEYS: ${CMAKE_MATCH_1}")
      message(FATAL_ERROR "${name}: accepted, but not as ${CMAKE_MATCH_1}: ${output}")
    endif()
  elseif(status EQUAL 0)
    message(FATAL_ERROR "${name}: \"${value}\" was accepted")
  elseif(NOT output MATCHES "QUILLMAR_TRUSTED_KEYS: ${outcome}")
    message(FATAL_ERROR "${name}: refused without saying \"${outcome}\": ${output}")
  endif()
endforeach()
