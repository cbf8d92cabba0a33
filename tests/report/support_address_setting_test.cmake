# The support address setting as the configure step checks it: empty, an
# e-mail address or an https:// address pass; anything else is refused with a
# message naming the fault. Run as:
# cmake -DCHECK_SCRIPT=<cmake/support_address.cmake> -P <this file>
cmake_minimum_required(VERSION 3.20)

string(REPEAT "a" 200 long_name)
# name | value | part of the refusal message, empty when the value is accepted
set(cases
  "empty, the default||"
  "an e-mail address|support@quillmar.example.org|"
  "an https page|https://quillmar.example.org/support?topic=report#form|"
  "a name without a host|support|an e-mail address"
  "an http page|http://quillmar.example.org/support|an e-mail address"
  "a space inside|support @quillmar.example.org|only letters, digits"
  "a quote|sup\"port@quillmar.example.org|only letters, digits"
  "a backslash|support\\\\@quillmar.example.org|only letters, digits"
  "too long|${long_name}@quillmar.example.org|at most 200 characters")

foreach(row IN LISTS cases)
  string(REPLACE "|" ";" fields "${row}")
  list(GET fields 0 name)
  list(GET fields 1 value)
  list(GET fields 2 refusal)
  execute_process(COMMAND ${CMAKE_COMMAND} "-DQUILLMAR_SUPPORT_ADDRESS=${value}" -P ${CHECK_SCRIPT}
                  RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
  string(REGEX REPLACE "[ \n]+" " " output "${output}")
  if(refusal STREQUAL "")
    if(NOT status EQUAL 0)
      message(FATAL_ERROR "${name}: refused, but it is a valid address: ${output}")
    endif()
  elseif(status EQUAL 0)
    message(FATAL_ERROR "${name}: \"${value}\" was accepted")
  elseif(NOT output MATCHES "${refusal}")
    message(FATAL_ERROR "${name}: refused without saying \"${refusal}\": ${output}")
  endif()
endforeach()
