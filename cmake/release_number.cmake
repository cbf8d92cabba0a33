# The launcher's release number given as a build setting: a whole number of 1
# to 18 decimal digits without a sign or leading zeros, or 0 for a developer
# build. Each release gets a number above the one before; a launcher takes
# only a release numbered above its own. The top-level CMakeLists includes
# this file and checks QUILLMAR_RELEASE_NUMBER with it;
# `cmake -DSETTING=NAME -DVALUE=... -P cmake/release_number.cmake` checks one
# value on its own.
function(quillmar_check_release_number name value)
  if(NOT value MATCHES "^(0|[1-9][0-9]*)$")
    message(FATAL_ERROR "${name} must be a whole number (0 for a developer build): \"${value}\"")
  endif()
  string(LENGTH "${value}" length)
  if(length GREATER 18)
    message(FATAL_ERROR "${name} must be a whole number of at most 18 digits; ${value} is too large")
  endif()
endfunction()

if(CMAKE_SCRIPT_MODE_FILE)
  quillmar_check_release_number("${SETTING}" "${VALUE}")
  message(STATUS "${SETTING}: ${VALUE}")
endif()
