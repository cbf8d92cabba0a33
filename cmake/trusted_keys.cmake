# The public keys whose signature a launcher release must carry: a list of
# keys (separated by semicolons or commas), each the X and Y coordinates of
# an ECDSA P-256 public key as 128 upper-case hexadecimal digits
# (`tools/write_version_file.py --public-key KEY.pem` prints them). Empty: the
# build takes releases without a signature. The top-level CMakeLists includes
# this file and checks its cache value; `cmake -DQUILLMAR_TRUSTED_KEYS=...
# -P cmake/trusted_keys.cmake` checks one value on its own.
#   quillmar_check_trusted_keys(VALUE OUT_VAR): OUT_VAR gets the keys joined
#   by commas, the form the build constants carry.
function(quillmar_check_trusted_keys value out_var)
  string(REPLACE "," ";" keys "${value}")
  set(joined "")
  set(number 0)
  foreach(key IN LISTS keys)
    math(EXPR number "${number} + 1")
    string(LENGTH "${key}" length)
    if(NOT length EQUAL 128)
      message(FATAL_ERROR "QUILLMAR_TRUSTED_KEYS: key ${number} must be 128 hexadecimal digits (X then Y of a P-256 public key); \"${key}\" has ${length} characters.")
    elseif(key MATCHES "^[0-9A-Fa-f]+$" AND NOT key MATCHES "^[0-9A-F]+$")
      message(FATAL_ERROR "QUILLMAR_TRUSTED_KEYS: key ${number} must be written in upper case (A-F): \"${key}\"")
    elseif(NOT key MATCHES "^[0-9A-F]+$")
      message(FATAL_ERROR "QUILLMAR_TRUSTED_KEYS: key ${number} may hold only the digits 0-9 and the letters A-F: \"${key}\"")
    endif()
    if(joined STREQUAL "")
      set(joined "${key}")
    else()
      set(joined "${joined},${key}")
    endif()
  endforeach()
  set(${out_var} "${joined}" PARENT_SCOPE)
endfunction()

if(CMAKE_SCRIPT_MODE_FILE)
  quillmar_check_trusted_keys("${QUILLMAR_TRUSTED_KEYS}" checked_keys)
  string(REGEX MATCHALL "[0-9A-F]+" key_list "${checked_keys}")
  list(LENGTH key_list key_count)
  message(STATUS "QUILLMAR_TRUSTED_KEYS: ${key_count} keys")
endif()
