# The expected SHA-256 of the USA release's default.xex, which the launcher
# compares character by character with the digest it computes: 64 upper-case
# hexadecimal digits. The top-level CMakeLists includes this file and checks
# its cache value; `cmake -DQUILLMAR_USA_DIGEST=... -P cmake/usa_digest.cmake`
# checks one value on its own.
function(quillmar_check_usa_digest value)
  string(LENGTH "${value}" length)
  if(NOT length EQUAL 64)
    message(FATAL_ERROR "QUILLMAR_USA_DIGEST must be 64 hexadecimal digits; \"${value}\" has ${length} characters.")
  elseif(value MATCHES "^[0-9A-Fa-f]+$" AND NOT value MATCHES "^[0-9A-F]+$")
    message(FATAL_ERROR "QUILLMAR_USA_DIGEST must be written in upper case (A-F), since the launcher compares it character by character: \"${value}\"")
  elseif(NOT value MATCHES "^[0-9A-F]+$")
    message(FATAL_ERROR "QUILLMAR_USA_DIGEST may hold only the digits 0-9 and the letters A-F: \"${value}\"")
  endif()
endfunction()

if(CMAKE_SCRIPT_MODE_FILE)
  quillmar_check_usa_digest("${QUILLMAR_USA_DIGEST}")
endif()
