# The port settings as the configure step checks them: a decimal number from
# 1 to 65535, or refused with a message naming the fault.
# Run as: cmake -DCHECK_SCRIPT=<cmake/port_setting.cmake> -P <this file>
cmake_minimum_required(VERSION 3.20)

# name | value | "accepted", or part of the refusal message
set(cases
  # accepted
  "the HTTPS default|443|accepted"
  "the lowest port|1|accepted"
  "the highest port|65535|accepted"
  "the test release port|47443|accepted"
  # out of range
  "zero|0|must be a port number from 1 to 65535"
  "one past the highest|65536|is too large"
  "far too large|99999999999999999999|is too large"
  # not a plain number
  "negative|-1|must be a port number"
  "a plus sign|+443|must be a port number"
  "a leading zero|0443|must be a port number"
  "hexadecimal|0x1BB|must be a port number"
  "a blank inside|4 43|must be a port number"
  "a trailing letter|443a|must be a port number"
  "empty||must be a port number")

foreach(row IN LISTS cases)
  string(REPLACE "|" ";" fields "${row}")
  list(GET fields 0 name)
  list(GET fields 1 value)
  list(GET fields 2 outcome)
  execute_process(COMMAND ${CMAKE_COMMAND} -DSETTING=QUILLMAR_REPOSITORY_PORT "-DVALUE=${value}" -P ${CHECK_SCRIPT}
                  RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
  string(REGEX REPLACE "[ \n]+" " " output "${output}")
  if(outcome STREQUAL "accepted")
    if(NOT status EQUAL 0)
      message(FATAL_ERROR "${name}: refused, but ${value} is a valid port: ${output}")
    elseif(NOT output MATCHES "QUILLMAR_REPOSITORY_PORT: ${value}( |$)")
      message(FATAL_ERROR "${name}: accepted without naming the value: ${output}")
    endif()
  elseif(status EQUAL 0)
    message(FATAL_ERROR "${name}: \"${value}\" was accepted")
  elseif(NOT output MATCHES "QUILLMAR_REPOSITORY_PORT must be a port number from 1 to 65535" OR
         NOT output MATCHES "${outcome}")
    message(FATAL_ERROR "${name}: refused without saying \"${outcome}\": ${output}")
  endif()
endforeach()
