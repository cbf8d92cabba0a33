# A TCP port given as a build setting: a decimal number from 1 to 65535,
# without a sign or leading zeros. The top-level CMakeLists includes this file
# and checks QUILLMAR_REPOSITORY_PORT and QUILLMAR_TEST_RELEASE_PORT with it;
# `cmake -DSETTING=NAME -DVALUE=... -P cmake/port_setting.cmake` checks one value
# on its own.
function(quillmar_check_port name value)
  if(NOT value MATCHES "^[1-9][0-9]*$")
    message(FATAL_ERROR "${name} must be a port number from 1 to 65535: \"${value}\"")
  endif()
  string(LENGTH "${value}" length)
  if(length GREATER 5 OR value GREATER 65535)
    message(FATAL_ERROR "${name} must be a port number from 1 to 65535; ${value} is too large")
  endif()
endfunction()

if(CMAKE_SCRIPT_MODE_FILE)
  quillmar_check_port("${SETTING}" "${VALUE}")
  message(STATUS "${SETTING}: ${VALUE}")
endif()
