# The release number setting as the configure step checks it: a whole number
# of at most 18 digits, 0 for a developer build, or refused with a message
# naming the fault.
# Run as: cmake -DCHECK_SCRIPT=<cmake/release_number.cmake> -P <this file>
cmake_minimum_required(VERSION 3.20)

# name | value | "accepted", or part of the refusal message
set(cases
  # accepted
  "a developer build|0|accepted"
  "the first release|1|accepted"
  "a later release|42|accepted"
  "the largest number|999999999999999999|accepted"
  # too large
  "19 digits|1000000000000000000|is too large"
  # not a plain number
  "negative|-1|must be a whole number"
  "a plus sign|+3|must be a whole number"
  "a leading zero|07|must be a whole number"
  "hexadecimal|0x10|must be a whole number"
  "a fraction|1.5|must be a whole number"
  "a blank inside|1 2|must be a whole number"
  "a trailing letter|12a|must be a whole number"
  "empty||must be a whole number")

foreach(row IN LISTS cases)
  string(REPLACE "|" ";" fields "${row}")
  list(GET fields 0 name)
  list(GET fields 1 value)
  list(GET fields 2 outcome)
  execute_process(COMMAND ${CMAKE_COMMAND} -DSETTING=QUILLMAR_RELEASE_NUMBER "-DVALUE=${value}" -P ${CHECK_SCRIPT}
                  RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
  string(REGEX REPLACE "[ \n]+" " " output "${output}")
  if(outcome STREQUAL "accepted")
    if(NOT status EQUAL 0)
      message(FATAL_ERROR "${name}: refused, but ${value} is a valid release number: ${output}")
    elseif(NOT output MATCHES "QUILLMAR_RELEASE_NUMBER: ${value}( |$)")
      message(FATAL_ERROR "${name}: accepted without naming the value: ${output}")
    endif()
  elseif(status EQUAL 0)
    message(FATAL_ERROR "${name}: \"${value}\" was accepted")
  elseif(NOT output MATCHES "QUILLMAR_RELEASE_NUMBER must be a whole number" OR NOT output MATCHES "${outcome}")
    message(FATAL_ERROR "${name}: refused without saying \"${outcome}\": ${output}")
  endif()
endforeach()
